// pad.cpp - a converting pad whose conversion ends at the output's size,
// with the picture laid in by the element's fit.
//
// The base class converts through one GstVideoConverter per pad, made from
// the pad's converter-config. Before each frame the pad works out the
// converter options that place its input in the output (which part of the
// input shows, where and how large it lands, the colour around it) and sets
// converter-config when they changed; the base class then makes its
// converter again before it converts that frame. This runs in the
// aggregator's frame preparation, where neither the pad's nor the element's
// object lock is held (setting the property takes the first, its
// notification both in turn), and on the streaming thread that also sets the
// sizes, so the options always belong to the sizes that frame is converted
// at.
//
// A converted frame is kept for the next: while the input's buffers hold the
// same memory (a still picture through imagefreeze, a slower stream) and
// the input's format, the output's and the options stay the same, the
// frame converted last time is the frame (for a 1280 x 720 I420 still laid
// into 1920 x 1080 BGRx the conversion took about 6 ms a frame, twelve
// times a wipe's frame at t).
#include "pad.h"

#include <algorithm>
#include <cmath>

#include "element.h"
#include "overlay.h"
#include "qel/fit.h"

struct _QelTransitionPad {
  GstVideoAggregatorConvertPad parent;
  // The last conversion, on the streaming thread: the input buffer it came
  // from and its result (both held: the bytes stay as they are), the
  // result's layout, and the input's and output's info it was made for.
  GstBuffer *source;
  GstBuffer *converted;
  GstVideoInfo converted_info, source_info, output_info;
};

G_DEFINE_TYPE(QelTransitionPad, qel_transition_pad, GST_TYPE_VIDEO_AGGREGATOR_CONVERT_PAD)

