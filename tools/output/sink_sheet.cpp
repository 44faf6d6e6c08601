// sink_sheet.cpp - one PNG contact sheet of evenly spaced frames.
//
// The sheet is kept at most kMaxSheetWidth pixels wide: larger frames are
// scaled down to tiles (with a note), so that 8 frames of 1080p make a
// sheet a viewer opens, not a 23 MB poster. Frames arrive in any order from
// several threads; each chosen one is scaled on the thread that brings it.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "encode.h"
#include "output_file.h"
#include "resample.h"
#include "sink.h"

namespace render {

namespace {

constexpr int kGap = 4;
constexpr uint8_t kSheetBackground = 0x18;
constexpr int kMaxSheetWidth = 4096;

int sheet_columns(int n) { return std::max(1, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))))); }

class SheetSink final : public FrameSink {
 public:
  SheetSink(const SinkSettings &s, std::string path) : s_(s), path_(std::move(path)) {
    const int total = std::max(1, s_.planned_frames);
    const int n = std::clamp(s_.sheet_frames, 1, total);
    for (int j = 0; j < n; ++j)
      wanted_.push_back(n == 1 ? total - 1 : static_cast<int>(std::lround(j * (total - 1.0) / (n - 1))));
    tiles_.resize(wanted_.size());
    columns_ = sheet_columns(n);
    tile_w_ = s_.width, tile_h_ = s_.height;
    const int widest_tile = (kMaxSheetWidth - (columns_ + 1) * kGap) / columns_;
    if (tile_w_ > widest_tile) {
      tile_w_ = std::max(1, widest_tile);
      tile_h_ = std::max(1, static_cast<int>(std::lround(static_cast<double>(s_.height) * tile_w_ / s_.width)));
    }
  }

  Status open(std::vector<std::string> &notes) {
    if (tile_w_ != s_.width)
      notes.push_back("contact sheet: frames scaled to " + std::to_string(tile_w_) + "x" + std::to_string(tile_h_) +
                      " so that the sheet is at most " + std::to_string(kMaxSheetWidth) + " pixels wide");
    return file_.create(path_);
  }

  bool any_order() const override { return true; }

  Status add(const Frame &frame) override {
    const bool wanted = std::find(wanted_.begin(), wanted_.end(), frame.index) != wanted_.end();
    // A transition that ends before its planned frames fills the rest of the
    // sheet with its last frame.
    const bool fills_rest = frame.last && frame.index < wanted_.back();
    if (!wanted && !fills_rest) return {};
    std::vector<uint8_t> tile = make_tile(frame.rgb);
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t j = 0; j < wanted_.size(); ++j)
      if (wanted_[j] == frame.index || (fills_rest && wanted_[j] > frame.index)) tiles_[j] = tile;
    return {};
  }

  Status finish() override {
    for (auto &t : tiles_)
      if (t.empty()) return Status::error("contact sheet: a chosen frame never came");
    std::vector<uint8_t> png;
    if (Status st = compose(png); !st) return st;
    if (Status st = file_.write(png.data(), png.size()); !st) return st;
    bytes_ = png.size();
    return file_.commit();
  }

  Written written() const override { return {static_cast<int>(tiles_.size()), 1, bytes_}; }

  // The sheet, as PNG bytes, of `tiles` tw x th, `columns` wide.
  static Status compose(int tw, int th, int columns, const std::vector<std::vector<uint8_t>> &tiles,
                        std::vector<uint8_t> &png) {
    const int rows = (static_cast<int>(tiles.size()) + columns - 1) / columns;
    const int sw = columns * tw + (columns + 1) * kGap, sh = rows * th + (rows + 1) * kGap;
    std::vector<uint8_t> sheet(static_cast<size_t>(sw) * sh * 3, kSheetBackground);
    for (size_t t = 0; t < tiles.size(); ++t) {
      const int ox = kGap + static_cast<int>(t % columns) * (tw + kGap);
      const int oy = kGap + static_cast<int>(t / columns) * (th + kGap);
      for (int y = 0; y < th; ++y)
        std::memcpy(&sheet[(static_cast<size_t>(oy + y) * sw + ox) * 3], &tiles[t][static_cast<size_t>(y) * tw * 3],
                    static_cast<size_t>(tw) * 3);
    }
    return imageio::encode_png(sheet.data(), sw, sh, png);
  }

 private:
  Status compose(std::vector<uint8_t> &png) const { return compose(tile_w_, tile_h_, columns_, tiles_, png); }

  std::vector<uint8_t> make_tile(const uint8_t *rgb) const {
    const size_t size = static_cast<size_t>(tile_w_) * tile_h_ * 3;
    std::vector<uint8_t> tile(size);
    if (tile_w_ == s_.width && tile_h_ == s_.height) std::memcpy(tile.data(), rgb, size);
    else imageio::resample(rgb, s_.width, s_.height, 3, tile.data(), tile_w_, tile_h_);
    return tile;
  }

  SinkSettings s_;
  std::string path_;
  OutputFile file_;
  std::vector<int> wanted_;
  std::mutex mutex_;
  std::vector<std::vector<uint8_t>> tiles_;
  int columns_ = 1, tile_w_ = 0, tile_h_ = 0;
  uint64_t bytes_ = 0;
};

}  // namespace

Status open_sheet_sink(const std::string &path, const SinkSettings &s, std::unique_ptr<FrameSink> &out,
                       std::vector<std::string> &notes) {
  auto sink = std::make_unique<SheetSink>(s, path);
  if (Status st = sink->open(notes); !st) return st;
  out = std::move(sink);
  return {};
}

Status write_sheet(const std::string &path, int w, int h, int columns, const std::vector<std::vector<uint8_t>> &tiles,
                   uint64_t *bytes) {
  std::vector<uint8_t> png;
  if (Status st = SheetSink::compose(w, h, columns, tiles, png); !st) return st;
  if (bytes) *bytes = png.size();
  return write_whole_file(path, png.data(), png.size());
}

}  // namespace render
