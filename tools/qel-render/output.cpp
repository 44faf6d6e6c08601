// output.cpp - the encoders and the temporary-file discipline.
#include "output.h"

#include <errno.h>
#include <fcntl.h>
#include <gif_lib.h>
#include <signal.h>
#include <spawn.h>
#include <stb/stb_image_write.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Encodes rendered RGB frames into WebP, GIF, PNG or ffmpeg-made video behind one Sink interface.
// format_for picks a format from the output name, open_sink builds and opens the matching sink,
// and the caller then passes frames to add in order and calls finish once. Each sink writes
// through TempFile objects, whose commit renames the result into place and whose destructor
// removes whatever was not committed. The signal handlers share one flag with commit, so an
// interrupted run is refused its final rename. SinkSettings supplies the frame size, the cadence
// and the holds that the sinks turn into timestamps, delays or repeated frames.
extern char **environ;

namespace render {

// The handler writes this and commit() reads it; volatile sig_atomic_t is the type that C++ lets a
// signal handler store to.
volatile std::sig_atomic_t g_interrupted = 0;

namespace {

// Only sets the flag, because little else may be done inside a signal handler; cleanup is left to
// the TempFile destructors in normal code.
void on_signal(int) { g_interrupted = 1; }

// The umask can be read only by setting it, so it is set to 0 and put back at once. The static
// keeps the answer, so the process-wide mask is disturbed a single time.
mode_t process_umask() {
  static const mode_t mask = [] {
    mode_t m = ::umask(0);
    ::umask(m);
    return m;
  }();
  return mask;
}

std::string errno_text() { return std::strerror(errno); }

// Returns the text after the last dot in lower case, without the dot. A dot that stands before the
// last slash belongs to a folder, so "out.d/frame" gives an empty string while "out.d/A.GIF" gives
// "gif".
std::string lower_extension(const std::string &path) {
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = path.substr(dot + 1);
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // plain char can hold for non-ASCII bytes.
  for (char &c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// A frame-number pattern: exactly one %d or %0Nd, any other % doubled.
bool valid_pattern(const std::string &path) {
  int conversions = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '%') continue;
    // A doubled percent prints as one and takes no argument, so both characters are skipped
    // without counting a conversion.
    if (i + 1 < path.size() && path[i + 1] == '%') {
      ++i;
      continue;
    }
    size_t j = i + 1;
    if (j < path.size() && path[j] == '0') ++j;
    while (j < path.size() && std::isdigit(static_cast<unsigned char>(path[j]))) ++j;
    // Here i is at the percent sign and j at the character after the digits, so j - i > 4 allows
    // at most three digits: %04d gives 3 and passes, %0004d gives 5 and is refused. Any letter but
    // d is refused too, since numbered() passes an int.
    if (j >= path.size() || path[j] != 'd' || j - i > 4) return false;
    ++conversions;
    i = j;
  }
  // With no conversion every frame would get the same name; with two, numbered() would have no
  // argument for the second.
  return conversions == 1;
}

// Loops until everything is out, because write may accept only part of the buffer, above all on a
// pipe. The descriptor stays open on success and on failure; closing it is the caller's job.
Status write_all(int fd, const uint8_t *data, size_t size, const std::string &what) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      // The handlers are installed without SA_RESTART, so a signal can end a blocked write early;
      // that is not an output error and the write is tried again.
      if (errno == EINTR) continue;
      return Status::error("cannot write " + what + ": " + errno_text());
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return {};
}

// Timestamps in milliseconds of frame i's start: a steady cadence after the
// first frame's hold.
int64_t frame_start_ms(const SinkSettings &s, int i) {
  if (i == 0) return 0;
  // Each start is computed from the frame number rather than by adding rounded steps, so rounding
  // errors do not pile up. With a 400 ms hold at 30 fps, frames 1, 2 and 3 start at 433, 467 and
  // 500 ms.
  return s.first_hold_ms + static_cast<int64_t>(std::llround(i * 1000.0 / s.fps));
}

// --- animated WebP ---------------------------------------------------------

class WebpSink final : public Sink {
 public:
  WebpSink(const SinkSettings &s) : s_(s) {}
  ~WebpSink() override {
    if (encoder_) WebPAnimEncoderDelete(encoder_);
  }
  // Must succeed before add or finish, which both use encoder_ unchecked. The size limit is tested
  // before the temporary file is created.
  Status open(const std::string &path) {
    if (s_.width > WEBP_MAX_DIMENSION || s_.height > WEBP_MAX_DIMENSION)
      return Status::error("WebP pictures are at most " + std::to_string(WEBP_MAX_DIMENSION) +
                           " pixels wide and high; use .gif, .png or video");
    if (Status st = file_.create(path); !st) return st;
    WebPAnimEncoderOptions options;
    // Both init calls compare the library's ABI version with the one in the headers, and fill in
    // the defaults that the lines below adjust.
    if (!WebPAnimEncoderOptionsInit(&options) || !WebPConfigInit(&config_))
      return Status::error("this libwebp does not match its headers");
    // A loop count of 0 means repeat without end in WebP.
    options.anim_params.loop_count = 0;
    // Frames that change in scattered single pixels (the dissolves) are far
    // smaller lossless; broad changes (wipes, fades) lossy.
    config_.lossless = s_.sparse_changes ? 1 : 0;
    // In lossless mode quality sets how much effort goes into compression, not how much detail is
    // lost; in lossy mode it is the usual picture quality.
    config_.quality = s_.sparse_changes ? 50 : 75;
    config_.method = 4;
    encoder_ = WebPAnimEncoderNew(s_.width, s_.height, &options);
    if (!encoder_) return Status::error("cannot start the WebP encoder");
    return {};
  }
  Status add(const uint8_t *rgb) override {
    WebPPicture picture;
    if (!WebPPictureInit(&picture)) return Status::error("WebP picture init failed");
    // Makes the import store ARGB pixels instead of converting to YUV, which would lose colour
    // detail before a lossless encode.
    picture.use_argb = 1;
    picture.width = s_.width;
    picture.height = s_.height;
    int ok = WebPPictureImportRGB(&picture, rgb, s_.width * 3);
    // The encoder takes start times, not durations: how long a frame shows follows from the
    // timestamp of the next call. That is why finish must still send one for the last frame.
    if (ok) ok = WebPAnimEncoderAdd(encoder_, &picture, static_cast<int>(frame_start_ms(s_, frames_)), &config_);
    // The import allocated the pixel buffer, so it is freed here whether or not encoding worked,
    // before the error return.
    WebPPictureFree(&picture);
    if (!ok) return Status::error(std::string("WebP encoding failed: ") + WebPAnimEncoderGetError(encoder_));
    ++frames_;
    return {};
  }
  Status finish() override {
    // The end is where the next frame would have started plus the closing hold. Ten frames at 30
    // fps with holds of 400 and 900 ms end at 400 + 333 + 900 = 1633 ms.
    int64_t end = frames_ == 0 ? 0 : frame_start_ms(s_, frames_) + s_.last_hold_ms;
    WebPData data;
    WebPDataInit(&data);
    // A null frame adds no picture; it only gives the last real frame its end time. Assemble then
    // builds the whole file in memory, so nothing reaches the disk before this point.
    if (!WebPAnimEncoderAdd(encoder_, nullptr, static_cast<int>(end), nullptr) ||
        !WebPAnimEncoderAssemble(encoder_, &data))
      return Status::error(std::string("WebP encoding failed: ") + WebPAnimEncoderGetError(encoder_));
    int fd = file_.release_fd();
    Status st = write_all(fd, data.bytes, data.size, file_.final_path());
    bytes_ = data.size;
    WebPDataClear(&data);
    // Some write errors show only at close, so its result counts as well, unless an earlier write
    // error is already waiting to be reported.
    if (::close(fd) != 0 && st) st = Status::error("cannot write " + file_.final_path() + ": " + errno_text());
    if (!st) return st;
    return file_.commit();
  }
  uint64_t bytes() const override { return bytes_; }

