// sink_y4m.cpp - YUV4MPEG2 raw video, for piping into other tools: a header
// line, then each frame as "FRAME" and its limited-range 4:2:0 planes. The
// header has no field for the matrix, and its readers take BT.601: the
// frames are written in it, so that they decode back to their colours. The
// frame rate is written as a fraction (30000:1001 for 29.97).
#include <cmath>
#include <cstdio>

#include "frame_rate.h"
#include "output_file.h"
#include "sink.h"
#include "yuv709.h"

namespace render {

namespace {

class Y4mSink final : public FrameSink {
 public:
  explicit Y4mSink(const SinkSettings &s) : s_(s) {}

  Status open(const std::string &path) {
    if (Status st = file_.create(path); !st) return st;
    long long num, den;
    show::frame_rate_fraction(s_.fps, num, den);
    // A part says which frames it holds in a comment field, spaces written
    // as underscores (the header's fields are split at spaces).
    std::string tag = s_.part_tag;
    for (char &c : tag) c = c == ' ' ? '_' : c;
    char header[200];
    const int n = std::snprintf(header, sizeof header, "YUV4MPEG2 W%d H%d F%lld:%lld Ip A1:1 C420jpeg XCOLORRANGE=LIMITED%s%s\n",
                                s_.width, s_.height, num, den, tag.empty() ? "" : " X", tag.c_str());
    return write(header, static_cast<size_t>(n));
  }

  Status add(const Frame &frame) override {
    rgb_to_yuv420(frame.rgb, s_.width, s_.height, YuvMatrix::bt601, planes_);
    if (Status st = write("FRAME\n", 6); !st) return st;
    if (Status st = write(planes_.data(), planes_.size()); !st) return st;
    ++frames_;
    return {};
  }

  Status finish() override { return file_.commit(); }
  Written written() const override { return {frames_, 1, bytes_}; }

 private:
  Status write(const void *data, size_t n) {
    bytes_ += n;
    return file_.write(static_cast<const uint8_t *>(data), n);
  }

  SinkSettings s_;
  OutputFile file_;
  std::vector<uint8_t> planes_;
  int frames_ = 0;
  uint64_t bytes_ = 0;
};

}  // namespace

Status open_y4m_sink(const std::string &path, const SinkSettings &s, std::unique_ptr<FrameSink> &out,
                     std::vector<std::string> &) {
  auto sink = std::make_unique<Y4mSink>(s);
  if (Status st = sink->open(path); !st) return st;
  out = std::move(sink);
  return {};
}

}  // namespace render
