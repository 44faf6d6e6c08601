// qel_bench.cpp - every effect against memcpy, and the mask blend against
// the ways a host would do it without the library.
//
//   qel_bench [--quick | --smoke | --any] [--effect NAME] [--json FILE] [--module QEL_EffectDLL.so]
//
// --any times the frame at t alone (1920x1080 and 3840x2160); --effect
// keeps the effects whose names start with NAME.
//
// The unit of every figure is one memcpy of one frame (width x height x
// bytes per pixel) at the same size and depth, measured in the same run;
// a figure of 1.50 took one and a half times as long. For each effect and
// pattern, size and depth:
//   whole     the whole transition, one Effect call per time unit (elapsed 1)
//   catch-up  one Effect call that draws every step of the transition
//   step      the transition one step per call, against the floor: a memcpy
//             of the bytes in the cache lines those steps touch, worked out
//             from the pattern (1.00 = at the floor)
//   idle ns   one Effect call in which no whole step passes, in nanoseconds
//   any       the frame at t = 0.5 from a fresh start through the host
//             library's frame_at: FROM and TO chosen in one pass as a probe
//             call marks them (TBScroll: the catch-up call, then FROM's
//             rows it left), MaskFade's two drawing calls in bands of rows
//             that FROM is copied into
// and for MaskFade one drawing call (every other row):
//   open      window open over every pixel, every pixel blended
//   narrow    a window of 16 mask values (a diagonal band of the picture)
//   plain     the open call through the plain rows (no wide path)
//   naive     the open call as the scalar loop a host would write
//   pixman    the open call through pixman (a8 alpha, SRC, OVER)
//   ÷pixman, ÷naive   ours divided by theirs
// Each figure is the fastest of several runs. Then the host paths
// (host_path.h): the C++ host's loop and the frei0r plugins per frame,
// against the library's own work plus a memcpy of the output frame, each
// the median of its repeats.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dissolves/tables.h"
#include "effect_context.h"
#include "maskfade/blend_row.h"
#include "maskfade/mask_fade.h"
#include "any_frame.h"
#include "host_path.h"
#include "moving_frame.h"
#include "peers.h"
#include "qel_pixel_formats.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  bool quick = false, smoke = false, any_only = false, moving_only = false;
  std::string effect;  // only this effect's rows (empty: every effect)
  const char *json = nullptr;
#ifdef QEL_BENCH_MODULE
  std::string module = QEL_BENCH_MODULE;
#else
  std::string module;
#endif
};

// Fastest run of f, repeated until `budget` seconds have gone by and at
// least `min_runs` times.
double fastest(const std::function<void()> &f, int min_runs, double budget) {
  double best = 1e30, spent = 0;
  for (int n = 0; n < min_runs || spent < budget; ++n) {
    const auto t0 = Clock::now();
    f();
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    best = std::min(best, s);
    spent += s;
    if (n > 10000) break;
  }
  return best;
}

// f against the unit: runs of f and of the unit alternate, and the fastest
// of each are divided, so that a machine whose load changes during the run
// (other processes, a shared cache) moves both alike. Each runs twice in a
// row and only its second, warm run counts: the pictures of a 1920 x 1080
// frame fit the last-level cache, and neither side should pay for the
// other's evicting them.
double ratio(const std::function<void()> &f, const std::function<void()> &unit, int min_runs, double budget) {
  double best_f = 1e30, best_u = 1e30, spent = 0;
  auto timed = [](const std::function<void()> &g) {
    g();
    const auto t0 = Clock::now();
    g();
    return std::chrono::duration<double>(Clock::now() - t0).count();
  };
  for (int n = 0; n < min_runs || spent < budget; ++n) {
    const double sf = timed(f), su = timed(unit);
    best_f = std::min(best_f, sf);
    best_u = std::min(best_u, su);
    spent += 2 * (sf + su);
    if (n > 10000) break;
  }
  return best_f / best_u;
}

struct Buffer {
  uint8_t *p = nullptr;
  size_t n = 0;
  explicit Buffer(size_t bytes) : n(bytes) {
    p = static_cast<uint8_t *>(std::aligned_alloc(64, (bytes + 63) / 64 * 64));
  }
  ~Buffer() { std::free(p); }
  Buffer(const Buffer &) = delete;
  Buffer &operator=(const Buffer &) = delete;
};

