// transition.h - one transition run by the host rules, from FROM to TO.
//
// A Transition holds its two pictures and gives any frame and the forward
// sequence; a ViewTransition holds none and draws any frame from pictures
// the host passes with it (moving video). Both follow the same rules:
//
//   qel::Settings s;  s.effect = module.find("MaskFade");  s.depth = 16;
//   qel::GreyPicture mask = qel::builtin_mask("radial", w, h);
//   qel::Transition t;
//   if (qel::Status st = t.prepare(module, s, from, to, &mask); !st) die(st.message());
//   while (t.next_frame()) show(t.frame());
//
//   - owns the record, the pictures in the frame's layout (a Transition)
//     and, for MaskFade, the MaskImage with its PixelFormat;
//   - starts the frame as FROM; for the wipes and dissolves srcBits is TO,
//     for MaskFade srcBits is FROM (the background) and overBits is TO (the
//     overlay), and TO's pixels of the key colour keep what the frame held;
//   - refuses a negative block size or duration (such a transition never
//     ends) and a record that InitEffect refuses, saying why;
//   - plans the calls: the transition's time, totalSteps / rate, cut into
//     frames of `elapsed` (an eased curve is stretched over that same time),
//     then replayed by the library's own float arithmetic, so that the plan
//     ends on exactly the call on which Effect returns 0;
//   - gives the frame at any time t (frame_at), built afresh from FROM and TO;
//   - MaskFade's last forward frame is the frame at t = 1: TO wherever TO is
//     not keyed (the final call alone visits one row parity, and at spread 1
//     its window holds only the low mask values);
//   - RandomDot keeps the stride its first InitEffect drew for every frame;
//   - MaskFade keeps module-wide state in the library: its calls are
//     serialised per loaded library, and only one forward MaskFade at a time
//     may play on one library (frame_at stays available beside it); the
//     rules are MaskFadeSession's (qel/mask_fade_session.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "effect_context.h"
#include "qel/mask_fade_session.h"
#include "qel/module.h"
#include "qel/picture.h"
#include "qel/status.h"

namespace qel {

// What the host has to know of an effect, learnt from its name.
enum class EffectKind { column_wipe, row_wipe, ordered_dissolve, stride_dissolve, mask_fade, unknown };
EffectKind effect_kind(std::string_view name);

// The easing of a transition's time. ease_curve maps 0..1 onto 0..1, rises
// monotonically and keeps both ends, so shaped frames never step backwards and
// the transition takes the same total time.
enum class Ease { linear, in, out, in_out };
bool parse_ease(std::string_view name, Ease &out);  // "linear", "in", "out", "in-out"
const char *ease_name(Ease ease);
double ease_curve(Ease ease, double t);
// `frames` values of `elapsed`, one per Effect call: frame i is given the
// time between ease_curve((i - 1) / frames) and ease_curve(i / frames) of the
// whole frames * per_frame. All are 0 or more and they add up to
// frames * per_frame.
std::vector<double> eased_elapsed(Ease ease, int frames, double per_frame);

// The bounds every front end states and checks; each is here alone.
//
// The record's sizes and counts are 16-bit signed fields.
inline constexpr int kLargestField = 32767;
// The largest tile RandomDot draws: a larger block size runs as this.
inline constexpr int kLargestDissolveTile = 180;
// The stride table's last prime (entry 999).
inline constexpr int kLargestStride = 7907;
// MaskFade's spread: `option` holds spread - 256 in 16 bits, and a spread
// above 32511 would start every level past the fade's last step.
inline constexpr int kSmallestSpread = 1;
inline constexpr int kLargestSpread = 32511;
// The longest transition a host draws unless told otherwise, in frames.
inline constexpr int kDefaultMaxFrames = 10000;

// RandomDot's stride table: entry 0 is 1, entry n the n-th prime, up to
// entry 999 = 7907. The library names a stride by its entry in `option`.
int stride_table_entry(int n);
// The `option` that asks RandomDot for the stride `prime` with the host's
// block size (0 meaning the default 8, above 180 meaning 180). Refuses a
// stride the library would not take (not in the table, or dividing the
// tile's step count, so that another would be drawn silently), naming valid
// ones.
Status stride_option(int prime, int block_size, int &option);
// The primes the library accepts for this block size, at most `limit` of them.
std::vector<int> valid_strides(int block_size, int limit);
// The stride a host picks when the user names none: the valid stride nearest
// 0.38 of the tile's positions, which scatters the dots of consecutive steps
// far apart. 0 for a tile of one position.
int auto_stride(int block_size);

// MaskFade's spread, kSmallestSpread ... kLargestSpread, written into
// `option` as spread - 256.
Status spread_option(int spread, int &option);

// The wipes' patterns, in the order of the option values 0 ... 3.
inline constexpr const char *kWipePatterns[4] = {"blinds", "blinds-reverse", "cascade", "cascade-reverse"};
// "blinds, blinds-reverse, cascade or cascade-reverse" (`last_word` " or "),
// or joined by `separator` throughout.
std::string wipe_pattern_list(const char *separator, const char *last_word);
// The option value of a pattern name, or -1.
int wipe_pattern_option(std::string_view name);

// The colour key and PixelFormat for a frame layout, from a key 0xRRGGBB:
//   16: key 0xRRGGBB with the 5-6-5 format, which the library converts
//       (truncating) into the 5-6-5 pixel of that colour;
//   24: key 0xBBGGRR, matched against the pixel bytes b0 b1 b2 (B, G, R) with
//       b0 most significant, with a format that asks for no conversion;
//   32: key 0x00RRGGBB with the X-R-G-B format; pixels carry an X byte of 0.
struct KeyLayout {
  uint32_t color_key = 0;
  PixelFormat format{};
};
KeyLayout key_layout(int depth, uint32_t key_rgb);

struct Settings {
  int effect = 0;          // index in the module's effect table
  int option = 0;          // the record's option, raw (pattern, stride entry, spread - 256)
  int block_size = 0;      // 0: the effect's default
  int duration = 0;        // time units; 0: the effect's default
  int depth = 32;          // frame layout: 16, 24 or 32
  uint32_t key_rgb = 0xFF00FF;  // MaskFade: the overlay's transparent colour
  double elapsed = 1.0;    // time units per frame, before easing
  Ease ease = Ease::linear;
  int max_frames = kDefaultMaxFrames;  // refuse transitions that would take more frames
};

// A refusal of the band size in the user's words, before the library sees
// it: a cascade's steps (band + side / band + 1) must fit the record's
// 16 bits. `flag` comes before the parameter's name ("--" on a command
// line). Success for every other effect and pattern. prepare() checks it
// too, so every host gives this message.
Status check_band_size(const Module &module, const Settings &settings, int width, int height,
                       const std::string &flag = "");

// A picture in the transition's frame layout that the host owns (a video
// editor's frame, say): row 0 at `bits`, `pitch` bytes from one row to the
// next.
struct FrameView {
  const uint8_t *bits = nullptr;
  int pitch = 0;
};
struct OutputView {
  uint8_t *bits = nullptr;
  int pitch = 0;
};

// One planned Effect call: the `elapsed` it is given, and the position and
// whole step the library is at after it (totalSteps after the last).
struct PlannedCall {
  float elapsed = 0;
  float position = 0;
  int step = 0;
};

// A transition planned for pictures that come with every frame (moving
// video: a video editor's two clips). It holds no picture: every frame_at
// is drawn from the host's own FROM and TO into the host's output.
//
//   qel::ViewTransition v;
//   if (qel::Status st = v.prepare(module, s, width, height, &mask); !st) die(st.message());
//   v.frame_at(t, {from, pitch}, {to, pitch}, {out, pitch});
class ViewTransition {
 public:
  ViewTransition() = default;
  // A forward fade's claim goes first, while the record it names still lives.
  ~ViewTransition() { session_.release(); }
  ViewTransition(const ViewTransition &) = delete;
  ViewTransition &operator=(const ViewTransition &) = delete;

