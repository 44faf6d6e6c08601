// render.cpp - the frame loop, and the frame at one time.
#include "render.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "encode.h"
#include "frame_writer.h"
#include "interrupt.h"
#include "output_file.h"

namespace render {

namespace {

// Drives one transition into an output, either frame by frame through a FrameWriter and a sink, or
// as a single still through an OutputFile. Both ways prepare the transition first and refuse bad
// input with exit code 2 before making a frame; later failures give 1. The animated way starts the
// transition, opens the sink, feeds it each frame, then drains and finishes the writer. An
// interrupt is looked for between frames and once more after the drain, so that a cancelled run is
// abandoned, not finished.
void draw_progress(int done, int total, double seconds) {
  const int width = 30;
  // 45 of 90 frames fill 45 * 30 / 90 = 15 of the 30 cells; a total of 0 draws a full bar and
  // avoids the division.
  int filled = total > 0 ? done * width / total : width;
  char bar[width + 1];
  for (int i = 0; i < width; ++i) bar[i] = i < filled ? '#' : '.';
  bar[width] = '\0';
  double rate = seconds > 0 ? done / seconds : 0;
  std::fprintf(stderr, "\r[%s] frame %d of %d  %.1f s  %.0f frames/s ", bar, done, total, seconds, rate);
  std::fflush(stderr);
}

// Counts from its own construction on the steady clock, so a change of the system time cannot bend
// the figure.
class Clock {
 public:
  double seconds() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count(); }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

Outcome bad_input(Status st) {
  Outcome out;
  out.status = std::move(st);
  out.exit_code = 2;
  return out;
}

Status prepare(const qel::Module &module, const Job &job, qel::Transition &t) {
  // An empty mask is passed as null, which tells the transition that none was given.
  const qel::GreyPicture *mask = job.mask.grey.empty() ? nullptr : &job.mask;
  return t.prepare(module, job.settings, job.from, job.to, mask);
}

bool sparse_changes(const qel::Transition &t) {
  return t.kind() == qel::EffectKind::ordered_dissolve || t.kind() == qel::EffectKind::stride_dissolve;
}

}  // namespace

Outcome run(const qel::Module &module, const Job &job) {
  Clock clock;
  qel::Transition transition;
  if (Status st = prepare(module, job, transition); !st) return bad_input(st);
  // One more than the Effect calls, because FROM itself is written as frame 0: 30 planned calls
  // make 31 frames.
  const int planned = transition.planned_frames() + 1;
  if (Status st = output_spares_inputs(job.format, job.output, planned, job.inputs); !st) return bad_input(st);

  Outcome out;
  // A forward MaskFade claims the library's mask-fade state; learn of a
  // refusal before any file is opened.
  if (Status st = transition.start(); !st) {
    out.status = std::move(st);
    out.exit_code = 1;
    return out;
  }
  SinkSettings ss;
  ss.width = job.from.width;
  ss.height = job.from.height;
  ss.fps = job.fps;
  ss.quality = job.quality;
  ss.sheet_frames = job.sheet_frames;
  ss.planned_frames = planned;
  ss.sparse_changes = sparse_changes(transition);
  std::unique_ptr<FrameSink> sink;
  if (Status st = open_sink(job.format, job.output, ss, sink, out.notes); !st) {
    Outcome refused = bad_input(st);
    if (g_interrupted) refused.exit_code = 1;  // Ctrl-C while a FIFO waited for its reader
    refused.notes = out.notes;
    return refused;
  }

  const bool progress = !job.quiet && ::isatty(2);
  const size_t frame_bytes = static_cast<size_t>(ss.width) * ss.height * 3;
  // Declared after the sink it refers to, so it is destroyed first on every return path.
  FrameWriter writer(*sink, job.jobs, frame_bytes);
  // The one way out for failures after the writer exists: it abandons the writer, ends the
  // progress line and sets exit code 1.
  auto failed = [&](Status st) {
    writer.abandon();
    if (progress) std::fputc('\n', stderr);
    // A Ctrl-C reaches ffmpeg too, whose death then shows as a failed
    // write: the interrupt is what happened.
    if (g_interrupted) st = Status::error("interrupted; no output written");
    out.status = std::move(st);
    out.exit_code = 1;
    return out;
  };

  // Frame 0 is FROM, before any call; then one frame per Effect call. A
  // frame is the last once the transition has ended.
  int index = 0;
  // Below zero by more than the 0.1 s limit, so the first frame draws the bar at once.
  double last_drawn = -1;
  for (bool more = true; more; ++index) {
    if (index > 0) {
      // Leaves index at the number of frames already added; the ended() test after the loop then
      // tells a proper end from a transition that ran out of calls.
      if (!transition.next_frame()) break;
      if (g_interrupted) return failed(Status::error("interrupted; no output written"));
    }
    const bool last = transition.ended();
    uint8_t *rgb = writer.buffer();
    if (!rgb) break;  // an encoding thread failed; finish() says how
    qel::frame_to_rgb(transition.frame(), rgb);
    if (Status st = writer.add_buffer(index, last); !st) return failed(st);
    if (progress && (clock.seconds() - last_drawn > 0.1 || last)) {
      last_drawn = clock.seconds();
      draw_progress(index + 1, planned, last_drawn);
    }
    more = !last;
  }
  if (Status st = writer.drain(); !st) return failed(st);
  if (g_interrupted) return failed(Status::error("interrupted; no output written"));
  // Tested after the drain but before finish(), so a transition cut short is abandoned instead of
  // being completed as a good output.
  if (!transition.ended())
    return failed(Status::error("the module did not end the transition within its " +
                                std::to_string(transition.planned_frames()) + " planned frames"));
  if (Status st = writer.finish(); !st) return failed(st);
  if (progress) std::fputc('\n', stderr);
  out.transition_frames = index;
  out.written = sink->written();
  out.warnings = sink->warnings();
  out.seconds = clock.seconds();
  return out;
}

Outcome run_still(const qel::Module &module, const Job &job, double t) {
  Clock clock;
  qel::Transition transition;
  if (Status st = prepare(module, job, transition); !st) return bad_input(st);
  // Whatever can refuse the output does so before the frame is made, as
  // with the animated formats.
  if (job.format == Format::webp_still)
    if (Status st = imageio::webp_size_fits(job.from.width, job.from.height); !st) return bad_input(st);
  OutputFile file;
  if (Status st = file.create(job.output); !st) {
    Outcome refused = bad_input(st);
    if (g_interrupted) refused.exit_code = 1;
    return refused;
  }
  Outcome out;
  // Set to failure in advance, so the early returns below need only a status; success resets it to
  // 0 at the end.
  out.exit_code = 1;
  qel::FrameBuffer frame;
  if (Status st = transition.frame_at(t, frame); !st) {
    out.status = Status::error("cannot make the frame at " + std::to_string(t) + ": " + st.message());
    return out;
  }
  const qel::Picture picture = qel::from_frame(frame);
  std::vector<uint8_t> bytes;
  imageio::WebpQuality quality = imageio::webp_quality(sparse_changes(transition));
  // --quality is libwebp's own 0 ... 100, lossy, as for an animation.
  if (job.quality) quality.lossless = false, quality.quality = static_cast<float>(*job.quality);
  Status st = job.format == Format::webp_still
                  ? imageio::encode_webp(picture.rgb.data(), picture.width, picture.height, quality, bytes)
                  : imageio::encode_png(picture.rgb.data(), picture.width, picture.height, bytes);
  // Each step runs only if the one before it succeeded. Without the commit, the file's destructor
  // removes the temporary file, and the output path is left as it was.
  if (st) st = file.write(bytes.data(), bytes.size());
  if (st) st = file.commit();
  if (!st) {
    out.status = st;
    return out;
  }
  out.exit_code = 0;
  out.transition_frames = transition.planned_frames() + 1;
  out.written = {1, 1, bytes.size()};
  out.seconds = clock.seconds();
  return out;
}

}  // namespace render