uint32_t lcg(uint32_t &s) { return s = s * 1664525u + 1013904223u; }

// ---- what the effects are run with ----------------------------------------

struct BenchEffect {
  const char *name;
  uint16_t type;
  int16_t option;
};

const BenchEffect kBenchEffects[] = {
    {"LRScroll blinds", QEL_LRSCROLL, 0},        {"LRScroll blinds-rev", QEL_LRSCROLL, 1},
    {"LRScroll cascade", QEL_LRSCROLL, 2},       {"LRScroll cascade-rev", QEL_LRSCROLL, 3},
    {"TBScroll blinds", QEL_TBSCROLL, 0},        {"TBScroll blinds-rev", QEL_TBSCROLL, 1},
    {"TBScroll cascade", QEL_TBSCROLL, 2},       {"TBScroll cascade-rev", QEL_TBSCROLL, 3},
    {"PercentDot", QEL_PERCENTDOT, 0},           {"RandomDot", QEL_RANDOMDOT, 0},
    {"MaskFade", QEL_MASKFADE, 0},
};

struct Row {
  int w = 0, h = 0, bpp = 0;
  std::string effect;
  double memcpy_ms = 0;
  double whole = -1, catchup = -1, step = -1, idle_ns = -1, any = -1;
  double open = -1, narrow = -1, plain = -1, naive = -1, pixman = -1;
};

struct BenchPictures {
  int w, h, bytes, pitch;
  Buffer dst, src, over, mask_record, alpha;
  PixelFormat format{};
  MaskImage *mask;
  uint32_t host_key = 0;         // magenta, as the record's colorKey
  uint32_t key = 0;              // the same in the pictures' layout
  BenchPictures(int width, int height, int bpp)
      : w(width), h(height), bytes(bpp / 8), pitch(width * (bpp / 8)),
        dst(size_t(pitch) * height), src(size_t(pitch) * height), over(size_t(pitch) * height),
        mask_record(offsetof(MaskImage, bits) + size_t(width) * height), alpha(size_t(width + 3) * height) {
    format = *qel_pixel_format(bpp);
    host_key = qel_color_key(bpp, 0xFF00FF);
    key = qel::ConvertColorKey(host_key, format);
    mask = reinterpret_cast<MaskImage *>(mask_record.p);
    mask->pitch = static_cast<int16_t>(width);
    mask->format = &format;
    uint32_t s = 12345;
    for (size_t i = 0; i < src.n; ++i) src.p[i] = static_cast<uint8_t>(lcg(s) >> 24);
    for (size_t i = 0; i < over.n; ++i) over.p[i] = static_cast<uint8_t>(lcg(s) >> 24);
    std::memset(dst.p, 0x40, dst.n);
    // One overlay pixel in 64 is the key colour.
    for (int y = 0; y < h; ++y)
      for (int x = (y * 7) % 64; x < w; x += 64) {
        uint8_t *p = over.p + size_t(y) * pitch + size_t(x) * bytes;
        if (bytes == 3)
          p[0] = uint8_t(key >> 16), p[1] = uint8_t(key >> 8), p[2] = uint8_t(key);
        else
          std::memcpy(p, &key, size_t(bytes));
      }
    // A diagonal grey ramp with a little noise: the order of a wipe-like fade.
    uint8_t *bits = mask_record.p + offsetof(MaskImage, bits);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int ramp = int((int64_t(x) + y) * 250 / (w + h));
        bits[size_t(y) * w + x] = static_cast<uint8_t>(ramp + int(lcg(s) >> 30));
      }
  }
  const uint8_t *mask_bits() const { return mask_record.p + offsetof(MaskImage, bits); }
};

EffectContext record_for(const BenchEffect &e, BenchPictures &p) {
  EffectContext fx;
  std::memset(&fx, 0, sizeof fx);
  fx.dstBits = p.dst.p;
  fx.dstPitch = p.pitch;
  fx.srcBits = p.src.p;
  fx.srcPitch = p.pitch;
  fx.bitsPerPixel = static_cast<int16_t>(p.bytes * 8);
  fx.width = static_cast<int16_t>(p.w);
  fx.height = static_cast<int16_t>(p.h);
  fx.type = e.type;
  fx.option = e.option;
  if (e.type == QEL_MASKFADE) {
    fx.overBits = p.over.p;
    fx.overPitch = p.pitch;
    fx.colorKey = p.host_key;
    fx.mask = p.mask;
  }
  return fx;
}

