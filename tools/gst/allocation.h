// allocation.h - the buffers qeltransition asks for, and its output placed
// within a cache line where FROM is.
//
// The library's rows store whole cache lines of the output and load FROM and
// TO at the same offsets: where a picture starts at another offset within a
// line than the output, every wide load of it spans two lines, and the frame
// at t took up to twice as long so (1920 x 1080 BGRx, LRScroll, the
// pictures 16 bytes off the output's place in a line). GStreamer's default
// alignment is 16 bytes, so buffers of different origins agree only by
// chance. So the element asks upstream (the allocation query its sink pads
// answer) for memory aligned to a line, and its output pool for memory
// aligned to a line with a line's room to spare at the end; each output
// buffer is then moved up within its memory (its offset, as any buffer may
// have one) to start where FROM's last frame started within its line: 0
// where upstream took the alignment asked for, elsewhere where an element
// between does not pass the query on (imagefreeze) or ignores it.
#pragma once

#include <gst/base/gstaggregator.h>

#include <cstdint>

namespace qel_gst {

// A cache line, as GStreamer's allocation parameters spell an alignment:
// the mask of the address bits that must be 0.
constexpr gsize kLineAlignMask = 63;

// Where `bits` lies within its cache line.
inline gsize line_offset(const void *bits) { return reinterpret_cast<uintptr_t>(bits) & kLineAlignMask; }

// The allocation query of a sink pad, answered: the parent's answer
// (`parent`, if any) and memory aligned to a line.
gboolean propose_allocation(GstAggregator *agg, GstAggregatorPad *pad, GstQuery *decide_query, GstQuery *query,
                            decltype(GstAggregatorClass::propose_allocation) parent);
// The output's pool from downstream's answer: every allocation parameter
// aligned to a line, with a line more padding, before `parent` decides.
gboolean decide_allocation(GstAggregator *agg, GstQuery *query, decltype(GstAggregatorClass::decide_allocation) parent);

// `buffer` (one writable block of system memory, as the output pool's are)
// moved within its memory to start `offset` bytes into a line, where its
// memory has the room; otherwise left as it is.
void place_in_line(GstBuffer *buffer, gsize offset);

}  // namespace qel_gst