  // Fills the record, runs InitEffect and plans the frames: the size, the
  // settings and the layout stay for the whole transition, the mask
  // (MaskFade only) is copied. `layout` describes frames in a layout of the
  // host's own (its depth must equal settings.depth); null means
  // key_layout(settings.depth, settings.key_rgb). The module must outlive
  // the transition.
  Status prepare(const Module &module, const Settings &settings, int width, int height, const GreyPicture *mask,
                 const KeyLayout *layout = nullptr);
  bool prepared() const { return module_ != nullptr; }

  // The frame at time t, 0 ... 1: with N planned calls, t = i / N is the
  // frame after call i of the forward sequence (t = 0 is FROM), a t between
  // two calls lies in proportion, and t = 1 is the last frame. Built from
  // FROM and TO alone, whatever was drawn before and in any order; many
  // threads may call it at once. FROM, TO and `out` each hold `height` rows
  // of `pitch` bytes (the last row too) in the planned layout: TBScroll
  // copies TO's rows whole, padding included; nothing else writes past
  // width * depth / 8 bytes of a row.
  Status frame_at(double t, FrameView from, FrameView to, OutputView out) const;

  // The Effect calls planned (one per frame after the first, FROM itself).
  int planned_frames() const { return static_cast<int>(plan_.size()); }
  const std::vector<PlannedCall> &plan() const { return plan_; }
  // The record as InitEffect left it (derived totalSteps, rate, ...).
  const EffectContext &initialised() const { return initialised_; }
  EffectKind kind() const { return kind_; }

  // A live forward run straight into the host's own output (a window's
  // surface), each call given the time the host's clock measured rather
  // than the plan's: only what falls due is drawn. `out` must show FROM when
  // the run begins and keep what the calls drew; the three pictures stay
  // put until the run ends. MaskFade claims the loaded library's state as
  // Transition::start does, and its last call is followed by the frame at
  // t = 1. The plan and frame_at stay available beside the run.
  Status begin_live(FrameView from, FrameView to, OutputView out);
  // One Effect call given `elapsed` time units (0 or more); false once the
  // transition has ended (the call that ended it drew its last steps).
  bool live_call(double elapsed);
  // Ends the run early (its claim let go); the output keeps what was drawn.
  void end_live();
  bool live() const { return live_running_; }

