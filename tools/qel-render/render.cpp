// render.cpp - the frame loop.
#include "render.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <vector>

namespace render {

namespace {

void draw_progress(int done, int total, double seconds) {
  const int width = 30;
  int filled = total > 0 ? done * width / total : width;
  char bar[width + 1];
  for (int i = 0; i < width; ++i) bar[i] = i < filled ? '#' : '.';
  bar[width] = '\0';
  double rate = seconds > 0 ? done / seconds : 0;
  std::fprintf(stderr, "\r[%s] frame %d of %d  %.1f s  %.0f frames/s ", bar, done, total, seconds, rate);
  std::fflush(stderr);
}

}  // namespace

Outcome run(const qel::Module &module, const Job &job) {
  Outcome out;
  auto start = std::chrono::steady_clock::now();
  auto seconds = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };

  qel::Transition transition;
  const qel::GreyPicture *mask = job.mask.grey.empty() ? nullptr : &job.mask;
  if (Status st = transition.prepare(module, job.settings, job.from, job.to, mask); !st) {
    out.status = st;
    out.exit_code = 2;
    return out;
  }

  SinkSettings ss;
  ss.width = job.from.width;
  ss.height = job.from.height;
  ss.fps = job.fps;
  ss.sheet_frames = job.sheet_frames;
  ss.planned_frames = transition.planned_frames() + 1;
  ss.sparse_changes = transition.kind() == qel::EffectKind::ordered_dissolve ||
                      transition.kind() == qel::EffectKind::stride_dissolve;
  std::unique_ptr<Sink> sink;
  if (Status st = open_sink(job.format, job.output, ss, sink); !st) {
    out.status = st;
    out.exit_code = 2;
    return out;
  }

  const bool progress = !job.quiet && ::isatty(2);
  std::vector<uint8_t> rgb(static_cast<size_t>(ss.width) * ss.height * 3);
  auto emit = [&](int index) -> Status {
    qel::frame_to_rgb(transition.frame(), rgb.data());
    if (job.tap) job.tap(index, rgb.data());
    return sink->add(rgb.data());
  };
  auto failed = [&](Status st) {
    if (progress) std::fputc('\n', stderr);
    out.status = st;
    out.exit_code = 1;
    return out;
  };

  // Frame 0 is FROM, before any call; then one frame per Effect call.
  if (Status st = emit(0); !st) return failed(st);
  int index = 0;
  double last_drawn = -1;
  while (transition.next_frame()) {
    if (g_interrupted) return failed(Status::error("interrupted; no output written"));
    if (Status st = emit(++index); !st) return failed(st);
    if (progress && (seconds() - last_drawn > 0.1 || transition.ended())) {
      last_drawn = seconds();
      draw_progress(index + 1, transition.planned_frames() + 1, last_drawn);
    }
  }
  if (g_interrupted) return failed(Status::error("interrupted; no output written"));
  if (!transition.ended())
    return failed(Status::error("the module did not end the transition within its " +
                                std::to_string(transition.planned_frames()) + " planned frames"));
  if (Status st = sink->finish(); !st) return failed(st);
  if (progress) std::fputc('\n', stderr);
  out.frames = index + 1;
  out.bytes = sink->bytes();
  out.seconds = seconds();
  return out;
}

}  // namespace render