// ---- the floor of one step: the cache lines it touches ---------------------

constexpr int kLine = 64;

// Distinct cache lines covered by pixels at columns xs (ascending) of one row
// starting on a line boundary.
int64_t lines_of_columns(const std::vector<int> &xs, int bytes) {
  int64_t count = 0, last = -1;
  for (const int x : xs) {
    const int64_t first = int64_t(x) * bytes / kLine, end = (int64_t(x) * bytes + bytes - 1) / kLine;
    for (int64_t l = std::max(first, last + 1); l <= end; ++l) ++count, last = l;
  }
  return count;
}

// The lines one line index of the wipe patterns covers at step k, from the
// pattern rules: Blinds x = k + nT, BlindsReverse T-1-k + nT, Cascade
// (k-j)S + j, CascadeReverse (T-k-S+j)S - j, for j < S, kept in 0 ... n-1.
std::vector<int> wipe_lines(int16_t option, int T, int S, int n, int k) {
  std::vector<int> xs;
  if (option == 0 || option == 1) {
    for (int x = option == 0 ? k : T - 1 - k; x < n; x += T)
      if (x >= 0) xs.push_back(x);
  } else {
    for (int j = 0; j < S; ++j) {
      const int x = option == 2 ? (k - j) * S + j : (T - k - S + j) * S - j;
      if (x >= 0 && x < n) xs.push_back(x);
    }
  }
  std::sort(xs.begin(), xs.end());
  return xs;
}

// Bytes of the cache lines that step k of an effect writes (and, at the
// same offsets, reads): the traffic a memcpy of that many bytes moves.
int64_t step_bytes(const BenchEffect &e, const EffectContext &fx, const BenchPictures &p, int k) {
  const int T = fx.totalSteps;
  if (e.type == QEL_LRSCROLL) {
    const std::vector<int> xs = wipe_lines(e.option, T, fx.stride, p.w, k);
    return lines_of_columns(xs, p.bytes) * p.h * kLine;
  }
  if (e.type == QEL_TBSCROLL) {
    const std::vector<int> ys = wipe_lines(e.option, T, fx.stride, p.h, k);
    return int64_t(ys.size()) * ((p.pitch + kLine - 1) / kLine) * kLine;
  }
  // Dissolves: position v = r * S + c of every S x S tile.
  const int S = fx.blockSize;
  const int v = e.type == QEL_PERCENTDOT ? int{qel::DotOrderTable[size_t(k)]} : int(int64_t(k) * fx.stride % T);
  const int r = v / S, c = v % S;
  std::vector<int> xs;
  for (int x = c; x < p.w; x += S) xs.push_back(x);
  const int64_t rows = r < p.h ? (p.h - 1 - r) / S + 1 : 0;
  return lines_of_columns(xs, p.bytes) * rows * kLine;
}

// ---- one effect at one size and depth --------------------------------------

struct Budget {
  int runs;
  double seconds;
};

using bench::any_frame_at_half;

void run_effect(const BenchEffect &e, BenchPictures &p, const std::function<void()> &unit, Budget b, Row &row) {
  const double frame_bytes = double(p.pitch) * p.h;
  row.whole = ratio([&] {
    EffectContext fx = record_for(e, p);
    InitEffect(&fx);
    do fx.elapsed = 1.0f;
    while (Effect(&fx));
  }, unit, b.runs, b.seconds);
  row.catchup = ratio([&] {
    EffectContext fx = record_for(e, p);
    InitEffect(&fx);
    fx.elapsed = 1e6f;
    Effect(&fx);
  }, unit, b.runs, b.seconds);

  EffectContext probe = record_for(e, p);
  InitEffect(&probe);
  const int T = probe.totalSteps;
  if (e.type != QEL_MASKFADE) {
    // Steps one per call: from k + 0.25 by one step's worth of time.
    const double t = ratio([&] {
      EffectContext fx = probe;
      for (int k = 0; k < T; ++k) {
        fx.position = float(k) + 0.25f;
        fx.elapsed = 1.0f / fx.rate;
        Effect(&fx);
      }
    }, unit, b.runs, b.seconds);
    double floor_bytes = 0;
    for (int k = 0; k < T; ++k) floor_bytes += double(step_bytes(e, probe, p, k));
    // The floor in frames: a memcpy of floor_bytes, at the frame's own rate.
    const double floor_frames = floor_bytes / frame_bytes;
    row.step = floor_frames > 0 ? t / floor_frames : -1;
  }
  // A call in which no whole step passes: 0.25 -> 0.5 of step 0.
  constexpr int kIdleCalls = 20000;
  const double idle = fastest([&] {
    EffectContext fx = probe;
    const float quarter = 0.25f / fx.rate;
    for (int i = 0; i < kIdleCalls; ++i) {
      fx.position = 0.25f;
      fx.elapsed = quarter;
      Effect(&fx);
    }
  }, b.runs, b.seconds / 4);
  row.idle_ns = idle / kIdleCalls * 1e9;
}

