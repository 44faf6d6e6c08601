// element.cpp - qeltransition: pads, negotiation and frames.
//
// Each output frame: the position from the stream time of its timestamp
// (duration and offset) or from progress; the plan for the current
// properties, size and format (made again only when one of them changed);
// then the host library's frame at that position, from the two pads' frames
// into the output buffer. A pad without a frame (not started yet, or ended)
// gives way to the other pad's frame.
#include "element.h"

#include <memory>
#include <string>
#include <vector>

#include "allocation.h"
#include "effect_context.h"
#include "layouts.h"
#include "overlay.h"
#include "pad.h"
#include "plan.h"
#include "properties.h"
#include "qel/linked_module.h"

GST_DEBUG_CATEGORY_STATIC(qel_transition_debug);
#define GST_CAT_DEFAULT qel_transition_debug

namespace {

using qel_gst::Properties;

// The effects linked into the plugin, as a Module; made once, never freed
// (elements of this plugin may run until the process ends).
const qel::Module &module() { return qel::linked_module().module; }

// What an element keeps beside its GObject: the properties and, on the
// streaming thread only, the plan, MaskFade's TO made ready for the key,
// and where within a cache line FROM's last frame started, for the next
// output buffer (allocation.h).
struct State {
  qel_gst::PropertyStore properties;
  std::unique_ptr<qel_gst::Plan> plan;
  qel_gst::KeyedOverlay overlay;
  gsize from_offset = 0;
};

}  // namespace

struct _QelTransition {
  GstVideoAggregator parent;
  State *state;
};

namespace {
void child_proxy_init(gpointer iface, gpointer);
}

qel_gst::Placement qel_gst::placement_of(QelTransition *element) { return element->state->properties.placement(); }

// The pads as the element's children, so that gst-launch-1.0 can set their
// properties (qeltransition name=mix sink_0::repeat-after-eos=true).
G_DEFINE_TYPE_WITH_CODE(QelTransition, qel_transition, GST_TYPE_VIDEO_AGGREGATOR,
                        G_IMPLEMENT_INTERFACE(GST_TYPE_CHILD_PROXY, child_proxy_init))