 private:
  SinkSettings s_;
  TempFile file_;
  WebPConfig config_{};
  WebPAnimEncoder *encoder_ = nullptr;
  int frames_ = 0;
  uint64_t bytes_ = 0;
};

// --- animated GIF ----------------------------------------------------------
//
// Palette: a fixed 6 x 7 x 6 colour cube (252 entries) with 8 x 8 ordered
// dithering, which keeps gradients free of bands at a cost far below
// per-frame quantisation. Because the dither depends only on the pixel's
// position, a pixel whose colour did not change maps to the same index, so
// each frame stores only the rectangle that changed, with unchanged pixels
// transparent (index 255).

constexpr int kLevelsR = 6, kLevelsG = 7, kLevelsB = 6;
// Lies above the 252 cube entries, so no real colour can map to it.
constexpr int kTransparent = 255;

// Thresholds 0 to 63, each once per 8 x 8 block, spread so that neighbouring pixels round
// differently and an area averages to the wanted shade.
const uint8_t kBayer8[8][8] = {{0, 32, 8, 40, 2, 34, 10, 42},   {48, 16, 56, 24, 50, 18, 58, 26},
                               {12, 44, 4, 36, 14, 46, 6, 38},  {60, 28, 52, 20, 62, 30, 54, 22},
                               {3, 35, 11, 43, 1, 33, 9, 41},   {51, 19, 59, 27, 49, 17, 57, 25},
                               {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21}};

// Scales 0..255 to 0..levels-1 and adds a threshold below 1 before truncating, so the fraction
// decides how many pixels of a block round up. Value 128 with 6 levels is about 2.51: threshold
// 0.25 gives level 2, threshold 0.75 gives 3.
int dither_level(int value, int levels, double threshold) {
  int q = static_cast<int>(value * (levels - 1) / 255.0 + threshold);
  return std::min(q, levels - 1);
}

// Runs one frame behind its input: pending_ holds the newest frame as palette indices, and
// previous_ holds what the written frames show so far. emit writes the difference between the two
// and brings previous_ up to date.
class GifSink final : public Sink {
 public:
  GifSink(const SinkSettings &s) : s_(s) {}
  ~GifSink() override {
    if (gif_) {
      // Closing the encoder also closes the descriptor it was given. The file_ member is destroyed
      // after this body, so the unfinished file is unlinked once it is closed.
      int error = 0;
      EGifCloseFile(gif_, &error);
    }
  }
  Status open(const std::string &path) {
    if (Status st = file_.create(path); !st) return st;
    int error = 0;
    // The descriptor now belongs to the encoder, so file_ must give it up or it would be closed
    // twice.
    gif_ = EGifOpenFileHandle(file_.release_fd(), &error);
    if (!gif_) return Status::error(std::string("cannot start the GIF encoder: ") + GifErrorString(error));
    EGifSetGifVersion(gif_, true);
    ColorMapObject *map = GifMakeMapObject(256, nullptr);
    if (!map) return Status::error("out of memory");
    for (int i = 0; i < 256; ++i) {
      // Undoes the packing done in quantise, index = (r * 7 + g) * 6 + b. Index 100 gives r = 2, g
      // = 2, b = 4, and (2 * 7 + 2) * 6 + 4 is 100 again. Change both places together.
      int r = i / (kLevelsG * kLevelsB), g = (i / kLevelsB) % kLevelsG, b = i % kLevelsB;
      // Entries 252 to 255 lie outside the cube and are filled with black, because a GIF colour
      // table must have a power of two entries.
      if (i >= kLevelsR * kLevelsG * kLevelsB) r = g = b = 0;
      map->Colors[i].Red = static_cast<GifByteType>(r * 255 / (kLevelsR - 1));
      map->Colors[i].Green = static_cast<GifByteType>(g * 255 / (kLevelsG - 1));
      map->Colors[i].Blue = static_cast<GifByteType>(b * 255 / (kLevelsB - 1));
    }
    int ok = EGifPutScreenDesc(gif_, s_.width, s_.height, 8, 0, map);
    GifFreeMapObject(map);
    if (ok == GIF_ERROR) return fail();
    // Loop forever (the NETSCAPE2.0 application block).
    static const GifByteType app[] = "NETSCAPE2.0";
    // Sub-block number 1, then the repeat count as a 16-bit little-endian value, where 0 means
    // endless.
    static const GifByteType loop[] = {1, 0, 0};
    if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(gif_, 11, app) == GIF_ERROR || EGifPutExtensionBlock(gif_, 3, loop) == GIF_ERROR ||
        EGifPutExtensionTrailer(gif_) == GIF_ERROR)
      return fail();
    // No palette index equals -1, so every pixel of the first frame counts as changed and that
    // frame is stored whole.
    previous_.assign(static_cast<size_t>(s_.width) * s_.height, -1);
    return {};
  }
  Status add(const uint8_t *rgb) override {
    // Each frame is written when the next arrives, so that the last one can
    // be given the closing hold.
    if (has_pending_)
      if (Status st = emit(false); !st) return st;
    // Overwrites pending_, so the frame held there must have been emitted first.
    quantise(rgb);
    has_pending_ = true;
    return {};
  }
  Status finish() override {
    if (has_pending_)
      if (Status st = emit(true); !st) return st;
    int error = 0;
    int ok = EGifCloseFile(gif_, &error);
    // The encoder is gone after the close; clearing the pointer keeps the destructor from closing
    // it again.
    gif_ = nullptr;
    if (ok == GIF_ERROR) return Status::error(std::string("GIF encoding failed: ") + GifErrorString(error));
    struct stat info;
    if (::stat(file_.path().c_str(), &info) == 0) bytes_ = static_cast<uint64_t>(info.st_size);
    return file_.commit();
  }
  uint64_t bytes() const override { return bytes_; }

