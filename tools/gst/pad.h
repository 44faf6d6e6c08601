// pad.h - qeltransition's sink pads: GStreamer's converting pads, which bring
// any raw format into the output's, made to bring any size to the output's
// too, the picture laid in by the element's fit (contain on its background,
// cover or stretch), the rule every front end of the library uses.
#pragma once

#include <gst/video/gstvideoaggregator.h>

G_BEGIN_DECLS

#define QEL_TYPE_TRANSITION_PAD (qel_transition_pad_get_type())
G_DECLARE_FINAL_TYPE(QelTransitionPad, qel_transition_pad, QEL, TRANSITION_PAD, GstVideoAggregatorConvertPad)

// Lets go of the last converted frame and the input it came from (the
// element stops).
void qel_transition_pad_forget(QelTransitionPad *pad);

G_END_DECLS
