// any_frame.cpp - qel::ViewTransition::frame_at on the benchmark's pictures.
#include "any_frame.h"

#include <memory>

#ifdef QEL_BENCH_ANY_FRAME
#include "qel/module.h"
#include "qel/transition.h"
#endif

namespace bench {

#ifdef QEL_BENCH_ANY_FRAME

namespace {
// One module serves the whole process, built on the first call and shared by any_frame_open and
// any_frame_at_half, so the open has to succeed before a job can yield a callable.
qel::Module &host_module() {
  static qel::Module module;
  return module;
}
}  // namespace

bool any_frame_open(const std::string &module_path, std::string &why) {
  const qel::Status st = host_module().open(module_path);
  // Written on success as well, so the return value alone tells the outcome.
  why = st.message();
  return st.ok();
}

std::function<void()> any_frame_at_half(const AnyFrameJob &job) {
  const qel::Module &module = host_module();
  if (!module.is_open()) return {};
  qel::Settings s;
  s.effect = job.type, s.option = job.option, s.depth = job.bpp;
  qel::KeyLayout layout;
  layout.format = *job.format;
  layout.color_key = job.host_key;
  qel::GreyPicture mask(job.width, job.height);
  std::copy(job.mask, job.mask + mask.grey.size(), mask.grey.begin());
  auto t = std::make_shared<qel::ViewTransition>();
  if (!t->prepare(module, s, job.width, job.height, &mask, &layout)) return {};
  const qel::FrameView from{job.from, job.pitch}, to{job.to, job.pitch};
  const qel::OutputView out{job.out, job.pitch};
  // The closure shares ownership of t, which keeps the prepared transition alive after this
  // function returns. The picture buffers stay the caller's and must outlive every run.
  return [t, from, to, out] { (void)t->frame_at(0.5, from, to, out); };
}

#else

bool any_frame_open(const std::string &, std::string &why) {
  why = "built without the host library (tools off)";
  return false;
}
std::function<void()> any_frame_at_half(const AnyFrameJob &) { return {}; }

#endif

}  // namespace bench
