// host_path.cpp - the front ends' cost per frame (host_path.h).
//
// Each figure is the median of its repeats, and the repeats of a front end
// and of its floor alternate, so that both see the same machine. The C++
// loop plays the whole transition forward: each frame converted to R, G, B,
// against the same calls with a memcpy of an R, G, B frame in place of the
// conversion. The frei0r rows call f0r_update2 at 15 progress values,
// against the host library's frame_at for the same settings into the same
// RGBA frames plus a memcpy of one such frame.
#include "host_path.h"

#if defined(QEL_BENCH_ANY_FRAME)

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>

#include "qel/module.h"
#include "qel/transition.h"
#include "qel_pixel_formats.h"

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

double seconds_of(const std::function<int()> &frames_run) {
  const auto t0 = Clock::now();
  const int frames = frames_run();
  const double s = std::chrono::duration<double>(Clock::now() - t0).count();
  return frames > 0 ? s / frames : -1;
}

// The effects as users run them: their defaults, MaskFade with a radial mask.
struct Effect {
  const char *name, *plugin;
};
const Effect kEffects[] = {{"LRScroll", "lrscroll"},
                           {"TBScroll", "tbscroll"},
                           {"PercentDot", "percentdot"},
                           {"RandomDot", "randomdot"},
                           {"MaskFade", "maskfade"}};

void cpp_loop(const qel::Module &m, const HostPathRun &run, int w, int h, std::vector<HostPathRow> &rows) {
  const qel::Picture from = qel::builtin_picture("from", w, h), to = qel::builtin_picture("to", w, h);
  const qel::GreyPicture mask = qel::builtin_mask("radial", w, h);
  const size_t rgb_bytes = size_t(w) * h * 3;
  std::vector<uint8_t> rgb(rgb_bytes), other(rgb_bytes, 0x5A);
  for (int depth : {16, 24, 32})
    for (const Effect &e : kEffects) {
      qel::Settings s;
      s.effect = m.find(e.name);
      s.depth = depth;
      // One forward run; `out` hands each frame on.
      auto forward = [&](const std::function<void(const qel::FrameBuffer &)> &out) {
        qel::Transition t;
        if (!t.prepare(m, s, from, to, &mask) || !t.start()) return -1.0;
        return seconds_of([&] {
          int frames = 1;
          out(t.frame());
          for (; t.next_frame(); ++frames) out(t.frame());
          return frames;
        });
      };
      std::vector<double> front, floor;
      for (int r = 0; r < run.repeats; ++r) {
        front.push_back(forward([&](const qel::FrameBuffer &f) { qel::frame_to_rgb(f, rgb.data()); }));
        floor.push_back(forward([&](const qel::FrameBuffer &) { std::memcpy(rgb.data(), other.data(), rgb_bytes); }));
      }
      rows.push_back({"C++ loop", e.name, w, h, depth, median(front) * 1e3, median(floor) * 1e3});
    }
}

// A plugin through its own entry points.
struct Plugin {
  void *handle = nullptr;
  using Construct = void *(*)(unsigned, unsigned);
  using Destruct = void (*)(void *);
  using SetParam = void (*)(void *, void *, int);
  using Update2 = void (*)(void *, double, const uint32_t *, const uint32_t *, const uint32_t *, uint32_t *);
  Construct construct = nullptr;
  Destruct destruct = nullptr;
  SetParam set = nullptr;
  Update2 update2 = nullptr;

  bool open(const std::string &path) {
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return false;
    auto init = reinterpret_cast<int (*)()>(dlsym(handle, "f0r_init"));
    construct = reinterpret_cast<Construct>(dlsym(handle, "f0r_construct"));
    destruct = reinterpret_cast<Destruct>(dlsym(handle, "f0r_destruct"));
    set = reinterpret_cast<SetParam>(dlsym(handle, "f0r_set_param_value"));
    update2 = reinterpret_cast<Update2>(dlsym(handle, "f0r_update2"));
    return init && construct && destruct && set && update2 && init() == 1;
  }
  // No dlclose: a plugin keeps its module for the process's life, made
  // once and never destroyed, so it stays loaded.
};