namespace {

State &state_of(gpointer object) { return *QEL_TRANSITION(object)->state; }

GObject *child_by_index(GstChildProxy *proxy, guint index) {
  GST_OBJECT_LOCK(proxy);
  auto *pad = static_cast<GObject *>(g_list_nth_data(GST_ELEMENT(proxy)->sinkpads, index));
  if (pad) g_object_ref(pad);
  GST_OBJECT_UNLOCK(proxy);
  return pad;
}

GObject *child_by_name(GstChildProxy *proxy, const gchar *name) {
  return G_OBJECT(gst_element_get_static_pad(GST_ELEMENT(proxy), name));  // a new reference, or null
}

guint children_count(GstChildProxy *proxy) {
  GST_OBJECT_LOCK(proxy);
  const guint count = GST_ELEMENT(proxy)->numsinkpads;
  GST_OBJECT_UNLOCK(proxy);
  return count;
}

void child_proxy_init(gpointer iface, gpointer) {
  auto *proxy = static_cast<GstChildProxyInterface *>(iface);
  proxy->get_child_by_index = child_by_index;
  proxy->get_child_by_name = child_by_name;
  proxy->get_children_count = children_count;
}

// The two sink pads exist from the start (see qel_transition_init): a
// request for any other pad is refused.
GstPad *request_new_pad(GstElement *element, GstPadTemplate *templ, const gchar *name, const GstCaps *caps) {
  const bool ours = name && (g_str_equal(name, "sink_0") || g_str_equal(name, "sink_1"));
  GstPad *existing = ours ? gst_element_get_static_pad(element, name) : nullptr;
  if (existing) gst_object_unref(existing);
  if (!ours || existing) {
    GST_ELEMENT_WARNING(element, CORE, PAD, ("qeltransition has two sink pads, sink_0 (FROM) and sink_1 (TO)"),
                        ("refused a request for a pad named %s", name ? name : "(any)"));
    return nullptr;
  }
  return GST_ELEMENT_CLASS(qel_transition_parent_class)->request_new_pad(element, templ, name, caps);
}

// The output takes FROM's size (else TO's) and the higher frame rate.
GstCaps *fixate_src_caps(GstAggregator *agg, GstCaps *caps) {
  caps = gst_caps_make_writable(caps);
  GstStructure *s = gst_caps_get_structure(caps, 0);
  int width = -1, height = -1, fps_n = 0, fps_d = 1;
  double best_fps = 0;
  GST_OBJECT_LOCK(agg);
  for (int pass = 0; pass < 2 && width < 0; ++pass)
    for (GList *l = GST_ELEMENT(agg)->sinkpads; l; l = l->next) {
      auto *pad = GST_VIDEO_AGGREGATOR_PAD(l->data);
      const bool from = g_str_equal(GST_OBJECT_NAME(pad), "sink_0");
      if ((pass == 0) != from || GST_VIDEO_INFO_WIDTH(&pad->info) <= 0) continue;
      width = GST_VIDEO_INFO_WIDTH(&pad->info), height = GST_VIDEO_INFO_HEIGHT(&pad->info);
    }
  for (GList *l = GST_ELEMENT(agg)->sinkpads; l; l = l->next) {
    auto *pad = GST_VIDEO_AGGREGATOR_PAD(l->data);
    double fps = 0;
    if (GST_VIDEO_INFO_FPS_D(&pad->info) > 0)
      gst_util_fraction_to_double(GST_VIDEO_INFO_FPS_N(&pad->info), GST_VIDEO_INFO_FPS_D(&pad->info), &fps);
    if (fps > best_fps) best_fps = fps, fps_n = GST_VIDEO_INFO_FPS_N(&pad->info), fps_d = GST_VIDEO_INFO_FPS_D(&pad->info);
  }
  GST_OBJECT_UNLOCK(agg);
  if (best_fps <= 0) fps_n = 25, fps_d = 1;
  if (width > 0) {
    gst_structure_fixate_field_nearest_int(s, "width", width);
    gst_structure_fixate_field_nearest_int(s, "height", height);
  }
  gst_structure_fixate_field_nearest_fraction(s, "framerate", fps_n, fps_d);
  if (gst_structure_has_field(s, "pixel-aspect-ratio"))
    gst_structure_fixate_field_nearest_fraction(s, "pixel-aspect-ratio", 1, 1);
  return gst_caps_fixate(caps);
}

// The plan for these properties and the output's caps, made again only when
// either changed. False (with an error posted) when the properties cannot
// be used.
bool ensure_plan(QelTransition *self, const Properties &p, const std::shared_ptr<const qel_gst::MaskFile> &mask_file) {
  State &s = *self->state;
  const GstVideoInfo &info = GST_VIDEO_AGGREGATOR(self)->info;
  const GstVideoFormat format = GST_VIDEO_INFO_FORMAT(&info);
  const int width = GST_VIDEO_INFO_WIDTH(&info), height = GST_VIDEO_INFO_HEIGHT(&info);
  if (s.plan && s.plan->format == format && s.plan->width == width && s.plan->height == height &&
      qel_gst::same_plan(s.plan->properties, p) && (!s.plan->mask_fade || s.plan->mask_file == mask_file))
    return true;
  s.plan.reset();
  if (qel::Status st = qel_gst::make_plan(module(), p, mask_file, format, width, height, s.plan); !st) {
    GST_ELEMENT_ERROR(self, LIBRARY, SETTINGS, ("%s", st.message().c_str()), ("effect %s", qel_gst::effect_name(p.effect)));
    return false;
  }
  GST_DEBUG_OBJECT(self, "planned %s at %dx%d in %s", qel_gst::effect_name(p.effect), width, height,
                   gst_video_format_to_string(format));
  return true;
}

GstFlowReturn aggregate_frames(GstVideoAggregator *vagg, GstBuffer *outbuf) {
  auto *self = QEL_TRANSITION(vagg);
  State &s = *self->state;
  const GstSegment &segment = GST_AGGREGATOR_PAD(GST_AGGREGATOR_SRC_PAD(vagg))->segment;
  const GstClockTime stream_time = gst_segment_to_stream_time(&segment, GST_FORMAT_TIME, GST_BUFFER_PTS(outbuf));
  if (GST_CLOCK_TIME_IS_VALID(stream_time)) gst_object_sync_values(GST_OBJECT(vagg), stream_time);
  std::shared_ptr<const qel_gst::MaskFile> mask_file;
  const Properties p = s.properties.snapshot(mask_file);
  if (!ensure_plan(self, p, mask_file)) return GST_FLOW_ERROR;
  const qel_gst::Plan &plan = *s.plan;

  GstVideoFrame out;
  if (!gst_video_frame_map(&out, &vagg->info, outbuf, GST_MAP_WRITE)) return GST_FLOW_ERROR;
  GstFlowReturn result = GST_FLOW_OK;
  // The prepared frames stay valid while the object lock keeps the pads.
  GST_OBJECT_LOCK(vagg);
  GstVideoFrame *from = nullptr, *to = nullptr;
  for (GList *l = GST_ELEMENT(vagg)->sinkpads; l; l = l->next) {
    GstVideoFrame *frame = gst_video_aggregator_pad_get_prepared_frame(GST_VIDEO_AGGREGATOR_PAD(l->data));
    // The pads convert to the output's format and size; a frame that is not
    // (caps changing under it) is passed over rather than read past its end.
    if (frame && (GST_VIDEO_FRAME_FORMAT(frame) != plan.format || GST_VIDEO_FRAME_WIDTH(frame) != plan.width ||
                  GST_VIDEO_FRAME_HEIGHT(frame) != plan.height))
      frame = nullptr;
    (g_str_equal(GST_OBJECT_NAME(l->data), "sink_0") ? from : to) = frame;
  }
  std::string failure;
  if (from && to) {
    auto view = [](const GstVideoFrame *f) {
      return qel_gst::Picture{static_cast<const uint8_t *>(GST_VIDEO_FRAME_PLANE_DATA(f, 0)),
                              GST_VIDEO_FRAME_PLANE_STRIDE(f, 0)};
    };
    const qel_gst::Picture a = view(from);
    qel_gst::Picture b = view(to);
    if (plan.mask_fade) b = s.overlay.ready(plan, to->buffer, b);
    const qel::OutputView target{static_cast<uint8_t *>(GST_VIDEO_FRAME_PLANE_DATA(&out, 0)),
                                 GST_VIDEO_FRAME_PLANE_STRIDE(&out, 0)};
    s.from_offset = qel_gst::line_offset(a.bits);
    const qel::Status st = plan.transition.frame_at(qel_gst::position_at(p, stream_time), {a.bits, a.pitch},
                                                    {b.bits, b.pitch}, target);
    if (!st) failure = st.message();
  } else if (from || to) {
    gst_video_frame_copy(&out, from ? from : to);
  } else {
    for (int y = 0; y < GST_VIDEO_FRAME_HEIGHT(&out); ++y)  // nothing yet on either pad: black
      memset(static_cast<uint8_t *>(GST_VIDEO_FRAME_PLANE_DATA(&out, 0)) + y * GST_VIDEO_FRAME_PLANE_STRIDE(&out, 0), 0,
             static_cast<size_t>(GST_VIDEO_FRAME_PLANE_STRIDE(&out, 0)));
  }
  GST_OBJECT_UNLOCK(vagg);
  gst_video_frame_unmap(&out);
  if (!failure.empty()) {
    GST_ELEMENT_ERROR(self, LIBRARY, FAILED, ("%s", failure.c_str()), (nullptr));
    result = GST_FLOW_ERROR;
  }
  return result;
}

// Whether an element of the pipeline `self` is in could still add a source
// pad (a decodebin, a demuxer), and so link an unlinked sink pad later.
bool pads_may_come(GstElement *self) {
  GstObject *top = GST_OBJECT(self);
  while (GstObject *parent = gst_object_get_parent(top)) {
    if (top != GST_OBJECT(self)) gst_object_unref(top);
    top = parent;
  }
  bool may = false;
  if (GST_IS_BIN(top)) {
    GstIterator *it = gst_bin_iterate_recurse(GST_BIN(top));
    GValue item = G_VALUE_INIT;
    while (!may && gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
      auto *element = GST_ELEMENT(g_value_get_object(&item));
      for (GList *l = gst_element_class_get_pad_template_list(GST_ELEMENT_GET_CLASS(element)); l && !may; l = l->next) {
        auto *templ = GST_PAD_TEMPLATE(l->data);
        may = GST_PAD_TEMPLATE_DIRECTION(templ) == GST_PAD_SRC && GST_PAD_TEMPLATE_PRESENCE(templ) == GST_PAD_SOMETIMES;
      }
      g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
  }
  if (top != GST_OBJECT(self)) gst_object_unref(top);
  return may;
}

// The aggregator waits for a frame on both pads: an unlinked one that no
// element can link any more would hold the pipeline for ever, so starting
// is refused with the pad's name. A pad an element may still add a link to
// (decodebin's, when it has found its stream) is waited for.
bool both_pads_linked(QelTransition *self) {
  for (const char *name : {"sink_0", "sink_1"}) {
    GstPad *pad = gst_element_get_static_pad(GST_ELEMENT(self), name);
    const bool linked = pad && gst_pad_is_linked(pad);
    if (pad) gst_object_unref(pad);
    if (linked || pads_may_come(GST_ELEMENT(self))) continue;
    const bool from = g_str_equal(name, "sink_0");
    GST_ELEMENT_ERROR(self, CORE, PAD,
                      ("%s (%s) is not linked: qeltransition draws from two inputs, sink_0 (FROM) and sink_1 (TO), "
                       "and waits for a frame on each",
                       name, from ? "FROM" : "TO"),
                      ("link %s, or use the other input alone without qeltransition", name));
    return false;
  }
  return true;
}

gboolean start(GstAggregator *agg) {
  auto *self = QEL_TRANSITION(agg);
  if (!both_pads_linked(self)) return FALSE;
  self->state->from_offset = 0;
  self->state->properties.start();  // reads a mask file here, not on the streaming thread
  auto *parent = GST_AGGREGATOR_CLASS(qel_transition_parent_class);
  return parent->start ? parent->start(agg) : TRUE;
}

gboolean propose_allocation(GstAggregator *agg, GstAggregatorPad *pad, GstQuery *decide_query, GstQuery *query) {
  return qel_gst::propose_allocation(agg, pad, decide_query, query,
                                     GST_AGGREGATOR_CLASS(qel_transition_parent_class)->propose_allocation);
}

gboolean decide_allocation(GstAggregator *agg, GstQuery *query) {
  return qel_gst::decide_allocation(agg, query, GST_AGGREGATOR_CLASS(qel_transition_parent_class)->decide_allocation);
}

// The pool's buffer, moved to start where FROM started within its line.
GstFlowReturn create_output_buffer(GstVideoAggregator *vagg, GstBuffer **outbuf) {
  const GstFlowReturn made = GST_VIDEO_AGGREGATOR_CLASS(qel_transition_parent_class)->create_output_buffer(vagg, outbuf);
  if (made == GST_FLOW_OK && *outbuf) qel_gst::place_in_line(*outbuf, QEL_TRANSITION(vagg)->state->from_offset);
  return made;
}

gboolean stop(GstAggregator *agg) {
  auto *self = QEL_TRANSITION(agg);
  auto *parent = GST_AGGREGATOR_CLASS(qel_transition_parent_class);
  const gboolean stopped = parent->stop ? parent->stop(agg) : TRUE;
  self->state->overlay.release();  // no upstream buffer held past the stream
  GST_OBJECT_LOCK(agg);
  for (GList *l = GST_ELEMENT(agg)->sinkpads; l; l = l->next) qel_transition_pad_forget(QEL_TRANSITION_PAD(l->data));
  GST_OBJECT_UNLOCK(agg);
  self->state->properties.stop();
  return stopped;
}

void finalize(GObject *object) {
  auto *self = QEL_TRANSITION(object);
  delete self->state;
  self->state = nullptr;
  G_OBJECT_CLASS(qel_transition_parent_class)->finalize(object);
}

GstStaticPadTemplate src_template =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS(GST_VIDEO_CAPS_MAKE(QEL_GST_FORMATS)));
// Any raw format, the native ones first so that a source that can make them
// does: the pads convert the others into the output's.
GstStaticPadTemplate sink_template =
    GST_STATIC_PAD_TEMPLATE("sink_%u", GST_PAD_SINK, GST_PAD_REQUEST,
                            GST_STATIC_CAPS(GST_VIDEO_CAPS_MAKE(QEL_GST_FORMATS) ";" GST_VIDEO_CAPS_MAKE(GST_VIDEO_FORMATS_ALL)));

}  // namespace

