// js_api.cpp - the host library for JavaScript: the functions the npm
// package's qel.js calls, over the effects linked into the same wasm module.
//
// Everything crosses as numbers: pointers into the module's memory (which
// the page fills and reads through the exported malloc and free), sizes and
// flags. Pictures come in as RGBA (the alpha byte is ignored) and frames go
// out as RGBA with alpha 255. A function that can fail returns 0 (or a null
// pointer) and leaves one line for qel_error().
//
// A Run is one transition: the host library's Transition with the pictures
// and settings it was made from, so that the forward sequence can start
// again at any call. Its RandomDot stride is the one the first InitEffect
// drew, for every later start, so that all its frames show one transition.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "effect_context.h"
#include "qel/catalog.h"
#include "qel/linked_module.h"
#include "qel/luma_map.h"
#include "qel/module.h"
#include "qel/picture.h"
#include "qel/transition.h"

#define QEL_JS_EXPORT(name) extern "C" __attribute__((export_name(#name)))

namespace {

std::string last_error;

int fail(const std::string &why) {
  last_error = why;
  return 0;
}

const qel::Module &linked() { return qel::linked_module().module; }

void add_quoted(std::string &out, std::string_view s) {
  out += '"';
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += c;
    }
  }
  out += '"';
}

void add_names(std::string &out, const char *key, const std::vector<std::string> &names) {
  add_quoted(out, key);
  out += ":[";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) out += ',';
    add_quoted(out, names[i]);
  }
  out += ']';
}

// The module's effects with the catalog's parameters, and the lists.
std::string catalog_json() {
  const qel::Module &m = linked();
  std::string out = "{";
  add_quoted(out, "category");
  out += ':';
  add_quoted(out, m.category());
  out += ",\"effects\":[";
  for (size_t i = 0; i < m.effects().size(); ++i) {
    const qel::EffectInfo &e = qel::effect_info(qel::effect_kind(m.effects()[i]));
    out += i ? ",{" : "{";
    out += "\"index\":" + std::to_string(i) + ",\"name\":";
    add_quoted(out, m.effects()[i]);
    out += ",\"summary\":";
    add_quoted(out, e.summary);
    out += ",\"parameters\":[";
    for (size_t p = 0; p < e.parameters.size(); ++p) {
      const qel::ParameterInfo &info = e.parameters[p];
      out += p ? ",{\"word\":" : "{\"word\":";
      add_quoted(out, info.word);
      out += ",\"takes\":";
      add_quoted(out, info.takes);
      out += ",\"default\":";
      if (info.default_value.kind == qel::DefaultValue::Kind::number) out += std::to_string(info.default_value.number);
      else if (info.default_value.kind == qel::DefaultValue::Kind::word) add_quoted(out, info.default_value.word);
      else out += "null";
      out += ",\"limit\":";
      add_quoted(out, info.limit);
      if (info.range)
        out += ",\"range\":[" + std::to_string(info.range->lowest) + "," + std::to_string(info.range->highest) + "]";
      out += '}';
    }
    out += "]}";
  }
  out += "],";
  add_names(out, "patterns", qel::pattern_names());
  out += ',';
  add_names(out, "eases", qel::ease_names());
  out += ',';
  add_names(out, "masks", qel::mask_names());
  out += ",\"largest_side\":" + std::to_string(qel::kLargestField);  // pictures' width and height, 1 ... this
  out += '}';
  return out;
}

qel::Picture picture_of(const uint8_t *rgba, int width, int height) {
  qel::Picture p(width, height);
  for (size_t i = 0, n = static_cast<size_t>(width) * height; i < n; ++i) std::memcpy(&p.rgb[3 * i], &rgba[4 * i], 3);
  return p;
}

void rgba_of(const uint8_t *rgb, size_t pixels, uint8_t *rgba) {
  for (size_t i = 0; i < pixels; ++i) {
    std::memcpy(&rgba[4 * i], &rgb[3 * i], 3);
    rgba[4 * i + 3] = 255;
  }
}

struct Run {
  qel::Settings settings;
  qel::Picture from, to;
  qel::GreyPicture mask;
  std::unique_ptr<qel::Transition> transition;
  std::vector<uint8_t> rgb;  // a frame as R, G, B, on its way to RGBA
  std::string record_text;

  qel::Status start() {
    transition = std::make_unique<qel::Transition>();
    const bool fade = qel::effect_kind(linked().effects()[static_cast<size_t>(settings.effect)]) ==
                      qel::EffectKind::mask_fade;
    return transition->prepare(linked(), settings, from, to, fade ? &mask : nullptr);
  }