void frei0r(const qel::Module &m, const HostPathRun &run, int w, int h, std::vector<HostPathRow> &rows) {
  const size_t pixels = size_t(w) * h;
  auto rgba = [&](const qel::Picture &p) {
    std::vector<uint32_t> v(pixels);
    for (size_t i = 0; i < pixels; ++i)
      v[i] = p.rgb[3 * i] | p.rgb[3 * i + 1] << 8 | p.rgb[3 * i + 2] << 16 | 0xFF000000u;
    return v;
  };
  const std::vector<uint32_t> from = rgba(qel::builtin_picture("from", w, h)), to = rgba(qel::builtin_picture("to", w, h));
  std::vector<uint32_t> out(pixels), other(pixels, 0x5A5A5A5Au);
  // The plugins' defaults: blinds, 16-pixel bands, 8-pixel tiles, a linear
  // mask at spread 256, the key FF00FF without keying.
  const qel::GreyPicture mask = qel::builtin_mask("linear", w, h);
  qel::KeyLayout layout;
  layout.format = QEL_FORMAT_RGBX32;
  layout.color_key = 0xFF00FF;
  for (const Effect &e : kEffects) {
    Plugin plugin;
    if (!plugin.open(run.frei0r_dir + "/qel_" + e.plugin + ".so")) continue;
    void *instance = plugin.construct(static_cast<unsigned>(w), static_cast<unsigned>(h));
    qel::Settings s;
    s.effect = m.find(e.name);
    qel::ViewTransition t;
    const bool fade = std::strcmp(e.name, "MaskFade") == 0;
    if (!instance || !t.prepare(m, s, w, h, fade ? &mask : nullptr, &layout)) {
      if (instance) plugin.destruct(instance);
      continue;
    }
    const qel::FrameView a{reinterpret_cast<const uint8_t *>(from.data()), w * 4},
        b{reinterpret_cast<const uint8_t *>(to.data()), w * 4};
    const qel::OutputView o{reinterpret_cast<uint8_t *>(out.data()), w * 4};
    constexpr int kFrames = 15;
    std::vector<double> front, floor;
    for (int r = 0; r < run.repeats; ++r) {
      front.push_back(seconds_of([&] {
        for (int i = 1; i <= kFrames; ++i) {
          double progress = i / (kFrames + 1.0);
          plugin.set(instance, &progress, 0);
          plugin.update2(instance, 0, from.data(), to.data(), nullptr, out.data());
        }
        return kFrames;
      }));
      floor.push_back(seconds_of([&] {
        for (int i = 1; i <= kFrames; ++i) {
          (void)t.frame_at(i / (kFrames + 1.0), a, b, o);
          std::memcpy(out.data(), other.data(), pixels * 4);
        }
        return kFrames;
      }));
    }
    plugin.destruct(instance);
    rows.push_back({"frei0r f0r_update2", e.name, w, h, 32, median(front) * 1e3, median(floor) * 1e3});
  }
}

}  // namespace

std::vector<HostPathRow> host_paths(const HostPathRun &run, std::string &why) {
  std::vector<HostPathRow> rows;
  qel::Module m;
  if (qel::Status st = m.open(run.module); !st) {
    why = st.message();
    return rows;
  }
  for (const auto &[w, h] : run.sizes) {
    cpp_loop(m, run, w, h, rows);
    if (!run.frei0r_dir.empty()) frei0r(m, run, w, h, rows);
  }
  return rows;
}

}  // namespace bench

#else

namespace bench {

std::vector<HostPathRow> host_paths(const HostPathRun &, std::string &why) {
  why = "the benchmark was built without the host library";
  return {};
}

}  // namespace bench

#endif