 private:
  Status fail() { return Status::error(std::string("GIF encoding failed: ") + GifErrorString(gif_->Error)); }

  void quantise(const uint8_t *rgb) {
    pending_.resize(static_cast<size_t>(s_.width) * s_.height);
    for (int y = 0; y < s_.height; ++y)
      for (int x = 0; x < s_.width; ++x) {
        const uint8_t *p = rgb + (static_cast<size_t>(y) * s_.width + x) * 3;
        // The half step centres the thresholds, which run from 0.5/64 to 63.5/64. They never reach
        // 1, so pure black stays at level 0 for every pixel.
        double t = (kBayer8[y & 7][x & 7] + 0.5) / 64.0;
        int r = dither_level(p[0], kLevelsR, t), g = dither_level(p[1], kLevelsG, t), b = dither_level(p[2], kLevelsB, t);
        pending_[static_cast<size_t>(y) * s_.width + x] = static_cast<uint8_t>((r * kLevelsG + g) * kLevelsB + b);
      }
  }

  Status emit(bool last) {
    // Delay in hundredths of a second, rounded on the running total so the
    // cadence holds over the whole animation.
    int64_t start = frame_start_ms(s_, index_), stop = frame_start_ms(s_, index_ + 1);
    // No later frame ends the last one, so it gets one ordinary frame time plus the closing hold.
    if (last) stop = start + std::llround(1000.0 / s_.fps) + s_.last_hold_ms;
    // Both ends are rounded to hundredths before subtracting, so the delays add up without drift.
    // Starts of 0, 433, 467 and 500 ms give delays of 43, 4 and 3, which sum to 50.
    int64_t delay = (stop + 5) / 10 - (start + 5) / 10;
    // Begins as an inside-out rectangle that the first changed pixel corrects; x1 still at -1
    // after the scan means that nothing changed.
    int x0 = s_.width, y0 = s_.height, x1 = -1, y1 = -1;
    for (int y = 0; y < s_.height; ++y)
      for (int x = 0; x < s_.width; ++x) {
        size_t i = static_cast<size_t>(y) * s_.width + x;
        if (previous_[i] != pending_[i]) {
          x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
      }
    if (x1 < 0) x0 = y0 = x1 = y1 = 0;  // nothing changed: one transparent pixel keeps the timing
    GraphicsControlBlock gcb;
    // Leaves the earlier picture in place under the new one. Without it the transparent pixels
    // would have no old colour to show through.
    gcb.DisposalMode = DISPOSE_DO_NOT;
    gcb.UserInputFlag = false;
    // A delay of at least 1, since many viewers replace a delay of 0 with a much slower one of
    // their own.
    gcb.DelayTime = static_cast<int>(std::max<int64_t>(delay, 1));
    gcb.TransparentColor = kTransparent;
    GifByteType extension[4];
    size_t length = EGifGCBToExtension(&gcb, extension);
    if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) == GIF_ERROR) return fail();
    int w = x1 - x0 + 1, h = y1 - y0 + 1;
    if (EGifPutImageDesc(gif_, x0, y0, w, h, false, nullptr) == GIF_ERROR) return fail();
    std::vector<GifPixelType> line(static_cast<size_t>(w));
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) {
        size_t i = static_cast<size_t>(y) * s_.width + x;
        bool changed = previous_[i] != pending_[i];
        line[static_cast<size_t>(x - x0)] = changed ? pending_[i] : static_cast<GifPixelType>(kTransparent);
        // Updated only after the comparison for this pixel, and only inside the rectangle, which
        // holds all the changes.
        if (changed) previous_[i] = pending_[i];
      }
      if (EGifPutLine(gif_, line.data(), w) == GIF_ERROR) return fail();
    }
    ++index_;
    return {};
  }

  SinkSettings s_;
  TempFile file_;
  GifFileType *gif_ = nullptr;
  std::vector<int> previous_;  // index shown at each pixel so far, -1 none
  std::vector<uint8_t> pending_;
  bool has_pending_ = false;
  int index_ = 0;
  uint64_t bytes_ = 0;
};

