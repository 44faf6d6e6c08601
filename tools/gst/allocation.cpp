// allocation.cpp - aligned memory asked for, and the output moved within its own.
#include "allocation.h"

#include <algorithm>

namespace qel_gst {

namespace {

// Every allocation parameter of `query` aligned to at least a line, with
// `room` bytes more padding, or one such parameter (the default
// allocator's) where the query holds none.
void align_all(GstQuery *query, gsize room) {
  const guint n = gst_query_get_n_allocation_params(query);
  if (n == 0) {
    GstAllocationParams params;
    gst_allocation_params_init(&params);
    params.align = kLineAlignMask;
    params.padding = room;
    gst_query_add_allocation_param(query, nullptr, &params);
    return;
  }
  for (guint i = 0; i < n; ++i) {
    GstAllocator *allocator = nullptr;
    GstAllocationParams params;
    gst_query_parse_nth_allocation_param(query, i, &allocator, &params);
    params.align = std::max(params.align, kLineAlignMask);
    params.padding += room;
    gst_query_set_nth_allocation_param(query, i, allocator, &params);
    if (allocator) gst_object_unref(allocator);
  }
}

}  // namespace

gboolean propose_allocation(GstAggregator *agg, GstAggregatorPad *pad, GstQuery *decide_query, GstQuery *query,
                            decltype(GstAggregatorClass::propose_allocation) parent) {
  if (parent && !parent(agg, pad, decide_query, query)) return FALSE;
  align_all(query, 0);
  return TRUE;
}

gboolean decide_allocation(GstAggregator *agg, GstQuery *query, decltype(GstAggregatorClass::decide_allocation) parent) {
  align_all(query, kLineAlignMask + 1);
  return parent ? parent(agg, query) : TRUE;
}

void place_in_line(GstBuffer *buffer, gsize offset) {
  // System memory only: there a map is the pointer, where another
  // allocator's (GL, DMA) may copy or call into the kernel.
  if (!gst_buffer_is_writable(buffer) || gst_buffer_n_memory(buffer) != 1 ||
      !gst_memory_is_type(gst_buffer_peek_memory(buffer, 0), GST_ALLOCATOR_SYSMEM))
    return;
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return;
  const gsize shift = (offset - line_offset(map.data)) & kLineAlignMask;
  gst_buffer_unmap(buffer, &map);
  gsize start = 0, room = 0;
  const gsize size = gst_buffer_get_sizes(buffer, &start, &room);
  // The pool takes the buffer back to its own offset and size when it returns.
  if (shift != 0 && start + shift + size <= room) gst_buffer_resize(buffer, static_cast<gssize>(shift), static_cast<gssize>(size));
}

}  // namespace qel_gst