  void frame_out(const qel::FrameBuffer &frame, uint8_t *rgba) {
    rgb.resize(static_cast<size_t>(frame.width) * frame.height * 3);
    qel::frame_to_rgb(frame, rgb.data());
    rgba_of(rgb.data(), static_cast<size_t>(frame.width) * frame.height, rgba);
  }
};

// Whole fields exactly, float fields to the 9 digits that give their bits back.
void add_whole(std::string &out, const char *name, long long value) {
  char text[48];
  std::snprintf(text, sizeof text, "%s\"%s\":%lld", out.size() > 1 ? "," : "", name, value);
  out += text;
}

void add_real(std::string &out, const char *name, float value) {
  char text[48];
  std::snprintf(text, sizeof text, "%s\"%s\":%.9g", out.size() > 1 ? "," : "", name, static_cast<double>(value));
  out += text;
}

std::string record_json(const EffectContext &r) {
  std::string out = "{";
  add_whole(out, "flags", r.flags);
  add_whole(out, "type", r.type);
  add_real(out, "elapsed", r.elapsed);
  add_whole(out, "bitsPerPixel", r.bitsPerPixel);
  add_whole(out, "width", r.width);
  add_whole(out, "height", r.height);
  add_whole(out, "totalSteps", r.totalSteps);
  add_whole(out, "stride", r.stride);
  add_whole(out, "blockSize", r.blockSize);
  add_whole(out, "option", r.option);
  add_whole(out, "duration", r.duration);
  add_real(out, "position", r.position);
  add_real(out, "rate", r.rate);
  add_whole(out, "colorKey", r.colorKey);
  return out + "}";
}

bool picture_size_ok(int width, int height) {
  return width >= 1 && height >= 1 && width <= qel::kLargestField && height <= qel::kLargestField;
}

}  // namespace

QEL_JS_EXPORT(qel_error) const char *qel_error() { return last_error.c_str(); }

QEL_JS_EXPORT(qel_catalog) const char *qel_catalog() {
  static const std::string text = catalog_json();
  return text.c_str();
}

QEL_JS_EXPORT(qel_pattern_option) int qel_pattern_option(const char *name) { return qel::wipe_pattern_option(name); }

QEL_JS_EXPORT(qel_stride_option) int qel_stride_option(int prime, int block_size, int *option) {
  qel::Status st = qel::stride_option(prime, block_size, *option);
  return st ? 1 : fail(st.message());
}

QEL_JS_EXPORT(qel_spread_option) int qel_spread_option(int spread, int *option) {
  qel::Status st = qel::spread_option(spread, *option);
  return st ? 1 : fail(st.message());
}

QEL_JS_EXPORT(qel_builtin_picture)
int qel_builtin_picture(const char *which, int width, int height, int key_holes, uint32_t key_rgb, uint8_t *rgba) {
  if (!picture_size_ok(width, height)) return fail("pictures must be 1 ... 32767 pixels wide and high");
  const std::string_view name = which;
  if (name != "from" && name != "to") return fail("unknown built-in picture '" + std::string(name) + "'; use from or to");
  const qel::Picture p = qel::builtin_picture(name, width, height, key_holes != 0, key_rgb);
  rgba_of(p.rgb.data(), static_cast<size_t>(width) * height, rgba);
  return 1;
}

QEL_JS_EXPORT(qel_builtin_mask) int qel_builtin_mask(const char *name, int width, int height, uint8_t *grey) {
  if (!picture_size_ok(width, height)) return fail("masks must be 1 ... 32767 pixels wide and high");
  const qel::GreyPicture g = qel::builtin_mask(name, width, height);
  if (g.grey.empty())
    return fail("unknown mask '" + std::string(name) + "'; use " + qel::join_names(qel::mask_names(), ", ", " or "));
  std::memcpy(grey, g.grey.data(), g.grey.size());
  return 1;
}

// An effect's luma map (qel/luma_map.h): width x height 16-bit values into
// `values`; its steps, or 0 with the reason.
QEL_JS_EXPORT(qel_luma_map) int qel_luma_map(int effect, int option, int block_size, int width, int height,
                                             uint16_t *values) {
  if (!picture_size_ok(width, height)) return fail("maps must be 1 ... 32767 pixels wide and high");
  qel::Settings s;
  s.effect = effect, s.option = option, s.block_size = block_size;
  qel::LumaMap map;
  if (qel::Status st = qel::luma_map(linked(), s, width, height, map); !st) return fail(st.message());
  std::memcpy(values, map.value.data(), map.value.size() * sizeof(uint16_t));
  return map.steps;
}