void run_any_frame(const BenchEffect &e, BenchPictures &p, const std::function<void()> &unit, Budget b, Row &row) {
  // The frame at t = 0.5 from FROM (the overlay picture here; MaskFade's
  // background is the incoming one) and TO, as a host asks for it.
  const bool fade = e.type == QEL_MASKFADE;
  const std::function<void()> any = any_frame_at_half(
      {e.type, e.option, p.w, p.h, p.bytes * 8, p.pitch, &p.format, p.host_key, p.mask_bits(),
       fade ? p.src.p : p.over.p, fade ? p.over.p : p.src.p, p.dst.p});
  if (any) row.any = ratio(any, unit, b.runs, b.seconds);
}

void run_blend(BenchPictures &p, const std::function<void()> &unit, Budget b, Row &row) {
  static int32_t flat[256], ramp[256];  // every level 0 / level m
  for (int i = 0; i < 256; ++i) flat[i] = 0, ramp[i] = i;
  const int16_t depth = static_cast<int16_t>(p.bytes * 8);
  auto ours = [&](int32_t step, uint32_t upper, uint32_t lower, const int32_t *levels) {
    qel::BlendMaskRows(p.dst.p, p.pitch, p.src.p, p.pitch, p.over.p, p.pitch, p.host_key, p.w, p.h, *p.mask,
                       step, upper, lower, levels, depth);
  };
  // A drawing call visits every other row, and consecutive calls alternate.
  // Every figure is therefore taken over a pair of calls, one of each
  // parity, and halved: a single timed call would meet rows the warm-up
  // call never touched. Open: every pixel in the window at level 128.
  // Narrow: mask values 100 ... 115 at levels 5 ... 20.
  row.open = ratio([&] { ours(128, 0xFFFFFFFFu, 0, flat), ours(128, 0xFFFFFFFFu, 0, flat); }, unit, b.runs,
                   b.seconds) / 2;
  row.narrow = ratio([&] { ours(120, 115, 100, ramp), ours(120, 115, 100, ramp); }, unit, b.runs, b.seconds) / 2;

  bench::BlendCall call{p.dst.p, p.src.p, p.over.p, p.mask_bits(), p.pitch, p.w, p.w, p.h, p.bytes, 0,
                        p.key, 0, 0xFFFFFFFFu, 128, flat,
                        {p.format.channelMask0, p.format.channelMask1, p.format.channelMask2}};
  const qel::BlendRowArgs args{p.key, {call.masks[0], call.masks[1], call.masks[2]}, 128, 0xFFFFFFFFu, 0, flat};
  const qel::BlendRowFn plain_row =
      depth == 16 ? qel::BlendRow16_C : depth == 24 ? qel::BlendRow24_C : qel::BlendRow32_C;
  auto both_parities = [&](auto &&one_call) {
    return [&, one_call] {
      for (int first = 0; first < 2; ++first) {
        call.first = first;
        one_call();
      }
    };
  };
  row.plain = ratio(both_parities([&] {
    for (int y = call.first; y < p.h; y += 2) {
      const size_t at = size_t(y) * p.pitch;
      plain_row(p.dst.p + at, p.src.p + at, p.over.p + at, p.mask_bits() + size_t(y) * p.w, p.w, args);
    }
  }), unit, b.runs, b.seconds) / 2;
  row.naive = ratio(both_parities([&] { bench::naive_blend(call); }), unit, b.runs, b.seconds) / 2;
  if (bench::pixman_available())
    row.pixman = ratio(both_parities([&] { bench::pixman_blend(call, p.alpha.p); }), unit, b.runs, b.seconds) / 2;
}

