// element.h - qeltransition: a GstVideoAggregator that draws the library's
// transitions from sink_0 (FROM) to sink_1 (TO), straight into the output
// buffer in the formats the library draws natively.
#pragma once

#include <gst/video/gstvideoaggregator.h>

G_BEGIN_DECLS

#define QEL_TYPE_TRANSITION (qel_transition_get_type())
G_DECLARE_FINAL_TYPE(QelTransition, qel_transition, QEL, TRANSITION, GstVideoAggregator)

G_END_DECLS

#include "plan.h"

namespace qel_gst {
// The element's fit and background, for its pads (any thread).
Placement placement_of(QelTransition *element);
}  // namespace qel_gst