// --- PNG frame sequence ----------------------------------------------------

class PngSequenceSink final : public Sink {
 public:
  PngSequenceSink(const SinkSettings &s, std::string pattern) : s_(s), pattern_(std::move(pattern)) {}
  // Creates frame 0's temporary file, which the first add then reuses. If no frame comes, it is
  // never committed and goes away with the sink.
  Status open() {
    // Prove the folder writable before any frame is rendered.
    auto probe = std::make_unique<TempFile>();
    if (Status st = probe->create(numbered(pattern_, 0)); !st) return st;
    probe->close_fd();
    files_.push_back(std::move(probe));
    return {};
  }
  Status add(const uint8_t *rgb) override {
    int index = static_cast<int>(written_);
    if (index >= static_cast<int>(files_.size())) {
      auto file = std::make_unique<TempFile>();
      if (Status st = file->create(numbered(pattern_, index)); !st) return st;
      // stb opens the file by name, so the descriptor is not needed; closing it also keeps a long
      // sequence from using up the process's descriptors.
      file->close_fd();
      files_.push_back(std::move(file));
    }
    TempFile &file = *files_[static_cast<size_t>(index)];
    if (!stbi_write_png(file.path().c_str(), s_.width, s_.height, 3, rgb, s_.width * 3))
      return Status::error("cannot write " + file.final_path());
    struct stat info;
    if (::stat(file.path().c_str(), &info) == 0) bytes_ += static_cast<uint64_t>(info.st_size);
    ++written_;
    return {};
  }
  Status finish() override {
    // All frames exist under temporary names; only now do they take their own.
    for (size_t i = 0; i < written_; ++i)
      if (Status st = files_[i]->commit(); !st) return st;
    return {};
  }
  uint64_t bytes() const override { return bytes_; }