// ---- output ----------------------------------------------------------------

std::string cpu_model() {
  FILE *f = std::fopen("/proc/cpuinfo", "r");
  char line[512];
  std::string model = "unknown";
  if (!f) return model;
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, "model name", 10) == 0) {
      const char *colon = std::strchr(line, ':');
      if (colon) {
        model = colon + 2;
        while (!model.empty() && (model.back() == '\n' || model.back() == ' ')) model.pop_back();
      }
      break;
    }
  }
  std::fclose(f);
  return model;
}

std::string cell(double v, const char *fmt = "%.2f") {
  if (v < 0) return "-";
  char s[32];
  std::snprintf(s, sizeof s, fmt, v);
  return s;
}

void print_table(const std::vector<Row> &rows) {
  std::printf("%-10s %3s %-21s %8s %7s %8s %6s %7s %6s %6s %6s %6s %6s %6s %8s %7s\n", "size", "bpp", "effect",
              "memcpy", "whole", "catch-up", "step", "idle", "any", "open", "narrow", "plain", "naive", "pixman",
              "o/pixman", "o/naive");
  std::printf("%-10s %3s %-21s %8s %7s %8s %6s %7s %6s %6s %6s %6s %6s %6s %8s %7s\n", "", "", "", "ms", "x", "x",
              "xfloor", "ns", "x", "x", "x", "x", "x", "x", "", "");
  for (const Row &r : rows) {
    char size[24];
    std::snprintf(size, sizeof size, "%dx%d", r.w, r.h);
    const double vs_pixman = r.pixman > 0 ? r.open / r.pixman : -1, vs_naive = r.naive > 0 ? r.open / r.naive : -1;
    std::printf("%-10s %3d %-21s %8s %7s %8s %6s %7s %6s %6s %6s %6s %6s %6s %8s %7s\n", size, r.bpp,
                r.effect.c_str(), cell(r.memcpy_ms, "%.3f").c_str(), cell(r.whole).c_str(), cell(r.catchup).c_str(),
                cell(r.step).c_str(), cell(r.idle_ns, "%.1f").c_str(), cell(r.any).c_str(), cell(r.open).c_str(),
                cell(r.narrow).c_str(),
                cell(r.plain).c_str(), cell(r.naive).c_str(), cell(r.pixman).c_str(), cell(vs_pixman).c_str(),
                cell(vs_naive).c_str());
  }
}

struct Target {
  std::string what;
  double measured, limit;
  bool ok() const { return measured >= 0 && measured <= limit; }
};

// The targets of the library's own calls, at 1920 x 1080 x 32 (the frame
// at t has a table of its own, any_frame_rows).
std::vector<Target> targets(const std::vector<Row> &rows) {
  std::vector<Target> t;
  // Only what the run measured (--any measures none of these).
  auto add = [&t](const std::string &what, double measured, double limit) {
    if (measured >= 0) t.push_back({what, measured, limit});
  };
  for (const Row &r : rows) {
    if (r.w != 1920 || r.h != 1080 || r.bpp != 32) continue;
    const bool wipe = r.effect.rfind("LRScroll", 0) == 0 || r.effect.rfind("TBScroll", 0) == 0;
    if (r.effect == "MaskFade") {
      add("MaskFade open drawing call xmemcpy", r.open, 1.5);
      if (r.pixman > 0) add("MaskFade open drawing call /pixman", r.open / r.pixman, 1.0 / 3.0);
    } else {
      add(r.effect + " catch-up xmemcpy", r.catchup, wipe ? 1.5 : 3.0);
      add(r.effect + " one step per call xfloor", r.step, 1.25);
    }
    if (r.effect.rfind("TBScroll", 0) == 0) add(r.effect + " whole xmemcpy", r.whole, 1.2);
    add(r.effect + " idle call ns", r.idle_ns, 50);
  }
  return t;
}

