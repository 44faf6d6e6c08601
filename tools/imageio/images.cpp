// images.cpp - files to pictures: read, decode, flatten.
#include "images.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "decode.h"

namespace imageio {

namespace {

// Pictures are files: a device or a FIFO named by mistake (or on purpose)
// would block the host or feed it without end, so only a regular file of a
// bounded size is read. O_NONBLOCK lets a FIFO's open return at once.
}  // namespace

Status read_file(const std::string &path, const std::string &role, std::vector<uint8_t> &bytes, long long largest) {
  auto failed = [&](const std::string &why) { return Status::error("cannot read " + role + " " + path + ": " + why); };
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return failed(std::strerror(errno));
  struct stat info;
  Status st;
  if (fstat(fd, &info) != 0) {
    st = failed(std::strerror(errno));
  } else if (S_ISDIR(info.st_mode)) {
    st = failed(std::strerror(EISDIR));
  } else if (!S_ISREG(info.st_mode)) {
    st = failed("not a regular file");
  } else if (info.st_size > largest) {
    st = failed("too large: " + std::to_string(info.st_size) + " bytes, at most " + std::to_string(largest));
  } else {
    bytes.reserve(static_cast<size_t>(info.st_size));
    uint8_t chunk[1 << 16];
    for (;;) {
      const ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        st = failed(std::strerror(errno));
        break;
      }
      if (n == 0) break;
      bytes.insert(bytes.end(), chunk, chunk + n);
      if (bytes.size() > static_cast<size_t>(largest)) {
        st = failed("too large: more than " + std::to_string(largest) + " bytes");
        break;
      }
    }
  }
  ::close(fd);
  return st;
}

namespace {

Status decode_file(const std::string &path, const std::string &role, Decoded &out, std::vector<std::string> &notes,
                   const Limits &limits) {
  std::vector<uint8_t> bytes;
  if (Status st = read_file(path, role, bytes); !st) return st;
  if (Status st = decode_any(bytes.data(), bytes.size(), out, limits); !st) return Status::error(role + " " + path + " " + st.message());
  if (out.animated) notes.push_back(role + " " + path + " is animated; its first frame is used");
  return {};
}

constexpr int kGreyTolerance = 8;

uint8_t over_black(int value, int alpha) { return static_cast<uint8_t>((value * alpha + 127) / 255); }

}  // namespace

Status load_picture(const std::string &path, const std::string &role, qel::Picture &out, std::vector<std::string> &notes,
                    const Limits &limits) {
  Decoded d;
  if (Status st = decode_file(path, role, d, notes, limits); !st) return st;
  out = qel::Picture(d.width, d.height);
  for (size_t i = 0, n = static_cast<size_t>(d.width) * d.height; i < n; ++i)
    for (int c = 0; c < 3; ++c) out.rgb[i * 3 + c] = over_black(d.rgba[i * 4 + c], d.rgba[i * 4 + 3]);
  return {};
}

Status load_mask(const std::string &path, qel::GreyPicture &out, std::vector<std::string> &notes, const Limits &limits) {
  Decoded d;
  if (Status st = decode_file(path, "mask", d, notes, limits); !st) return st;
  out = qel::GreyPicture(d.width, d.height);
  for (size_t i = 0; i < out.grey.size(); ++i) {
    // Lossy formats (a WebP above all) leave a grey picture's channels a few
    // levels apart: within kGreyTolerance a pixel is grey, and its level is
    // the channels' weighted mean, laid over black like every picture.
    const uint8_t *p = &d.rgba[i * 4];
    if (std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > kGreyTolerance)
      return Status::error("mask " + path + " is a colour picture; a mask must be grey (pixel " +
                           std::to_string(i % static_cast<size_t>(d.width)) + "," +
                           std::to_string(i / static_cast<size_t>(d.width)) + " is not)");
    const int level = (p[0] + 2 * p[1] + p[2] + 2) / 4;
    out.grey[i] = over_black(level, p[3]);
  }
  return {};
}

}  // namespace imageio
