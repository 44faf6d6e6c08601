// picture_fuzzer.cpp - every picture reader a front end uses, fed whatever
// the fuzzer invents: PNG, JPEG (with its EXIF orientation), WebP and GIF
// through the mask path (file, decode, grey check) and, for colour
// pictures, the picture path (decode, flatten).
//
// The limits are lowered to what the harness can afford, and the run's
// -rss_limit_mb and -timeout (scripts/test.d/60-fuzz.sh) are set from them,
// so that a file that costs more memory or time than its pixels allow is
// reported as a finding:
//   - at most kFuzzPixels pixels (4 Mi: 16 MB of RGBA, a few such buffers at
//     once), inputs up to 1 MB;
//   - a picture that decodes is checked to be within the limits and its
//     buffers to match its size.
// An input that starts "Exif\0\0" also goes to the orientation reader as an
// APP1 payload, and the orientation it finds is applied to a small picture.
// Every input goes to the EXIF date reader (a folder's --sort date), which
// finds a date of 19 characters or none.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "decode.h"
#include "exif_orientation.h"
#include "images.h"
#include "exif_date.h"

namespace {

constexpr long long kFuzzPixels = 4ll << 20;
constexpr size_t kLargestInput = 1 << 20;

[[noreturn]] void broken(const char *what) {
  std::fprintf(stderr, "picture_fuzzer: %s\n", what);
  std::abort();
}

// The input as a file, as the front ends read them: one memory file,
// rewritten for each input.
const std::string &input_path() {
  static const std::string path = [] {
    const int fd = memfd_create("picture", MFD_CLOEXEC);
    if (fd < 0) broken("memfd_create failed");
    return "/proc/self/fd/" + std::to_string(fd);
  }();
  return path;
}

void write_input(const uint8_t *data, size_t size) {
  const int fd = ::open(input_path().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) broken("cannot open the memory file");
  for (size_t done = 0; done < size;) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) broken("cannot write the memory file");
    done += static_cast<size_t>(n);
  }
  ::close(fd);
}

template <typename Pic>
void check_decoded(const Pic &p, size_t channels, size_t bytes) {
  if (p.width <= 0 || p.height <= 0 || static_cast<long long>(p.width) * p.height > kFuzzPixels)
    broken("a decoded picture is outside the limits");
  if (bytes != static_cast<size_t>(p.width) * p.height * channels) broken("a decoded picture's buffer is not its size");
}

void fuzz_orientation(const uint8_t *data, size_t size) {
  const int o = imageio::exif_orientation(data, size);
  if (o < 1 || o > 8) broken("an orientation outside 1 ... 8");
  imageio::Decoded p;
  p.width = 3, p.height = 2;
  for (int i = 0; i < 6; ++i) p.rgba.insert(p.rgba.end(), {static_cast<uint8_t>(i), 0, 0, 255});
  imageio::apply_orientation(p, o);
  if (p.width * p.height != 6 || p.rgba.size() != 24 || (o >= 5) != (p.width == 2)) broken("orientation lost pixels");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > kLargestInput) return -1;
  if (size >= 6 && std::memcmp(data, "Exif\0\0", 6) == 0) fuzz_orientation(data, size);
  const std::string date = imageio::exif_date(data, size);
  if (!date.empty() && date.size() != 19) broken("a date that is not YYYY:MM:DD HH:MM:SS");
  write_input(data, size);
  imageio::Limits limits;
  limits.max_pixels = kFuzzPixels;
  std::vector<std::string> notes;
  qel::GreyPicture mask;
  qel::Status st = imageio::load_mask(input_path(), mask, notes, limits);
  if (st) {
    check_decoded(mask, 1, mask.grey.size());
  } else if (st.message().find("is a colour picture") != std::string::npos) {
    qel::Picture picture;
    st = imageio::load_picture(input_path(), "FROM", picture, notes, limits);
    if (!st) broken("a picture read as colour for a mask is refused as a picture");
    check_decoded(picture, 3, picture.rgb.size());
  }
  return 0;
}