 private:
  SinkSettings s_;
  std::string pattern_;
  std::vector<std::unique_ptr<TempFile>> files_;
  size_t written_ = 0;
  uint64_t bytes_ = 0;
};

// --- contact sheet -----------------------------------------------------------

int sheet_columns(int n) { return std::max(1, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))))); }

constexpr int kGap = 4;
constexpr uint8_t kSheetBackground = 0x18;

class SheetSink final : public Sink {
 public:
  SheetSink(const SinkSettings &s, std::string path) : s_(s), path_(std::move(path)) {
    // At least 1, so the clamp below has a valid range even when no frame count was planned.
    int total = std::max(1, s_.planned_frames);
    int n = std::clamp(s_.sheet_frames, 1, total);
    // Spreads n picks evenly from the first frame to the last: 61 frames and n = 4 give 0, 20, 40
    // and 60. As n is at most total, the picks are distinct. A single pick takes the final frame,
    // which also avoids dividing by n - 1 = 0.
    for (int j = 0; j < n; ++j)
      wanted_.push_back(n == 1 ? total - 1 : static_cast<int>(std::lround(j * (total - 1.0) / (n - 1))));
  }
  Status open() { return probe_.create(path_); }
  Status add(const uint8_t *rgb) override {
    const size_t size = static_cast<size_t>(s_.width) * s_.height * 3;
    // Every frame is copied, wanted or not, because any one may turn out to be the last and be
    // needed by finish to fill the sheet.
    last_.assign(rgb, rgb + size);
    for (int want : wanted_)
      if (want == index_) tiles_.push_back(last_);
    ++index_;
    return {};
  }
  Status finish() override {
    // A transition that ended before its planned frames fills the rest of
    // the sheet with its last frame.
    while (tiles_.size() < wanted_.size() && !last_.empty()) tiles_.push_back(last_);
    probe_.close_fd();
    if (Status st = write_png(probe_.path()); !st) return st;
    struct stat info;
    if (::stat(probe_.path().c_str(), &info) == 0) bytes_ = static_cast<uint64_t>(info.st_size);
    return probe_.commit();
  }
  uint64_t bytes() const override { return bytes_; }
  Status write_png(const std::string &temp) const {
    int columns = sheet_columns(static_cast<int>(tiles_.size()));
    return compose_and_write(temp, s_.width, s_.height, columns, tiles_, path_);
  }
  // Static, so write_sheet_png can use it without a sink. Each tile must hold at least w * h * 3
  // bytes and columns must be at least 1; `shown` is only the name for error messages.
  static Status compose_and_write(const std::string &temp, int w, int h, int columns,
                                  const std::vector<std::vector<uint8_t>> &tiles, const std::string &shown) {
    // Rounds up so that a part-filled last row is kept: 5 tiles in 3 columns give (5 + 2) / 3 = 2
    // rows.
    int rows = (static_cast<int>(tiles.size()) + columns - 1) / columns;
    // There is a gap before, between and after the tiles, one more than their number: 3 columns of
    // 320 make 960 + 16 = 976 pixels.
    int sw = columns * w + (columns + 1) * kGap, sh = rows * h + (rows + 1) * kGap;
    std::vector<uint8_t> sheet(static_cast<size_t>(sw) * sh * 3, kSheetBackground);
    for (size_t t = 0; t < tiles.size(); ++t) {
      // Tile 4 in 3 columns is column 1, row 1; with 320 x 200 tiles it starts at x = 4 + 324 =
      // 328, y = 4 + 204 = 208.
      int ox = kGap + static_cast<int>(t % columns) * (w + kGap), oy = kGap + static_cast<int>(t / columns) * (h + kGap);
      for (int y = 0; y < h; ++y)
        std::memcpy(&sheet[(static_cast<size_t>(oy + y) * sw + ox) * 3], &tiles[t][static_cast<size_t>(y) * w * 3],
                    static_cast<size_t>(w) * 3);
    }
    if (!stbi_write_png(temp.c_str(), sw, sh, 3, sheet.data(), sw * 3)) return Status::error("cannot write " + shown);
    return {};
  }

