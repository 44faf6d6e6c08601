// sink_webp.cpp - animated WebP: libwebp's animation encoder for every frame
// but the last, which is added through the muxer as a whole picture.
//
// The lossy animation encoder stores only the blocks it judges changed and
// lets blocks it judges close enough keep what the canvas showed; over a
// transition those small residues pile up, and its last frame would keep
// ghost blocks of FROM. The last frame is therefore encoded alone, as a still
// of the whole canvas at the same quality, and shown without blending: it
// decodes exactly as that still would.
#include <webp/encode.h>
#include <webp/mux.h>

#include <cstring>

#include "encode.h"
#include "output_file.h"
#include "sink.h"

namespace render {

namespace {

class WebpSink final : public FrameSink {
 public:
  WebpSink(const SinkSettings &s) : s_(s), quality_(imageio::webp_quality(s.sparse_changes)) {
    // --quality is libwebp's own 0 ... 100, lossy.
    if (s.quality) quality_.lossless = false, quality_.quality = static_cast<float>(*s.quality);
  }
  ~WebpSink() override {
    if (encoder_) WebPAnimEncoderDelete(encoder_);
  }

  Status open(const std::string &path) {
    if (Status st = imageio::webp_size_fits(s_.width, s_.height); !st) return st;
    if (Status st = file_.create(path); !st) return st;
    WebPAnimEncoderOptions options;
    if (!WebPAnimEncoderOptionsInit(&options) || !WebPConfigInit(&config_))
      return Status::error("this libwebp does not match its headers");
    options.anim_params.loop_count = 0;
    config_.lossless = quality_.lossless;
    config_.quality = quality_.quality;
    config_.method = 4;
    encoder_ = WebPAnimEncoderNew(s_.width, s_.height, &options);
    if (!encoder_) return Status::error("cannot start the WebP encoder");
    return {};
  }

  Status add(const Frame &frame) override {
    if (frame.last) {
      last_.assign(frame.rgb, frame.rgb + static_cast<size_t>(s_.width) * s_.height * 3);
      last_index_ = frame.index;
      return {};
    }
    // A held frame is the one before shown longer: it is not encoded again.
    const size_t bytes = static_cast<size_t>(s_.width) * s_.height * 3;
    if (!previous_.empty() && std::memcmp(previous_.data(), frame.rgb, bytes) == 0) {
      ++frames_;
      return {};
    }
    previous_.assign(frame.rgb, frame.rgb + bytes);
    WebPPicture picture;
    if (!WebPPictureInit(&picture)) return Status::error("this libwebp does not match its headers");
    picture.use_argb = 1;
    picture.width = s_.width;
    picture.height = s_.height;
    int ok = WebPPictureImportRGB(&picture, frame.rgb, s_.width * 3);
    if (ok) ok = WebPAnimEncoderAdd(encoder_, &picture, static_cast<int>(frame_start_ms(s_, frame.index)), &config_);
    WebPPictureFree(&picture);
    if (!ok) return Status::error(std::string("WebP encoding failed: ") + WebPAnimEncoderGetError(encoder_));
    ++frames_;
    return {};
  }

  Status finish() override {
    if (last_.empty()) return Status::error("WebP: the transition gave no last frame");
    WebPData animation;
    WebPDataInit(&animation);
    const int last_start = static_cast<int>(frame_start_ms(s_, last_index_));
    if (!WebPAnimEncoderAdd(encoder_, nullptr, last_start, nullptr) || !WebPAnimEncoderAssemble(encoder_, &animation))
      return Status::error(std::string("WebP encoding failed: ") + WebPAnimEncoderGetError(encoder_));
    WebPData whole;
    Status st = append_last_frame(animation, last_start, whole);
    WebPDataClear(&animation);
    if (!st) return st;
    st = file_.write(whole.bytes, whole.size);
    bytes_ = whole.size;
    WebPDataClear(&whole);
    if (!st) return st;
    return file_.commit();
  }

  Written written() const override { return {frames_, 1, bytes_}; }

 private:
  // The animation with the last frame appended: a still of the whole canvas,
  // not blended with what came before.
  Status append_last_frame(const WebPData &animation, int last_start, WebPData &out) {
    std::vector<uint8_t> still;
    if (Status st = imageio::encode_webp(last_.data(), s_.width, s_.height, quality_, still); !st) return st;
    WebPMux *mux = WebPMuxCreate(&animation, 1);
    if (!mux) return Status::error("WebP: cannot reopen the animation");
    uint32_t flags = 0;
    WebPMuxError err = WebPMuxGetFeatures(mux, &flags);
    if (err == WEBP_MUX_OK && !(flags & ANIMATION_FLAG)) {
      // The encoder gave one frame as a plain picture: hold it as the first
      // frame of a new animation.
      WebPMuxFrameInfo first;
      err = WebPMuxGetFrame(mux, 1, &first);
      WebPMux *fresh = err == WEBP_MUX_OK ? WebPMuxNew() : nullptr;
      if (fresh) {
        first.x_offset = first.y_offset = 0;
        first.duration = last_start;
        first.id = WEBP_CHUNK_ANMF;
        first.dispose_method = WEBP_MUX_DISPOSE_NONE;
        first.blend_method = WEBP_MUX_NO_BLEND;
        WebPMuxAnimParams params = {0, 0};
        err = WebPMuxSetCanvasSize(fresh, s_.width, s_.height);
        if (err == WEBP_MUX_OK) err = WebPMuxSetAnimationParams(fresh, &params);
        if (err == WEBP_MUX_OK) err = WebPMuxPushFrame(fresh, &first, 1);
      }
      WebPDataClear(&first.bitstream);
      WebPMuxDelete(mux);
      mux = fresh;
      if (!mux) return Status::error("WebP: cannot make the animation");
    }
    WebPMuxFrameInfo frame;
    frame.bitstream = {still.data(), still.size()};
    frame.x_offset = frame.y_offset = 0;
    frame.duration = static_cast<int>(frame_start_ms(s_, last_index_ + 1) - last_start);
    frame.id = WEBP_CHUNK_ANMF;
    frame.dispose_method = WEBP_MUX_DISPOSE_NONE;
    frame.blend_method = WEBP_MUX_NO_BLEND;
    if (err == WEBP_MUX_OK) err = WebPMuxPushFrame(mux, &frame, 1);
    WebPDataInit(&out);
    if (err == WEBP_MUX_OK) err = WebPMuxAssemble(mux, &out);
    WebPMuxDelete(mux);
    if (err != WEBP_MUX_OK) return Status::error("WebP: cannot add the last frame (mux error " + std::to_string(err) + ")");
    ++frames_;
    return {};
  }

  SinkSettings s_;
  imageio::WebpQuality quality_;
  OutputFile file_;
  WebPConfig config_{};
  WebPAnimEncoder *encoder_ = nullptr;
  std::vector<uint8_t> last_, previous_;
  int last_index_ = 0;
  int frames_ = 0;
  uint64_t bytes_ = 0;
};

}  // namespace

Status open_webp_sink(const std::string &path, const SinkSettings &s, std::unique_ptr<FrameSink> &out,
                      std::vector<std::string> &) {
  auto sink = std::make_unique<WebpSink>(s);
  if (Status st = sink->open(path); !st) return st;
  out = std::move(sink);
  return {};
}

}  // namespace render
