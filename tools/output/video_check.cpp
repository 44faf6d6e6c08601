// video_check.cpp - MP4 box and WebM segment walks.
#include "video_check.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace render {

using qel::Status;

namespace {

struct ReadOnly {
  int fd = -1;
  ~ReadOnly() {
    if (fd >= 0) ::close(fd);
  }
};

bool read_at(int fd, uint64_t at, uint8_t *out, size_t n) {
  return ::pread(fd, out, n, static_cast<off_t>(at)) == static_cast<ssize_t>(n);
}

uint64_t big_endian(const uint8_t *p, int n) {
  uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | p[i];
  return v;
}

bool mp4_whole(int fd, uint64_t size) {
  bool movie = false, media = false;
  uint64_t at = 0;
  while (at < size) {
    uint8_t head[16];
    if (size - at < 8 || !read_at(fd, at, head, 8)) return false;
    uint64_t box = big_endian(head, 4), header = 8;
    if (box == 1) {  // a 64-bit size follows the type
      if (size - at < 16 || !read_at(fd, at + 8, head + 8, 8)) return false;
      box = big_endian(head + 8, 8), header = 16;
    }
    // Size 0 ("to the end of the file") is what a muxer leaves before it
    // goes back to fill the size in.
    if (box < header || box > size - at) return false;
    if (std::memcmp(head + 4, "moov", 4) == 0) movie = true;
    if (std::memcmp(head + 4, "mdat", 4) == 0) media = true;
    at += box;
  }
  return movie && media;
}

// An EBML variable-length number at p (at most 8 bytes): its length, and its
// value with the length marker removed. `unknown` when all value bits are 1.
int ebml_number(const uint8_t *p, size_t avail, uint64_t &value, bool &unknown) {
  if (avail == 0 || p[0] == 0) return 0;
  int length = 1;
  while (!(p[0] & (0x80 >> (length - 1)))) ++length;
  if (static_cast<size_t>(length) > avail) return 0;
  value = p[0] & (0xFF >> length);
  bool all_ones = value == (0xFFu >> length);
  for (int i = 1; i < length; ++i) {
    value = value << 8 | p[i];
    all_ones = all_ones && p[i] == 0xFF;
  }
  unknown = all_ones;
  return length;
}

bool webm_whole(int fd, uint64_t size) {
  uint8_t head[64];
  const size_t n = static_cast<size_t>(std::min<uint64_t>(size, sizeof head));
  if (n < 8 || !read_at(fd, 0, head, n) || big_endian(head, 4) != 0x1A45DFA3) return false;
  uint64_t ebml = 0;
  bool unknown = false;
  int len = ebml_number(head + 4, n - 4, ebml, unknown);
  if (len == 0 || unknown) return false;
  const uint64_t segment_at = 4 + static_cast<uint64_t>(len) + ebml;
  uint8_t seg[12];
  if (segment_at + sizeof seg > size || !read_at(fd, segment_at, seg, sizeof seg) || big_endian(seg, 4) != 0x18538067)
    return false;
  uint64_t body = 0;
  len = ebml_number(seg + 4, sizeof seg - 4, body, unknown);
  if (len == 0 || unknown) return false;
  return segment_at + 4 + static_cast<uint64_t>(len) + body == size;
}

}  // namespace

Status check_video_file(Format format, const std::string &path) {
  ReadOnly file;
  file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info;
  if (file.fd < 0 || ::fstat(file.fd, &info) != 0) return Status::error(std::strerror(errno));
  const uint64_t size = static_cast<uint64_t>(info.st_size);
  const bool whole = format == Format::mp4 ? mp4_whole(file.fd, size) : webm_whole(file.fd, size);
  if (!whole) return Status::error(size == 0 ? "an empty file" : "an incomplete file");
  return {};
}

}  // namespace render
