// pad.cpp - a converting pad whose conversion ends at the output's size.
#include "pad.h"

struct _QelTransitionPad {
  GstVideoAggregatorConvertPad parent;
};

G_DEFINE_TYPE(QelTransitionPad, qel_transition_pad, GST_TYPE_VIDEO_AGGREGATOR_CONVERT_PAD)

namespace {

// The base class fills in the output's format (or the input's own info when
// the formats agree) at the input's size; the size becomes the output's, so
// that the converter scales where the sizes differ and nothing runs where
// format and size already agree.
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

static void qel_transition_pad_class_init(QelTransitionPadClass *klass) {
  GST_VIDEO_AGGREGATOR_CONVERT_PAD_CLASS(klass)->create_conversion_info = create_conversion_info;
}

static void qel_transition_pad_init(QelTransitionPad *) {}