// The frame at t against its floor, the traffic it cannot avoid in memcpys
// of the frame: a wipe reads each pixel once (from FROM or TO) and writes
// it once, one memcpy; a dissolve's choice byte by byte reads both pictures
// and writes one, 1.5; MaskFade reads FROM, TO and the mask byte and writes
// the frame, (3 bytes + 1) / (2 bytes) at `bytes` a pixel.
struct AnyFrameRow {
  const Row *row;
  double floor;
  double target;  // in memcpys; negative where none is set (below 1920 x 1080; the wipes' and dissolves' 16 and 24 bits)
  bool met() const { return target >= 0 && row->any >= 0 && row->any <= target; }
};

std::vector<AnyFrameRow> any_frame_rows(const std::vector<Row> &rows) {
  std::vector<AnyFrameRow> out;
  for (const Row &r : rows) {
    if (r.any < 0) continue;
    const double bytes = r.bpp / 8.0;
    const bool fade = r.effect == "MaskFade";
    const bool dissolve = r.effect == "PercentDot" || r.effect == "RandomDot";
    const bool columns = r.effect.rfind("LRScroll", 0) == 0;
    const double floor = fade ? (3 * bytes + 1) / (2 * bytes) : dissolve ? 1.5 : 1.0;
    double target = fade ? (r.bpp == 32 ? 2.5 : 3.0) : dissolve ? 1.8 : columns ? 1.6 : 1.2;
    if ((!fade && r.bpp != 32) || r.w < 1920) target = -1;  // the targets: 1920 x 1080 and up
    out.push_back({&r, floor, target});
  }
  return out;
}

void print_any_frames(const std::vector<AnyFrameRow> &rows) {
  std::printf("\nThe frame at t = 0.5 from a fresh start (frame_at), in memcpys of the frame, against its floor:\n");
  std::printf("%-10s %3s %-21s %6s %6s %7s %6s\n", "size", "bpp", "effect", "x", "floor", "target", "");
  for (const AnyFrameRow &a : rows) {
    const Row &r = *a.row;
    const std::string size = std::to_string(r.w) + "x" + std::to_string(r.h);
    std::printf("%-10s %3d %-21s %6.2f %6.2f %7s %6s\n", size.c_str(), r.bpp, r.effect.c_str(), r.any, a.floor,
                cell(a.target).c_str(), a.target < 0 ? "" : a.met() ? "ok" : "MISSED");
  }
}

void json_number(FILE *f, const char *name, double v, bool comma = true) {
  if (v < 0)
    std::fprintf(f, "\"%s\": null", name);
  else
    std::fprintf(f, "\"%s\": %.4f", name, v);
  if (comma) std::fputs(", ", f);
}

void print_host_paths(const std::vector<bench::HostPathRow> &rows, int repeats) {
  std::printf("\nHost paths: ms per frame (median of %d), against the library's work for the frame plus one memcpy\n"
              "of the front end's output frame (R, G, B; RGBA for frei0r). Target: ratio at most %.2f.\n",
              repeats, bench::HostPathRow::kTarget);
  std::printf("%-19s %-10s %3s %-11s %8s %8s %6s\n", "front end", "size", "bpp", "effect", "ms", "floor", "ratio");
  for (const bench::HostPathRow &r : rows) {
    const std::string size = std::to_string(r.width) + "x" + std::to_string(r.height);
    std::printf("%-19s %-10s %3d %-11s %8.3f %8.3f %6.2f  %s\n", r.front_end.c_str(), size.c_str(), r.depth,
                r.effect.c_str(), r.ms, r.floor_ms, r.ratio(), r.met() ? "ok" : "MISSED");
  }
}

void print_moving(const std::vector<bench::MovingFrameRow> &rows, bool smoke) {
  if (rows.empty()) return;
  std::printf("\nA move on a still: a %s frame from a %s photo (a slow zoom in), one thread,\n"
              "ms per frame (median of interleaved runs), against one memcpy of the R, G, B output frame.\n",
              smoke ? "192x108" : "1920x1080", smoke ? "400x300" : "4000x3000");
  for (const bench::MovingFrameRow &r : rows)
    std::printf("  %-36s %8.3f ms  memcpy %6.3f ms  ratio %6.2f\n", r.what.c_str(), r.ms, r.memcpy_ms, r.ratio());
}

