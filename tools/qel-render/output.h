// output.h - where rendered frames go: animated WebP and GIF, PNG sequences
// and contact sheets, and video through an ffmpeg program.
//
// Every file is written under a temporary name in its own folder and renamed
// into place only once it is complete, so a failed or interrupted run leaves
// no partial file and never destroys an existing one.
#pragma once

#include <csignal>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qel/status.h"

namespace render {

using qel::Status;

// Set by SIGINT, SIGTERM and SIGHUP once install_interrupt_handlers ran; the
// render loop stops at the next frame and removes its temporary files.
extern volatile std::sig_atomic_t g_interrupted;
void install_interrupt_handlers();

// A file created under a temporary name beside `final_path`; removed on
// destruction unless commit() renamed it into place.
class TempFile {
 public:
  TempFile() = default;
  ~TempFile();
  TempFile(const TempFile &) = delete;
  TempFile &operator=(const TempFile &) = delete;

  Status create(const std::string &final_path);
  const std::string &path() const { return temp_; }
  const std::string &final_path() const { return final_; }
  // Hands the open descriptor over (the caller closes it), or -1.
  int release_fd();
  void close_fd();
  Status commit();

 private:
  std::string temp_, final_;
  int fd_ = -1;
  bool committed_ = false;
};

enum class Format { webp, gif, png_sequence, png_sheet, mp4, webm };

// The format that the output name asks for, or an error for an extension we
// do not write (or a .png without a frame number pattern or --sheet).
Status format_for(const std::string &path, bool sheet, Format &format);
const char *format_name(Format format);
// Frame `index` of a PNG sequence named by `pattern` (frames%04d.png).
std::string numbered(const std::string &pattern, int index);

// True when `program` is an executable on PATH.
bool on_path(const std::string &program);

struct SinkSettings {
  int width = 0, height = 0;
  double fps = 30;
  int first_hold_ms = 400;  // animations linger on FROM and on TO
  int last_hold_ms = 900;
  int sheet_frames = 0;     // contact sheet: frames to show
  int planned_frames = 0;   // frames the transition will produce (FROM included)
  bool sparse_changes = false;  // frames change in scattered pixels (a hint for WebP)
};

// Receives every frame (R, G, B rows packed), in order, then finish().
class Sink {
 public:
  virtual ~Sink() = default;
  virtual Status add(const uint8_t *rgb) = 0;
  virtual Status finish() = 0;
  // Bytes written (after finish) and the files made.
  virtual uint64_t bytes() const = 0;
};

// Creates the sink and its temporary file(s): an unwritable output fails here,
// before any frame is rendered.
Status open_sink(Format format, const std::string &path, const SinkSettings &settings, std::unique_ptr<Sink> &out);

// A contact sheet of `rows` rows by `columns` columns of w x h tiles; tiles
// are R, G, B, placed row-major. Written atomically to `path` as PNG.
Status write_sheet_png(const std::string &path, int w, int h, int columns, const std::vector<std::vector<uint8_t>> &tiles);

}  // namespace render
