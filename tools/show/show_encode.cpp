// show_encode.cpp - the show's output loop.
#include "show_encode.h"

#include <unistd.h>

#include <cmath>

#include "encode.h"
#include "frame_writer.h"
#include "output_file.h"
#include "output_guard.h"
#include "parts.h"
#include "sink.h"

namespace show {

using namespace render;

SinkSettings sink_settings(const Engine &engine, const ShowRequest &o, const ShowInput &in, Format format, int frames,
                           bool part) {
  SinkSettings ss;
  ss.width = in.width;
  ss.height = in.height;
  ss.fps = in.fps;
  ss.sheet_frames = o.sheet_frames;
  ss.planned_frames = frames;
  ss.quality = o.quality;
  ss.lossless = o.lossless;
  ss.sparse_changes = o.sparse_changes;
  if (is_video(format)) {
    ss.keyframe_interval = keyframe_interval(in.fps);
    // A part is video alone: the sound is laid once over the joined show.
    if (!part) {
      ss.audio = engine.audio_plan(in.fps);
      ss.audio_track = o.audio;
    }
  }
  return ss;
}

Status encode_show(Engine &engine, const ShowRequest &o, const ShowInput &in, Format format, FrameRange range,
                   ShowResult &result, const std::string &part_tag) {
  const int frames = range.end - range.first;
  SinkSettings ss = sink_settings(engine, o, in, format, frames, !part_tag.empty());
  ss.part_tag = part_tag;
  std::unique_ptr<FrameSink> sink;
  if (Status st = open_sink(format, o.output, ss, sink, result.notes); !st) {
    if (o.interrupted && o.interrupted()) result.exit_code = 1;  // Ctrl-C while a FIFO waited for its reader
    return st;
  }

  result.exit_code = 1;
  // A sink that encodes frames in any order (PNG sequences, sheets) does so
  // on the show's threads.
  // Two buffers an encoding thread, within the threads' budget.
  const size_t frame_bytes = static_cast<size_t>(in.width) * in.height * 3;
  FrameWriter writer(*sink, jobs_within(o.jobs, 2 * frame_bytes), frame_bytes);
  int index = 0;
  // A folder removed under the show is found at the next frame, not after
  // the whole show has been written into a temporary file nobody can reach.
  const std::string folder = output_folder(o.output);
  Status st = engine.render(range, [&](const uint8_t *rgb, bool last) -> Status {
    if (o.interrupted && o.interrupted()) return Status::error("interrupted; no output written");
    if (!folder.empty() && ::access(folder.c_str(), F_OK) != 0)
      return Status::error("the output's folder " + folder + " was removed while the show was written (at frame " +
                           std::to_string(index + 1) + " of " + std::to_string(frames) + "); nothing written");
    if (Status added = writer.add({index, rgb, last}); !added) return added;
    ++index;
    if (o.progress) o.progress(index, frames);
    return {};
  });
  if (st) {
    st = writer.finish();
  } else {
    writer.abandon();
  }
  if (!st) return o.interrupted && o.interrupted() ? Status::error("interrupted; no output written") : st;
  result.warnings = sink->warnings();
  result.frames = frames;
  result.written = sink->written();
  result.exit_code = 0;
  return {};
}

Status encode_frame_at(Engine &engine, double at, const ShowRequest &o, const ShowInput &in, Format format,
                       ShowResult &result) {
  const int w = in.width, h = in.height;
  const int only = static_cast<int>(std::lround(at * (engine.total_frames() - 1)));
  if (format == Format::webp_still)
    if (Status st = imageio::webp_size_fits(w, h); !st) return st;
  OutputFile file;
  if (Status st = file.create(o.output); !st) return st;
  result.exit_code = 1;
  std::vector<uint8_t> bytes;
  Status st = engine.render({only, only + 1}, [&](const uint8_t *rgb, bool) {
    return format == Format::webp_still ? imageio::encode_webp(rgb, w, h, imageio::webp_quality(false), bytes)
                                        : imageio::encode_png(rgb, w, h, bytes);
  });
  if (st) st = file.write(bytes.data(), bytes.size());
  if (st) st = file.commit();
  if (!st) return st;
  result.effects = engine.effects();
  result.frames = 1;
  result.width = w, result.height = h;
  result.written = {1, 1, bytes.size()};
  result.exit_code = 0;
  return {};
}

}  // namespace show