void write_json(const char *path, const std::vector<Row> &rows, const std::vector<Target> &ts,
                const std::vector<AnyFrameRow> &any, const std::vector<bench::HostPathRow> &host,
                const std::string &cpu) {
  FILE *f = std::strcmp(path, "-") == 0 ? stdout : std::fopen(path, "w");
  if (!f) {
    std::fprintf(stderr, "qel_bench: cannot write %s\n", path);
    std::exit(1);
  }
  std::fprintf(f, "{\n  \"machine\": \"%s\",\n  \"unit\": \"memcpy of one frame\",\n  \"pixman\": %s,\n", cpu.c_str(),
               bench::pixman_available() ? "true" : "false");
  std::fputs("  \"results\": [\n", f);
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row &r = rows[i];
    std::fprintf(f, "    {\"width\": %d, \"height\": %d, \"bpp\": %d, \"effect\": \"%s\", ", r.w, r.h, r.bpp,
                 r.effect.c_str());
    json_number(f, "memcpy_ms", r.memcpy_ms);
    json_number(f, "whole", r.whole);
    json_number(f, "catchup", r.catchup);
    json_number(f, "step_floor", r.step);
    json_number(f, "idle_ns", r.idle_ns);
    json_number(f, "any_frame", r.any);
    json_number(f, "open", r.open);
    json_number(f, "narrow", r.narrow);
    json_number(f, "plain", r.plain);
    json_number(f, "naive", r.naive);
    json_number(f, "pixman", r.pixman, false);
    std::fprintf(f, "}%s\n", i + 1 < rows.size() ? "," : "");
  }
  std::fputs("  ],\n  \"targets\": [\n", f);
  for (size_t i = 0; i < ts.size(); ++i)
    std::fprintf(f, "    {\"what\": \"%s\", \"measured\": %.4f, \"limit\": %.4f, \"ok\": %s}%s\n", ts[i].what.c_str(),
                 ts[i].measured, ts[i].limit, ts[i].ok() ? "true" : "false", i + 1 < ts.size() ? "," : "");
  std::fputs("  ],\n  \"frame at t\": [\n", f);
  for (size_t i = 0; i < any.size(); ++i) {
    const Row &r = *any[i].row;
    std::fprintf(f, "    {\"width\": %d, \"height\": %d, \"bpp\": %d, \"effect\": \"%s\", ", r.w, r.h, r.bpp,
                 r.effect.c_str());
    json_number(f, "memcpys", r.any);
    json_number(f, "floor", any[i].floor);
    json_number(f, "vs_floor", r.any / any[i].floor);
    json_number(f, "target", any[i].target);
    if (any[i].target < 0)
      std::fputs("\"met\": null", f);
    else
      std::fprintf(f, "\"met\": %s", any[i].met() ? "true" : "false");
    std::fprintf(f, "}%s\n", i + 1 < any.size() ? "," : "");
  }
  std::fputs("  ],\n  \"host path\": [\n", f);
  for (size_t i = 0; i < host.size(); ++i) {
    const bench::HostPathRow &r = host[i];
    std::fprintf(f, "    {\"front end\": \"%s\", \"width\": %d, \"height\": %d, \"bpp\": %d, \"effect\": \"%s\", ",
                 r.front_end.c_str(), r.width, r.height, r.depth, r.effect.c_str());
    json_number(f, "ms", r.ms);
    json_number(f, "floor_ms", r.floor_ms);
    json_number(f, "ratio", r.ratio());
    json_number(f, "target", bench::HostPathRow::kTarget);
    std::fprintf(f, "\"met\": %s}%s\n", r.met() ? "true" : "false", i + 1 < host.size() ? "," : "");
  }
  std::fputs("  ]\n}\n", f);
  if (f != stdout) std::fclose(f);
}

}  // namespace

