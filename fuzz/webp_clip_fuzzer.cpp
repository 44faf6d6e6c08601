// webp_clip_fuzzer.cpp - animated WebP clips as a show plays them, fed
// whatever the fuzzer invents: probed (size, frames, length, against the
// limits and the budgets of the file's size), then opened and played at
// 10 frames a second into a 16 x 12 show.
//
// The limits are lowered to what the harness can afford (at most 4 Mi
// pixels a canvas; the run's -rss_limit_mb and -timeout in
// scripts/test.d/60-fuzz.sh follow from them). Checked:
//   - a probed clip is within the pixel limit and plays no longer than the
//     budget of its size;
//   - every frame it gives is the show's size, however its frames lie;
//   - the clip it opens plays as long as the probe said, or less.
// At most 200 frames are asked for: a clip's cost is its frames', and each
// later frame is the same work as the first ones.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "source.h"

namespace {

constexpr long long kFuzzPixels = 4ll << 20;
constexpr size_t kLargestInput = 1 << 20;
constexpr int kShowW = 16, kShowH = 12, kMostFrames = 200;
constexpr double kFps = 10;

[[noreturn]] void broken(const char *what) {
  std::fprintf(stderr, "webp_clip_fuzzer: %s\n", what);
  std::abort();
}

// The input as a file named like a WebP (clips are told by their names and
// first bytes): a link in a private folder to one memory file.
struct InputFile {
  int fd = -1;
  std::string path;
  InputFile() {
    fd = memfd_create("clip", MFD_CLOEXEC);
    char folder[] = "/tmp/webp_clip_fuzzer.XXXXXX";
    if (fd < 0 || !mkdtemp(folder)) broken("cannot make the input file");
    path = std::string(folder) + "/clip.webp";
    if (::symlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path.c_str()) != 0) broken("cannot link the input");
  }
  ~InputFile() {
    ::unlink(path.c_str());
    ::rmdir(path.substr(0, path.rfind('/')).c_str());
  }
  void write(const uint8_t *data, size_t size) const {
    if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) broken("cannot empty the input");
    for (size_t done = 0; done < size;) {
      const ssize_t n = ::write(fd, data + done, size - done);
      if (n <= 0) broken("cannot write the input");
      done += static_cast<size_t>(n);
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > kLargestInput) return -1;
  static const InputFile input;
  input.write(data, size);
  imageio::Limits limits;
  limits.max_pixels = kFuzzPixels;
  show::ClipInfo info;
  if (!show::probe_clip(input.path, info, limits)) return 0;
  if (info.width <= 0 || info.height <= 0 || static_cast<long long>(info.width) * info.height > kFuzzPixels)
    broken("a probed clip is outside the pixel limit");
  if (!(info.seconds >= 0) || info.seconds > 60 + size / 100.0) broken("a probed clip plays past its budget");
  show::Fitting fitting;
  fitting.width = kShowW, fitting.height = kShowH, fitting.background = 0x102030;
  std::unique_ptr<show::FrameSource> clip;
  if (!show::open_clip(input.path, info, kFps, fitting, clip)) return 0;
  if (!(clip->seconds() <= info.seconds + 1e-9)) broken("the clip plays longer than its probe said");
  const int frames = std::min(kMostFrames, static_cast<int>(std::ceil(clip->seconds() * kFps)) + 2);
  for (int i = 0; i < frames; ++i) {
    const qel::Picture *frame = nullptr;
    if (!clip->next(frame)) break;
    if (!frame || frame->width != kShowW || frame->height != kShowH ||
        frame->rgb.size() != static_cast<size_t>(kShowW) * kShowH * 3)
      broken("a frame is not the show's size");
  }
  return 0;
}