 private:
  SinkSettings s_;
  std::string path_;
  TempFile probe_;
  std::vector<int> wanted_;
  std::vector<std::vector<uint8_t>> tiles_;
  std::vector<uint8_t> last_;
  int index_ = 0;
  uint64_t bytes_ = 0;
};

// --- video through ffmpeg ----------------------------------------------------

class FfmpegSink final : public Sink {
 public:
  FfmpegSink(const SinkSettings &s, Format f) : s_(s), format_(f) {}
  // On an early exit this ends ffmpeg and waits for it before file_ is destroyed, so the temporary
  // file is removed after its writer has gone.
  ~FfmpegSink() override { stop(); }
  Status open(const std::string &path) {
    if (Status st = file_.create(path); !st) return st;
    file_.close_fd();
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return Status::error("cannot start ffmpeg: " + errno_text());
    ::fcntl(pipe_fds[1], F_SETFD, FD_CLOEXEC);
    std::string size = std::to_string(s_.width) + "x" + std::to_string(s_.height);
    char rate[32];
    std::snprintf(rate, sizeof rate, "%g", s_.fps);
    // Even sizes for 4:2:0 video; the padding is black.
    std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
                                     "-f", "rawvideo", "-pix_fmt", "rgb24", "-s", size, "-framerate", rate,
                                     "-i", "pipe:0", "-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2", "-pix_fmt", "yuv420p"};
    // The -f option names the container because the temporary file's name ends in a random suffix,
    // from which ffmpeg could not tell it.
    if (format_ == Format::mp4) {
      for (const char *a : {"-c:v", "libx264", "-crf", "20", "-movflags", "+faststart", "-f", "mp4"}) args.push_back(a);
    } else {
      for (const char *a : {"-c:v", "libvpx-vp9", "-crf", "32", "-b:v", "0", "-f", "webm"}) args.push_back(a);
    }
    args.push_back(file_.path());
    std::vector<char *> argv;
    for (auto &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The read end becomes the child's standard input, which ffmpeg reads as pipe:0; the original
    // number is then closed in the child.
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], 0);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    int rc = posix_spawnp(&pid_, "ffmpeg", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[0]);
    if (rc != 0) {
      ::close(pipe_fds[1]);
      // Tells stop() that there is no child to wait for.
      pid_ = -1;
      return Status::error("cannot run ffmpeg: " + std::string(std::strerror(rc)));
    }
    pipe_ = pipe_fds[1];
    return {};
  }
  Status add(const uint8_t *rgb) override {
    int copies = 1;
    // Raw video has no timestamps, so a hold is made of repeated frames: 400 ms at 30 fps adds 12
    // copies, 13 in all for the first frame.
    if (frames_ == 0) copies += static_cast<int>(std::lround(s_.first_hold_ms * s_.fps / 1000.0));
    last_.assign(rgb, rgb + static_cast<size_t>(s_.width) * s_.height * 3);
    ++frames_;
    for (int i = 0; i < copies; ++i)
      if (Status st = write_all(pipe_, rgb, last_.size(), "to ffmpeg"); !st) return st;
    return {};
  }
  Status finish() override {
    int hold = static_cast<int>(std::lround(s_.last_hold_ms * s_.fps / 1000.0));
    for (int i = 0; i < hold && !last_.empty(); ++i)
      if (Status st = write_all(pipe_, last_.data(), last_.size(), "to ffmpeg"); !st) return st;
    // Closing the pipe is what lets ffmpeg complete the file, so the exit status and the size can
    // be checked only after this.
    int status = stop();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      return Status::error("ffmpeg failed to encode " + file_.final_path() + " (see its message above)");
    struct stat info;
    if (::stat(file_.path().c_str(), &info) == 0) bytes_ = static_cast<uint64_t>(info.st_size);
    return file_.commit();
  }
  uint64_t bytes() const override { return bytes_; }

 private:
  // The pipe must be closed before the wait: ffmpeg runs until it sees the end of its input, so
  // the other order would block for good. Both handles are reset, so the destructor's call after
  // finish does nothing.
  int stop() {
    if (pipe_ >= 0) ::close(pipe_);
    pipe_ = -1;
    int status = -1;
    if (pid_ > 0)
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
    pid_ = -1;
    return status;
  }
  SinkSettings s_;
  Format format_;
  TempFile file_;
  pid_t pid_ = -1;
  int pipe_ = -1;
  int frames_ = 0;
  std::vector<uint8_t> last_;
  uint64_t bytes_ = 0;
};

}  // namespace