namespace {

// The options this pad owns in converter-config; any others a user sets
// (resampler, dithering, threads) are kept.
const char *const kPlacementOptions[] = {
    GST_VIDEO_CONVERTER_OPT_SRC_X,       GST_VIDEO_CONVERTER_OPT_SRC_Y,       GST_VIDEO_CONVERTER_OPT_SRC_WIDTH,
    GST_VIDEO_CONVERTER_OPT_SRC_HEIGHT,  GST_VIDEO_CONVERTER_OPT_DEST_X,      GST_VIDEO_CONVERTER_OPT_DEST_Y,
    GST_VIDEO_CONVERTER_OPT_DEST_WIDTH,  GST_VIDEO_CONVERTER_OPT_DEST_HEIGHT, GST_VIDEO_CONVERTER_OPT_FILL_BORDER,
    GST_VIDEO_CONVERTER_OPT_BORDER_ARGB,
};

// The converter-config that lays a w x h input into a fw x fh frame by
// `place`, on top of the user's options in `set` (null: none): null where
// nothing is left to say, so that an input of the output's size and format
// is not converted at all. Stretching is the converter's own scaling.
GstStructure *placed_config(const GstStructure *set, qel_gst::Placement place, int w, int h, int fw, int fh) {
  GstStructure *config = set ? gst_structure_copy(set) : nullptr;
  if (config)
    for (const char *option : kPlacementOptions) gst_structure_remove_field(config, option);
  if ((w != fw || h != fh) && place.fit != qel::Fit::stretch) {
    const qel::FitGeometry g = qel::fit_geometry(place.fit, w, h, fw, fh);
    // The part of the input that shows: the crop of the scaled picture,
    // taken back to the input's pixels.
    const int src_w = std::clamp(static_cast<int>(std::lround(double(g.visible_w) * w / g.scaled_w)), 1, w);
    const int src_h = std::clamp(static_cast<int>(std::lround(double(g.visible_h) * h / g.scaled_h)), 1, h);
    const int src_x = std::clamp(static_cast<int>(std::lround(double(g.crop_x) * w / g.scaled_w)), 0, w - src_w);
    const int src_y = std::clamp(static_cast<int>(std::lround(double(g.crop_y) * h / g.scaled_h)), 0, h - src_h);
    if (!config) config = gst_structure_new_empty("GstVideoConverter");
    gst_structure_set(config, GST_VIDEO_CONVERTER_OPT_SRC_X, G_TYPE_INT, src_x, GST_VIDEO_CONVERTER_OPT_SRC_Y,
                      G_TYPE_INT, src_y, GST_VIDEO_CONVERTER_OPT_SRC_WIDTH, G_TYPE_INT, src_w,
                      GST_VIDEO_CONVERTER_OPT_SRC_HEIGHT, G_TYPE_INT, src_h, GST_VIDEO_CONVERTER_OPT_DEST_X, G_TYPE_INT,
                      g.place_x, GST_VIDEO_CONVERTER_OPT_DEST_Y, G_TYPE_INT, g.place_y,
                      GST_VIDEO_CONVERTER_OPT_DEST_WIDTH, G_TYPE_INT, g.visible_w, GST_VIDEO_CONVERTER_OPT_DEST_HEIGHT,
                      G_TYPE_INT, g.visible_h, GST_VIDEO_CONVERTER_OPT_FILL_BORDER, G_TYPE_BOOLEAN, TRUE,
                      GST_VIDEO_CONVERTER_OPT_BORDER_ARGB, G_TYPE_UINT, 0xFF000000u | (place.background & 0xFFFFFF),
                      nullptr);
  }
  if (config && gst_structure_n_fields(config) == 0) {
    gst_structure_free(config);
    config = nullptr;
  }
  return config;
}

// Sets converter-config for this frame's sizes and the element's fit, when
// it differs from what the pad holds; true when it set it.
bool place(GstVideoAggregatorPad *pad, GstVideoAggregator *agg) {
  const int w = GST_VIDEO_INFO_WIDTH(&pad->info), h = GST_VIDEO_INFO_HEIGHT(&pad->info);
  const int fw = GST_VIDEO_INFO_WIDTH(&agg->info), fh = GST_VIDEO_INFO_HEIGHT(&agg->info);
  if (!pad->info.finfo || !agg->info.finfo || w <= 0 || h <= 0 || fw <= 0 || fh <= 0) return false;
  GstStructure *held = nullptr;
  g_object_get(pad, "converter-config", &held, nullptr);
  GstStructure *wanted = placed_config(held, qel_gst::placement_of(QEL_TRANSITION(agg)), w, h, fw, fh);
  const bool same = held && wanted ? gst_structure_is_equal(held, wanted) : held == wanted;
  if (!same) g_object_set(pad, "converter-config", wanted, nullptr);
  if (held) gst_structure_free(held);
  if (wanted) gst_structure_free(wanted);
  return !same;
}

void forget_conversion(QelTransitionPad *self) {
  if (self->source) gst_buffer_unref(self->source);
  if (self->converted) gst_buffer_unref(self->converted);
  self->source = self->converted = nullptr;
}

gboolean prepare_frame(GstVideoAggregatorPad *pad, GstVideoAggregator *agg, GstBuffer *buffer, GstVideoFrame *frame) {
  auto *self = QEL_TRANSITION_PAD(pad);
  if (place(pad, agg)) forget_conversion(self);
  if (self->converted && qel_gst::same_memory(buffer, self->source) &&
      gst_video_info_is_equal(&pad->info, &self->source_info) && gst_video_info_is_equal(&agg->info, &self->output_info) &&
      gst_video_frame_map(frame, &self->converted_info, self->converted, GST_MAP_READ))
    return TRUE;  // unmapped by the base class's clean_frame, which has no buffer of its own to drop
  forget_conversion(self);
  if (!GST_VIDEO_AGGREGATOR_PAD_CLASS(qel_transition_pad_parent_class)->prepare_frame(pad, agg, buffer, frame))
    return FALSE;
  if (frame->buffer && frame->buffer != buffer) {  // converted: kept for the next frame
    self->source = gst_buffer_ref(buffer);
    self->converted = gst_buffer_ref(frame->buffer);
    self->converted_info = frame->info;
    self->source_info = pad->info;
    self->output_info = agg->info;
  }
  return TRUE;
}

void finalize(GObject *object) {
  forget_conversion(QEL_TRANSITION_PAD(object));
  G_OBJECT_CLASS(qel_transition_pad_parent_class)->finalize(object);
}

// Where the base class prepares in two steps (a converter that runs in
// parallel), the first step is where the options are set.
void prepare_frame_start(GstVideoAggregatorPad *pad, GstVideoAggregator *agg, GstBuffer *buffer,
                         GstVideoFrame *frame) {
  place(pad, agg);
  GST_VIDEO_AGGREGATOR_PAD_CLASS(qel_transition_pad_parent_class)->prepare_frame_start(pad, agg, buffer, frame);
}

// The base class fills in the output's format (or the input's own info when
// the formats agree) at the input's size; the size becomes the output's, so
// that the converter scales and places where the sizes differ and nothing
// runs where format and size already agree.
void create_conversion_info(GstVideoAggregatorConvertPad *pad, GstVideoAggregator *agg, GstVideoInfo *info) {
  GST_VIDEO_AGGREGATOR_CONVERT_PAD_CLASS(qel_transition_pad_parent_class)->create_conversion_info(pad, agg, info);
  if (!info->finfo || GST_VIDEO_INFO_FORMAT(info) == GST_VIDEO_FORMAT_UNKNOWN || !agg->info.finfo) return;
  const int width = GST_VIDEO_INFO_WIDTH(&agg->info), height = GST_VIDEO_INFO_HEIGHT(&agg->info);
  if (width <= 0 || height <= 0) return;
  if (GST_VIDEO_INFO_WIDTH(info) == width && GST_VIDEO_INFO_HEIGHT(info) == height) return;
  GstVideoInfo sized;
  gst_video_info_set_interlaced_format(&sized, GST_VIDEO_INFO_FORMAT(info), info->interlace_mode, width, height);
  sized.chroma_site = info->chroma_site;
  sized.colorimetry = info->colorimetry;
  sized.par_n = info->par_n, sized.par_d = info->par_d;
  sized.fps_n = info->fps_n, sized.fps_d = info->fps_d;
  sized.flags = info->flags;
  *info = sized;
}

}  // namespace

void qel_transition_pad_forget(QelTransitionPad *pad) { forget_conversion(pad); }

static void qel_transition_pad_class_init(QelTransitionPadClass *klass) {
  G_OBJECT_CLASS(klass)->finalize = finalize;
  GST_VIDEO_AGGREGATOR_CONVERT_PAD_CLASS(klass)->create_conversion_info = create_conversion_info;
  GstVideoAggregatorPadClass *pad = GST_VIDEO_AGGREGATOR_PAD_CLASS(klass);
  if (pad->prepare_frame) pad->prepare_frame = prepare_frame;
  if (pad->prepare_frame_start) pad->prepare_frame_start = prepare_frame_start;
}

static void qel_transition_pad_init(QelTransitionPad *self) { self->source = self->converted = nullptr; }