 private:
  friend class Transition;
  struct Views {
    FrameView from, to;
    OutputView out;
  };
  Status check_settings(const Module &module, const Settings &s, int width, int height, const GreyPicture *mask);
  void fill_record(const Settings &s, int width, int height, const GreyPicture *mask, const KeyLayout &layout);
  Status initialise(const Module &module, const Settings &s);
  void reset();
  void set_pictures(EffectContext &r, const Views &v) const;
  // What the frame at t asks of the library: `calls` Effect calls, each from
  // position 0 on a fresh record with its own `elapsed` (none: FROM itself;
  // MaskFade draws each in both row parities, and the second, at spread 1,
  // over the first).
  struct Landing {
    int calls = 0;
    float elapsed[2] = {0, 0};
  };
  Landing landing(double t) const;
  // The frame at t into v.out, FROM's rows copied `from_bytes` long where
  // the library leaves them; MaskFade apart from a live forward fade.
  void draw(double t, const Views &v, size_t from_bytes) const;
  // The ways of drawing it (frame_mask_fade.cpp, frame_tb_scroll.cpp,
  // frame_lr_scroll_dissolves.cpp), from the record InitEffect left.
  void draw_in_bands(const EffectContext &r, const Landing &l, const Views &v, size_t from_bytes) const;
  void draw_whole_rows(const EffectContext &r, const Landing &l, const Views &v, size_t from_bytes) const;
  void draw_chosen(const EffectContext &r, const Landing &l, const Views &v, size_t from_bytes) const;
  // MaskFade's mask from row y on, as a MaskImage of its own (null where the
  // rows leave no room for one: the mask then goes whole).
  const MaskImage *mask_from_row(int y) const;

  const Module *module_ = nullptr;
  MaskFadeSession session_;
  EffectKind kind_ = EffectKind::unknown;
  int width_ = 0, height_ = 0, depth_ = 0;
  KeyLayout key_{};
  std::vector<uint64_t> mask_storage_;  // a MaskImage with its rows, 8-byte aligned
  int mask_pitch_ = 0;                  // above width + the header where every row starts a MaskImage
  EffectContext fresh_{};               // the record as filled before InitEffect
  EffectContext initialised_{};
  std::vector<PlannedCall> plan_;
  EffectContext live_{};                // the live run's record
  Views live_views_{};
  bool live_running_ = false;
};

// A transition whose pictures it holds: the frame at any t, and the forward
// sequence of frames, call after call.
class Transition {
 public:
  Transition() = default;
  Transition(const Transition &) = delete;
  Transition &operator=(const Transition &) = delete;

  // Fills the record, runs InitEffect and plans the frames. FROM, TO and the
  // mask must share one size (the caller scales them). `mask` is needed for
  // MaskFade only. The module must outlive the transition.
  Status prepare(const Module &module, const Settings &settings, const Picture &from, const Picture &to,
                 const GreyPicture *mask);

  // The frame at time t, as ViewTransition::frame_at gives it from these
  // pictures; many threads may call it at once. `out` is made the frame's
  // size and layout.
  Status frame_at(double t, FrameBuffer &out) const;

  // The Effect calls planned (one per frame after the first, FROM itself).
  int planned_frames() const { return views_.planned_frames(); }
  const std::vector<PlannedCall> &plan() const { return views_.plan(); }
  // Claims what the forward sequence needs: for MaskFade the loaded
  // library's module-wide state, refused while another forward MaskFade
  // plays on the same library. next_frame claims it on the first frame;
  // call start() first to learn why it would refuse.
  Status start();
  // Runs the next frame's Effect call(s). False, with nothing drawn, once the
  // transition has ended or all planned frames are spent, or when start()
  // refused (status() then says why).
  bool next_frame();
  bool ended() const { return ended_; }
  const Status &status() const { return status_; }
  int frames_done() const { return calls_; }

  const FrameBuffer &frame() const { return frame_; }
  // The picture srcBits points to (TO; MaskFade: FROM), and MaskFade's overlay.
  const FrameBuffer &source() const { return source_; }
  const FrameBuffer &overlay() const { return overlay_; }
  // The forward sequence's record.
  const EffectContext &record() const { return record_; }
  // The record as InitEffect left it (derived totalSteps, rate, ...).
  const EffectContext &initialised() const { return views_.initialised(); }
  EffectKind kind() const { return views_.kind(); }

 private:
  const FrameBuffer &from_picture() const { return kind() == EffectKind::mask_fade ? source_ : from_; }
  const FrameBuffer &to_picture() const { return kind() == EffectKind::mask_fade ? overlay_ : source_; }
  ViewTransition::Views held(uint8_t *out, int pitch) const;

  ViewTransition views_;  // the plan, drawn from the pictures below
  FrameBuffer frame_, from_, source_, overlay_;
  EffectContext record_{};
  int calls_ = 0;
  bool ended_ = false, started_ = false;
  Status status_;
};

}  // namespace qel
