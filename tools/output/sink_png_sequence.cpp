// sink_png_sequence.cpp - one PNG per frame, numbered from 0.
//
// Frames are encoded on as many threads as the render loop gives, each into
// its own temporary file; only when every frame is written do they take
// their names, so a failed run leaves none of them. Files of an earlier,
// longer sequence with the same pattern are not this run's to delete: the
// sink names them in a warning.
#include <sys/stat.h>

#include <atomic>
#include <mutex>

#include "encode.h"
#include "output_file.h"
#include "sink.h"

namespace render {

namespace {

bool exists(const std::string &path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

std::string base_name(const std::string &path) { return path.substr(path.rfind('/') + 1); }

class PngSequenceSink final : public FrameSink {
 public:
  PngSequenceSink(const SinkSettings &s, std::string pattern) : s_(s), pattern_(std::move(pattern)) {}

  Status open() {
    files_.resize(static_cast<size_t>(std::max(1, s_.planned_frames)));
    // Frame 0's file now proves the folder writable before any rendering.
    return start_file(0);
  }

  bool any_order() const override { return true; }

  Status add(const Frame &frame) override {
    std::vector<uint8_t> png;
    if (Status st = imageio::encode_png(frame.rgb, s_.width, s_.height, png); !st) return st;
    OutputFile *file = nullptr;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (frame.index >= static_cast<int>(files_.size())) files_.resize(static_cast<size_t>(frame.index) + 1);
      if (!files_[static_cast<size_t>(frame.index)])
        if (Status st = start_file(frame.index); !st) return st;
      file = files_[static_cast<size_t>(frame.index)].get();
      frames_ = std::max(frames_, frame.index + 1);
    }
    if (Status st = file->write(png.data(), png.size()); !st) return st;
    if (Status st = file->close(); !st) return st;
    bytes_ += png.size();
    return {};
  }

  Status finish() override {
    for (int i = 0; i < frames_; ++i) {
      Status st = files_[static_cast<size_t>(i)] ? files_[static_cast<size_t>(i)]->commit()
                                                  : Status::error("frame " + std::to_string(i) + " was never written");
      if (!st) {
        // Nothing of a failed sequence stays: take back the frames already named.
        for (int j = 0; j < i; ++j) files_[static_cast<size_t>(j)]->uncommit();
        return st;
      }
    }
    note_older_frames();
    return {};
  }

  Written written() const override { return {frames_, frames_, bytes_.load()}; }
  std::vector<std::string> warnings() const override { return warnings_; }

 private:
  // Called with mutex_ held, or before any frame.
  Status start_file(int index) {
    auto file = std::make_unique<OutputFile>();
    if (Status st = file->create(numbered(pattern_, index)); !st) return st;
    files_[static_cast<size_t>(index)] = std::move(file);
    return {};
  }

  void note_older_frames() {
    int end = frames_;
    while (end < frames_ + 1000000 && exists(numbered(pattern_, end))) ++end;
    if (end == frames_) return;
    const int older = end - frames_;
    std::string text = std::to_string(older);
    text += older == 1 ? " older frame" : " older frames";
    text += " of an earlier sequence remain after this one's end: ";
    text += base_name(numbered(pattern_, frames_));
    if (older > 1) {
      text += " ... ";
      text += base_name(numbered(pattern_, end - 1));
    }
    text += older > 1 ? " (frames " : " (frame ";
    text += std::to_string(frames_);
    if (older > 1) {
      text += "-";
      text += std::to_string(end - 1);
    }
    text += "; not written by this run, left in place)";
    warnings_.push_back(text);
  }

  SinkSettings s_;
  std::string pattern_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<OutputFile>> files_;
  int frames_ = 0;
  std::atomic<uint64_t> bytes_{0};
  std::vector<std::string> warnings_;
};

}  // namespace

Status open_png_sequence_sink(const std::string &pattern, const SinkSettings &s, std::unique_ptr<FrameSink> &out,
                              std::vector<std::string> &) {
  auto sink = std::make_unique<PngSequenceSink>(s, pattern);
  if (Status st = sink->open(); !st) return st;
  out = std::move(sink);
  return {};
}

}  // namespace render