static void qel_transition_class_init(QelTransitionClass *klass) {
  GObjectClass *object = G_OBJECT_CLASS(klass);
  object->finalize = finalize;
  qel_gst::install_properties(object, [](GObject *o) -> qel_gst::PropertyStore & { return state_of(o).properties; });
  GstElementClass *element = GST_ELEMENT_CLASS(klass);
  element->request_new_pad = request_new_pad;
  gst_element_class_add_static_pad_template_with_gtype(element, &src_template, GST_TYPE_AGGREGATOR_PAD);
  gst_element_class_add_static_pad_template_with_gtype(element, &sink_template, QEL_TYPE_TRANSITION_PAD);
  gst_element_class_set_static_metadata(
      element, "QEL transition", "Filter/Editor/Video/Compositor",
      "Picture transitions (band wipes, dissolves, a grey-mask cross-fade with a colour key) from sink_0 (FROM) to "
      "sink_1 (TO), drawn in place in BGRx, RGBx, BGR, RGB or RGB16",
      "QEL_EffectDLL");

  GST_DEBUG_CATEGORY_INIT(qel_transition_debug, "qeltransition", 0, "QEL picture transitions");
  GST_AGGREGATOR_CLASS(klass)->fixate_src_caps = fixate_src_caps;
  GST_AGGREGATOR_CLASS(klass)->start = start;
  GST_AGGREGATOR_CLASS(klass)->stop = stop;
  GST_AGGREGATOR_CLASS(klass)->propose_allocation = propose_allocation;
  GST_AGGREGATOR_CLASS(klass)->decide_allocation = decide_allocation;
  GST_VIDEO_AGGREGATOR_CLASS(klass)->aggregate_frames = aggregate_frames;
  GST_VIDEO_AGGREGATOR_CLASS(klass)->create_output_buffer = create_output_buffer;
  gst_type_mark_as_plugin_api(QEL_TYPE_TRANSITION_PAD, static_cast<GstPluginAPIFlags>(0));
}

// Both sink pads are made with the element, through the base classes' own
// request path: the aggregator then waits for FROM and TO alike, and takes
// the output's size from FROM even where FROM's link comes late (a
// decodebin's pad, linked when it appears). Both must be linked, as with any
// mixer of two inputs.
static void qel_transition_init(QelTransition *self) {
  self->state = new State;
  GstPadTemplate *templ = gst_element_class_get_pad_template(GST_ELEMENT_GET_CLASS(self), "sink_%u");
  for (const char *name : {"sink_0", "sink_1"})
    if (GstPad *pad = gst_element_request_pad(GST_ELEMENT(self), templ, name, nullptr)) gst_object_unref(pad);
}