// RGBA as the frame layout of `depth` keeps it (5-6-5 loses low bits).
QEL_JS_EXPORT(qel_quantise) int qel_quantise(const uint8_t *rgba, int width, int height, int depth, uint8_t *out) {
  if (!picture_size_ok(width, height) || !qel::is_frame_depth(depth)) return fail("no such picture or depth");
  const qel::Picture back = qel::from_frame(qel::to_frame(picture_of(rgba, width, height), depth));
  rgba_of(back.rgb.data(), static_cast<size_t>(width) * height, out);
  return 1;
}

QEL_JS_EXPORT(qel_run_new)
Run *qel_run_new(int effect, int option, int block_size, int duration, int depth, uint32_t key_rgb, const char *ease,
                 double elapsed, int width, int height, const uint8_t *from_rgba, const uint8_t *to_rgba,
                 const uint8_t *mask_grey) {
  if (!picture_size_ok(width, height)) return fail("pictures must be 1 ... 32767 pixels wide and high"), nullptr;
  auto run = std::make_unique<Run>();
  qel::Settings &s = run->settings;
  s.effect = effect, s.option = option, s.block_size = block_size, s.duration = duration, s.depth = depth;
  s.key_rgb = key_rgb, s.elapsed = elapsed;
  if (!qel::parse_ease(ease, s.ease))
    return fail("unknown ease '" + std::string(ease) + "'; use " + qel::join_names(qel::ease_names(), ", ", " or ")),
           nullptr;
  run->from = picture_of(from_rgba, width, height);
  run->to = picture_of(to_rgba, width, height);
  if (mask_grey) {
    run->mask = qel::GreyPicture(width, height);
    std::memcpy(run->mask.grey.data(), mask_grey, run->mask.grey.size());
  }
  if (qel::Status st = run->start(); !st) return fail(st.message()), nullptr;
  if (run->transition->kind() == qel::EffectKind::stride_dissolve && s.option <= 0) {
    int pinned = 0;
    if (qel::stride_option(run->transition->initialised().stride, s.block_size, pinned)) s.option = pinned;
  }
  return run.release();
}

QEL_JS_EXPORT(qel_run_free) void qel_run_free(Run *run) { delete run; }

QEL_JS_EXPORT(qel_run_calls) int qel_run_calls(const Run *run) { return run->transition->planned_frames(); }

QEL_JS_EXPORT(qel_run_frames_done) int qel_run_frames_done(const Run *run) { return run->transition->frames_done(); }

// The forward sequence has no frame left.
QEL_JS_EXPORT(qel_run_ended) int qel_run_ended(const Run *run) {
  const qel::Transition &t = *run->transition;
  return t.ended() || t.frames_done() >= t.planned_frames() || !t.status();
}

// The forward sequence's next frame: 1 drawn, 0 none left, -1 refused
// (qel_error says why; a second forward MaskFade on one module, say).
QEL_JS_EXPORT(qel_run_next) int qel_run_next(Run *run) {
  // A refusal before the first frame sticks to its Transition: once the
  // other forward MaskFade is done, a fresh one may start.
  if (!run->transition->status() && run->transition->frames_done() == 0)
    if (qel::Status st = run->start(); !st) return fail(st.message()), -1;
  qel::Transition &t = *run->transition;
  if (t.next_frame()) return 1;
  if (!t.status()) return fail(t.status().message()), -1;
  return 0;
}

QEL_JS_EXPORT(qel_run_frame) void qel_run_frame(Run *run, uint8_t *rgba) { run->frame_out(run->transition->frame(), rgba); }

QEL_JS_EXPORT(qel_run_frame_at) int qel_run_frame_at(Run *run, double t, uint8_t *rgba) {
  qel::FrameBuffer frame;
  if (qel::Status st = run->transition->frame_at(t, frame); !st) return fail(st.message());
  run->frame_out(frame, rgba);
  return 1;
}

// The forward sequence again from FROM, played on to `call`.
QEL_JS_EXPORT(qel_run_seek) int qel_run_seek(Run *run, int call) {
  run->transition.reset();  // lets go of a forward MaskFade's claim first
  if (qel::Status st = run->start(); !st) return fail(st.message());
  while (run->transition->frames_done() < call)
    if (qel_run_next(run) != 1) return run->transition->status() ? 1 : 0;
  return 1;
}

// The record as the last call left it, or (`initialised`) as InitEffect did.
QEL_JS_EXPORT(qel_run_record) const char *qel_run_record(Run *run, int initialised) {
  run->record_text = record_json(initialised ? run->transition->initialised() : run->transition->record());
  return run->record_text.c_str();
}
