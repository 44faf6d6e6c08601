// support.h - running qel-render in a scratch folder and reading what it wrote.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qel/picture.h"

namespace tools_test {

// A fresh folder under the system's temporary folder, removed with its
// contents on destruction.
struct ScratchDir {
  std::string path;
  ScratchDir();
  ~ScratchDir();
  std::string operator/(const std::string &name) const { return path + "/" + name; }
  std::vector<std::string> files() const;  // names, sorted, hidden ones included
  static std::vector<std::string> files_in(const std::string &folder);
  static void make(const std::string &folder);
};

struct RunResult {
  int status = -1;  // exit status, or 128 + signal
  std::string err;  // what it wrote on stderr
  std::string out;  // and on stdout
  uint64_t peak_bytes = 0;  // the process's largest resident set
};

// Sanitizers reserve terabytes of address space and shadow every byte: no
// cap can be set under them, and their memory says nothing of the program's.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Runs qel-render with `args` in `dir`. `path_env` replaces PATH when not empty.
RunResult run_render(const std::vector<std::string> &args, const std::string &dir, const std::string &path_env = "");
// The same with the address space capped at `address_bytes` (ulimit -v).
RunResult run_render_capped(const std::vector<std::string> &args, const std::string &dir, uint64_t address_bytes);
// The same in two halves, for a test that signals the running process.
int spawn_render(const std::vector<std::string> &args, const std::string &dir, const std::string &path_env = "");
RunResult wait_render(int pid, const std::string &dir);

void write_png(const std::string &path, const qel::Picture &p);
// A PNG of any kind libpng writes, for fixtures: `rows` holds the rows as
// the file stores them (samples of bit_depth bits, big-endian at 16).
struct RawPng {
  int width = 0, height = 0, bit_depth = 8, color_type = 0;  // PNG_COLOR_TYPE_*
  bool interlaced = false;
  std::vector<uint8_t> rows, palette, trns;  // palette: R, G, B triples
};
void write_png_raw(const std::string &path, const RawPng &raw);
void write_grey_png(const std::string &path, const qel::GreyPicture &p, int channels = 1);
// R, G, B of `width` x `height` RGBA pixels (alpha dropped).
qel::Picture rgb_of(const uint8_t *rgba, int width, int height);
qel::Picture read_png(const std::string &path);
// Every frame of an animation as shown (composed on its canvas); the GIF's
// delays in hundredths of a second, the WebP's end times in milliseconds.
std::vector<qel::Picture> read_gif_frames(const std::string &path, std::vector<int> *delays = nullptr);
std::vector<qel::Picture> read_webp_frames(const std::string &path, std::vector<int> *timestamps = nullptr);
void write_text(const std::string &path, const std::string &text);
std::string read_text(const std::string &path);

// Procedural pictures that behave like real ones under lossy encoders and
// resampling: a photo (smooth colour fields, soft shading, fine grain and a
// few hard edges) and a logo (flat colours with sharp shapes on white).
qel::Picture photo_like(int w, int h, unsigned seed = 1);
qel::Picture logo_like(int w, int h);

// A baseline JPEG of `p` at `quality`, with an APP1 Exif segment holding
// `orientation` when it is 1 ... 8 (none when 0).
std::string jpeg_bytes(const qel::Picture &p, int quality, int orientation = 0);

// The picture as the frame of `depth` shows it: at 16 bits each channel
// truncated into 5-6-5 and expanded back; 24 and 32 bits hold it exactly.
qel::Picture as_depth(const qel::Picture &p, int depth);

}  // namespace tools_test