void install_interrupt_handlers() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  // sa_flags stays 0 from the memset, so blocking calls return EINTR instead of restarting; the
  // loops around write and waitpid rely on checking for that.
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
  // A dead ffmpeg shows as a failed write, not as a killed qel-render.
  signal(SIGPIPE, SIG_IGN);
}

TempFile::~TempFile() {
  close_fd();
  if (!temp_.empty() && !committed_) ::unlink(temp_.c_str());
}

Status TempFile::create(const std::string &final_path) {
  final_ = final_path;
  size_t slash = final_path.rfind('/');
  // Keeps the trailing slash, so the temporary file lands in the same folder. The later rename
  // then stays within one file system, where it replaces the target in one step. "out/a.gif"
  // becomes "out/.a.gif.tmp-" and six random characters.
  std::string dir = slash == std::string::npos ? "" : final_path.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? final_path : final_path.substr(slash + 1);
  if (base.empty()) return Status::error("output " + final_path + " names a folder, not a file");
  struct stat info;
  if (::stat(final_path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
    return Status::error("output " + final_path + " is a folder");
  std::string pattern = dir + "." + base + ".tmp-XXXXXX";
  // mkstemp writes the chosen name over the X characters, so it needs a writable, null-terminated
  // buffer.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  fd_ = ::mkstemp(buffer.data());
  if (fd_ < 0) return Status::error("cannot write " + final_path + ": " + errno_text());
  ::fchmod(fd_, 0644 & ~process_umask());  // mkstemp makes 0600; give the usual mode
  temp_ = buffer.data();
  return {};
}

// Clearing fd_ makes a later close_fd, from commit or the destructor, leave the descriptor to its
// new owner.
int TempFile::release_fd() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

void TempFile::close_fd() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

Status TempFile::commit() {
  close_fd();
  // Refusing here leaves committed_ false, so the destructor deletes the temporary file and an
  // existing output keeps its content.
  if (g_interrupted) return Status::error("interrupted");
  if (::rename(temp_.c_str(), final_.c_str()) != 0)
    return Status::error("cannot write " + final_ + ": " + errno_text());
  committed_ = true;
  return {};
}

std::string numbered(const std::string &pattern, int index) {
  std::vector<char> buffer(pattern.size() + 32);
  // The pattern has been checked to hold exactly one integer conversion.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  std::snprintf(buffer.data(), buffer.size(), pattern.c_str(), index);
#pragma GCC diagnostic pop
  return buffer.data();
}

Status format_for(const std::string &path, bool sheet, Format &format) {
  std::string ext = lower_extension(path);
  // Tested before the other extensions, so --sheet with a video or animation name is an error
  // rather than being ignored.
  if (sheet && ext != "png") return Status::error("--sheet writes a PNG; name the output with .png");
  if (ext == "webp") format = Format::webp;
  else if (ext == "gif") format = Format::gif;
  else if (ext == "mp4") format = Format::mp4;
  else if (ext == "webm") format = Format::webm;
  else if (ext == "png") {
    if (sheet) {
      format = Format::png_sheet;
    } else if (valid_pattern(path)) {
      format = Format::png_sequence;
    } else {
      return Status::error("a .png output needs a frame number pattern such as frames%04d.png, or --sheet N for one contact sheet");
    }
  } else {
    return Status::error("cannot tell the output format of " + path + "; use .webp, .gif, .png, .mp4 or .webm");
  }
  return {};
}

const char *format_name(Format format) {
  switch (format) {
    case Format::webp: return "animated WebP";
    case Format::gif: return "animated GIF";
    case Format::png_sequence: return "PNG sequence";
    case Format::png_sheet: return "contact sheet";
    case Format::mp4: return "MP4";
    default: return "WebM";
  }
}

bool on_path(const std::string &program) {
  const char *path = std::getenv("PATH");
  if (!path) return false;
  std::string all = path;
  size_t start = 0;
  // The test is <= so that an empty entry after a final colon, as in "/bin:", is still visited;
  // start then moves past the size and the loop ends.
  while (start <= all.size()) {
    size_t end = all.find(':', start);
    if (end == std::string::npos) end = all.size();
    std::string candidate = all.substr(start, end - start);
    if (candidate.empty()) candidate.push_back('.');  // an empty entry is the current folder
    candidate.push_back('/');
    candidate.append(program);
    struct stat info;
    // Folders can carry execute permission too, hence the test for a regular file.
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return true;
    start = end + 1;
  }
  return false;
}

// `out` is set only after open succeeds. On failure the local sink is destroyed, taking its
// temporary file with it, and `out` keeps what it held.
Status open_sink(Format format, const std::string &path, const SinkSettings &settings, std::unique_ptr<Sink> &out) {
  switch (format) {
    case Format::webp: {
      auto sink = std::make_unique<WebpSink>(settings);
      if (Status st = sink->open(path); !st) return st;
      out = std::move(sink);
      return {};
    }
    case Format::gif: {
      auto sink = std::make_unique<GifSink>(settings);
      if (Status st = sink->open(path); !st) return st;
      out = std::move(sink);
      return {};
    }
    case Format::png_sequence: {
      auto sink = std::make_unique<PngSequenceSink>(settings, path);
      if (Status st = sink->open(); !st) return st;
      out = std::move(sink);
      return {};
    }
    case Format::png_sheet: {
      auto sink = std::make_unique<SheetSink>(settings, path);
      if (Status st = sink->open(); !st) return st;
      out = std::move(sink);
      return {};
    }
    // Takes both mp4 and webm. Looking for ffmpeg first gives a helpful message before any file or
    // process is created.
    default: {
      if (!on_path("ffmpeg"))
        return Status::error(std::string("writing ") + format_name(format) +
                             " needs the ffmpeg program on PATH (Debian package ffmpeg: apt-get install ffmpeg)");
      auto sink = std::make_unique<FfmpegSink>(settings, format);
      if (Status st = sink->open(path); !st) return st;
      out = std::move(sink);
      return {};
    }
  }
}

Status write_sheet_png(const std::string &path, int w, int h, int columns, const std::vector<std::vector<uint8_t>> &tiles) {
  TempFile file;
  if (Status st = file.create(path); !st) return st;
  // The PNG writer opens the file by its path, so this descriptor is closed first.
  file.close_fd();
  if (Status st = SheetSink::compose_and_write(file.path(), w, h, columns, tiles, path); !st) return st;
  return file.commit();
}

}  // namespace render