int main(int argc, char **argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0)
      o.quick = true;
    else if (std::strcmp(argv[i], "--smoke") == 0)
      o.smoke = true;
    else if (std::strcmp(argv[i], "--moving") == 0)
      o.moving_only = true;
    else if (std::strcmp(argv[i], "--any") == 0)
      o.any_only = true;
    else if (std::strcmp(argv[i], "--effect") == 0 && i + 1 < argc)
      o.effect = argv[++i];
    else if (std::strcmp(argv[i], "--json") == 0 && i + 1 < argc)
      o.json = argv[++i];
    else if (std::strcmp(argv[i], "--module") == 0 && i + 1 < argc)
      o.module = argv[++i];
    else {
      std::fprintf(stderr, "usage: %s [--quick | --smoke | --any | --moving] [--effect NAME] [--json FILE|-] [--module QEL_EffectDLL.so]\n", argv[0]);
      return 2;
    }
  }
  struct Size {
    int w, h;
  };
  std::vector<Size> sizes = {{640, 480}, {1920, 1080}, {3840, 2160}};
  std::vector<int> depths = {16, 24, 32};
  Budget budget{7, 0.12};
  if (o.quick) sizes = {{1920, 1080}}, budget = {3, 0.02};
  if (o.any_only) sizes = {{1920, 1080}, {3840, 2160}};
  if (o.smoke) sizes = {{64, 48}}, depths = {16, 24, 32}, budget = {1, 0};

  const std::string cpu = cpu_model();
  if (o.moving_only) {
    print_moving(bench::moving_frame_rows(5, false), false);
    return 0;
  }
  std::fprintf(stderr, "qel_bench: %s; pixman %s\n", cpu.c_str(), bench::pixman_available() ? "yes" : "not built in");
  std::string why;
  if (!bench::any_frame_open(o.module, why))
    std::fprintf(stderr, "qel_bench: no \"any frame\" column: %s\n", why.c_str());
  std::vector<Row> rows;
  for (const Size s : sizes)
    for (const int bpp : depths) {
      BenchPictures p(s.w, s.h, bpp);
      const size_t frame = size_t(p.pitch) * p.h;
      // The unit moves the same bytes the wipes and dissolves do: the whole
      // incoming picture into the output.
      const std::function<void()> unit = [&] { std::memcpy(p.dst.p, p.src.p, frame); };
      const double unit_seconds = fastest(unit, budget.runs * 4, budget.seconds);
      for (const BenchEffect &e : kBenchEffects) {
        if (!o.effect.empty() && std::string(e.name).rfind(o.effect, 0) != 0) continue;
        Row row;
        row.w = s.w, row.h = s.h, row.bpp = bpp, row.effect = e.name, row.memcpy_ms = unit_seconds * 1e3;
        if (!o.any_only) run_effect(e, p, unit, budget, row);
        run_any_frame(e, p, unit, budget, row);
        if (e.type == QEL_MASKFADE && !o.any_only) run_blend(p, unit, budget, row);
        rows.push_back(row);
        std::fprintf(stderr, ".");
      }
    }
  std::fprintf(stderr, "\n");
  std::printf("QEL_EffectDLL speed, one core, %s. Unit: memcpy of one frame of the same size and depth.\n",
              cpu.c_str());
  print_table(rows);
  const std::vector<Target> ts = targets(rows);
  if (!ts.empty()) {
    std::printf("\nTargets at 1920x1080, 32 bits:\n");
    for (const Target &t : ts)
      std::printf("  %-52s %8.3f  (limit %.3f)  %s\n", t.what.c_str(), t.measured, t.limit, t.ok() ? "ok" : "MISSED");
  }
  const std::vector<AnyFrameRow> any_rows = any_frame_rows(rows);
  print_any_frames(any_rows);
  bench::HostPathRun host_run;
  host_run.module = o.module;
#ifdef QEL_BENCH_FREI0R_DIR
  host_run.frei0r_dir = QEL_BENCH_FREI0R_DIR;
#endif
  host_run.sizes = {{1920, 1080}, {3840, 2160}};
  if (o.quick) host_run.sizes = {{1920, 1080}};
  if (o.smoke) host_run.sizes = {{64, 48}}, host_run.repeats = 1;
  std::string host_why;
  const std::vector<bench::HostPathRow> host =
      o.any_only ? std::vector<bench::HostPathRow>{} : bench::host_paths(host_run, host_why);
  if (o.any_only) {
  } else if (host.empty())
    std::fprintf(stderr, "qel_bench: no host-path table: %s\n", host_why.c_str());
  else
    print_host_paths(host, host_run.repeats);
  const std::vector<bench::MovingFrameRow> moving = bench::moving_frame_rows(o.smoke ? 1 : 5, o.smoke);
  print_moving(moving, o.smoke);
  if (o.json) write_json(o.json, rows, ts, any_rows, host, cpu);
  return 0;
}
