// player.cpp - holds, changes and keys.
#include "player.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include "change.h"
#include "engine.h"
#include "qel/catalog.h"

namespace view {

namespace {

using Clock = std::chrono::steady_clock;

std::string hex_colour(uint32_t rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "%06X", rgb & 0xFFFFFF);
  return text;
}

void complain(const std::string &line) { std::fprintf(stderr, "qel-view: %s\n", line.c_str()); }

// --stats: a change's frames, and per frame the library's call and SDL's
// update of the window.
void report(int frames, Clock::duration library, Clock::duration update, const std::string &args) {
  auto us = [&](Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count() / frames; };
  std::fprintf(stderr, "qel-view: %s: %d frames, %.0f us a frame in the library, %.0f us in the window's update\n",
               args.c_str(), frames, us(library), us(update));
}

}  // namespace

Player::Player(const qel::Module &module, const Options &options, std::vector<std::string> playlist, Screen &screen)
    : module_(module), o_(options), playlist_(std::move(playlist)), screen_(screen) {}

Target Player::target() const {
  Target t;
  t.width = screen_.width(), t.height = screen_.height(), t.depth = screen_.depth(), t.pitch = screen_.pitch();
  t.fit = fit_, t.background = background_;
  return t;
}

void Player::say(const std::string &line) {
  if (!o_.lockstep) return;
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// The next readable picture from `index` on, in `direction` (+1, -1): -1
// past either end of a show that does not loop.
int Player::step_from(int index, int direction) const {
  const int n = static_cast<int>(playlist_.size());
  int i = index;
  for (int tried = 0; tried < n; ++tried) {
    i += direction;
    if (i < 0 || i >= n) {
      if (!o_.loop) return -1;
      i = (i + n) % n;
    }
    if (!unreadable_.count(i)) return i;
  }
  return -1;
}

// Reads picture `index`, or the next readable one in `direction`; a picture
// that cannot be read is passed over with one line on stderr.
bool Player::load(int index, int direction, Slide &out) {
  for (int i = index; i >= 0; i = step_from(i, direction)) {
    if (unreadable_.count(i)) continue;
    if (Status st = make_slide(i, playlist_[static_cast<size_t>(i)], target(), out); st) return true;
    else complain("skipped: " + st.message());
    unreadable_.insert(i);
    if (unreadable_.size() == playlist_.size()) return false;
  }
  return false;
}

// The slide made on the thread, when it is picture `index` for this screen.
bool Player::take_next(int index, Slide &out) {
  if (!next_.pending() || next_.index() != index) return load(index, +1, out);
  if (Status st = next_.take(out); !st) {
    complain("skipped: " + st.message());
    unreadable_.insert(index);
    return unreadable_.size() < playlist_.size() && load(step_from(index, +1), +1, out);
  }
  if (!(out.target == target())) return load(index, +1, out);  // the screen changed meanwhile
  return true;
}

void Player::start_next() {
  const int n = step_from(current_.index, +1);
  if (n >= 0 && n != current_.index) next_.start(n, playlist_[static_cast<size_t>(n)], target());
}

void Player::show_whole(const Slide &s) {
  const size_t row = static_cast<size_t>(s.frame.width) * (s.frame.depth / 8);
  for (int y = 0; y < s.frame.height; ++y)
    std::memcpy(screen_.pixels() + static_cast<size_t>(y) * screen_.pitch(), s.frame.row(y), row);
  screen_.present();
}

// A new window size: the current picture fitted again and shown.
void Player::refit() {
  next_.cancel();
  if (Status st = screen_.refresh(); !st) complain(st.message());
  Slide again;
  if (make_slide(current_.index, current_.path, target(), again)) current_ = std::move(again);
  show_whole(current_);
  say("fitted " + std::to_string(screen_.width()) + "x" + std::to_string(screen_.height()));
  start_next();
}

Player::Key Player::translate(const SDL_Event &e) {
  if (e.type == SDL_QUIT) return Key::quit;
  if (e.type == SDL_WINDOWEVENT) {
    if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) return Key::resized;
    // The surface still holds the picture: shown again, nothing redrawn.
    if (e.window.event == SDL_WINDOWEVENT_EXPOSED) screen_.present();
    return Key::none;
  }
  if (e.type != SDL_KEYDOWN) return Key::none;
  switch (e.key.keysym.sym) {
    case SDLK_RIGHT: case SDLK_SPACE: return Key::next;
    case SDLK_LEFT: return Key::previous;
    case SDLK_p: return Key::pause;
    case SDLK_f: return Key::full_screen;
    case SDLK_q: case SDLK_ESCAPE: return Key::quit;
    default: return Key::none;
  }
}

// The first key among the events that come within `timeout_ms` (-1: no
// limit; the process sleeps meanwhile).
Player::Key Player::poll(int timeout_ms) {
  SDL_Event e;
  const auto until = Clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
  for (;;) {
    int wait = -1;
    if (timeout_ms >= 0)
      wait = static_cast<int>(std::max<long long>(
          0, std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count()));
    if (events_.next(e, wait) != EventWait::Woken::event) return Key::none;
    if (const Key k = translate(e); k != Key::none) return k;
    if (timeout_ms >= 0 && Clock::now() >= until) return Key::none;
  }
}

bool Player::stdin_line() {
  if (stdin_closed_) return false;
  pollfd p{STDIN_FILENO, POLLIN, 0};
  while (::poll(&p, 1, 0) > 0) {
    char buffer[256];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) {
      stdin_closed_ = true;
      break;
    }
    stdin_buffer_.append(buffer, static_cast<size_t>(n));
  }
  const size_t end = stdin_buffer_.find('\n');
  if (end == std::string::npos) return false;
  stdin_buffer_.erase(0, end + 1);
  return true;
}

// Lockstep: a line on stdin (Key::step) or a key, whichever comes first;
// the process sleeps on both at once. stdin closed means the test has gone:
// quit.
Player::Key Player::wait_step() {
  for (;;) {
    if (stdin_line()) return Key::step;
    if (stdin_closed_) return Key::quit;
    SDL_Event e;
    if (events_.next(e, -1, STDIN_FILENO) != EventWait::Woken::event) continue;
    if (const Key k = translate(e); k != Key::none) return k;
  }
}

// The hold of the current picture: what ends it (next when its time is up).
Player::Key Player::hold() {
  const auto end = Clock::now() + std::chrono::duration<double>(o_.hold);
  for (;;) {
    Key k;
    if (o_.lockstep) {
      k = wait_step();
      if (k == Key::step) {
        if (!paused_) return Key::next;
        say("paused");
        continue;
      }
    } else if (paused_ || step_from(current_.index, +1) < 0) {
      k = poll(-1);  // nothing due: sleep until a key
    } else {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      if (left <= 0) return Key::next;
      k = poll(static_cast<int>(std::min<long long>(left, 1 << 30)));
      if (k == Key::none) continue;
    }
    if (k == Key::pause) {
      paused_ = !paused_;
      say(paused_ ? "paused" : "resumed");
      continue;
    }
    if (k == Key::full_screen) {
      screen_.toggle_full_screen();
      continue;
    }
    if (k == Key::resized) {
      refit();
      continue;
    }
    if (k != Key::none) return k;
  }
}

// The settings of the next change: the effect choice of a show, the user's
// settings, MaskFade's mask and a key the picture never shows.
Status Player::prepare_change(const Slide &to, qel::ViewTransition &t, qel::GreyPicture &mask, double &units_per_second,
                              std::string &args) {
  show::ChangeSpec spec;
  spec.pattern = o_.pattern, spec.mask = o_.mask;
  spec.block_size = o_.block_size, spec.stride = o_.stride, spec.spread = o_.spread;
  choice_.choose(module_, changes_, spec);
  if (qel::effect_kind(spec.effect) == qel::EffectKind::stride_dissolve) choice_.choose_stride(spec);
  // -e random gives every effect a pattern or mask; settings of one effect
  // stay off the others.
  const qel::EffectKind kind = qel::effect_kind(spec.effect);
  const bool wipe = kind == qel::EffectKind::column_wipe || kind == qel::EffectKind::row_wipe;
  const bool fade = kind == qel::EffectKind::mask_fade;
  if (!wipe) spec.pattern.clear();
  if (!fade) spec.mask.clear(), spec.spread.reset();
  if (kind != qel::EffectKind::stride_dissolve) spec.stride.reset();
  if (kind == qel::EffectKind::ordered_dissolve || fade) spec.block_size.reset();
  qel::Settings s;
  const int w = screen_.width(), h = screen_.height();
  if (Status st = show::resolve_settings(module_, spec, screen_.depth(), "--", s); !st) return st;
  if (fade) {
    const std::string name = spec.mask.empty() ? qel::find_parameter(kind, "mask")->default_value.word : spec.mask;
    std::vector<std::string> notes;
    if (Status st = show::load_change_mask(name, w, h, mask, notes); !st) return st;
    if (!show::unused_key(to.picture, screen_.depth(), s.key_rgb)) complain("every colour occurs in " + to.path);
    spec.mask = name;
  }
  if (Status st = qel::check_band_size(module_, s, w, h); !st) return st;
  double time = 0;
  if (Status st = show::transition_time(module_, s, w, h, fade ? &mask : nullptr, time); !st) return st;
  units_per_second = time / o_.transition;
  // The plan only says how many frames a lockstep run takes; a live run
  // follows the clock.
  s.elapsed = o_.lockstep ? *o_.lockstep : time / std::max(1.0, std::ceil(o_.transition * screen_.refresh_rate()));
  s.max_frames = 1000000;
  if (Status st = t.prepare(module_, s, w, h, fade ? &mask : nullptr); !st) return st;
  args = "-e " + module_.effects()[static_cast<size_t>(s.effect)];
  if (s.option) args += " --option " + std::to_string(s.option);
  if (s.block_size) args += " --block-size " + std::to_string(s.block_size);
  if (fade) args += " --mask " + spec.mask + " --key " + hex_colour(s.key_rgb);
  return {};
}

// One change from the current picture, which the surface shows, to `to`.
// A key during the change ends it on TO; the key is handed back.
Player::Key Player::change(const Slide &to) {
  qel::ViewTransition t;
  qel::GreyPicture mask;
  double units_per_second = 0;
  std::string args;
  Status st = prepare_change(to, t, mask, units_per_second, args);
  ++changes_;
  const int row = current_.frame.pitch;
  if (st) st = t.begin_live({current_.frame.bytes.data(), row}, {to.frame.bytes.data(), row}, {screen_.pixels(), screen_.pitch()});
  if (!st) {
    complain("the change to " + to.path + " is a cut: " + st.message());
    show_whole(to);
    return Key::none;
  }
  say("change " + std::to_string(current_.index) + " " + std::to_string(to.index) + " " +
      std::to_string(t.planned_frames()) + " " + args);
  const double frame_seconds = 1.0 / screen_.refresh_rate();
  auto last = Clock::now();
  auto tick = last;
  Clock::duration library{}, update{};
  for (int frame = 1;; ++frame) {
    double elapsed;
    if (o_.lockstep) {
      elapsed = *o_.lockstep;
    } else {
      const auto now = Clock::now();
      // The first frame is given one display frame's time, not the time
      // spent preparing.
      elapsed = (frame == 1 ? frame_seconds : std::chrono::duration<double>(now - last).count()) * units_per_second;
      last = now;
    }
    const auto before = Clock::now();
    const bool more = t.live_call(elapsed);
    const auto drawn = Clock::now();
    screen_.present();
    library += drawn - before, update += Clock::now() - drawn;
    say("frame " + std::to_string(frame));
    if (!more) {
      if (o_.stats) report(frame, library, update, args);
      return Key::none;
    }
    Key k;
    if (o_.lockstep) {
      k = wait_step();
    } else {
      // Paced by the display: the next frame at its next refresh.
      tick += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(frame_seconds));
      const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(tick - Clock::now()).count();
      if (wait < 0) tick = Clock::now();
      k = poll(static_cast<int>(std::max<long long>(0, wait)));
    }
    if (k == Key::step || k == Key::none) continue;
    if (k == Key::full_screen) {
      screen_.toggle_full_screen();
      continue;
    }
    t.end_live();
    if (k != Key::resized) show_whole(to);
    return k;
  }
}

Status Player::configure() {
  if (!qel::parse_fit(o_.fit, fit_)) return Status::error("unknown --fit '" + o_.fit + "'; use contain, cover or stretch");
  if (!o_.background.empty())
    if (Status st = show::parse_colour("--background", o_.background, background_); !st) return st;
  if (!o_.seed.empty()) {
    uint64_t seed = 0;
    if (Status st = show::parse_seed(o_.seed, seed); !st) return st;
    seed_ = seed;
  }
  return choice_.init(module_, o_.effects, seed_);
}

int Player::run() {
  events_ = EventWait(screen_.x11_display());
  if (!load(0, +1, current_)) {
    complain("none of the pictures could be read");
    return 2;
  }
  say("window " + std::to_string(screen_.x11_window()) + " " + std::to_string(screen_.depth()));
  show_whole(current_);
  say("show " + std::to_string(current_.index) + " " + current_.path);
  start_next();
  Key pending = Key::none;
  for (;;) {
    const Key k = pending != Key::none ? pending : hold();
    pending = Key::none;
    if (k == Key::quit) break;
    if (k == Key::resized) {
      refit();
      continue;
    }
    if (k == Key::pause) {
      paused_ = !paused_;
      say(paused_ ? "paused" : "resumed");
      continue;
    }
    if (k != Key::next && k != Key::previous) continue;
    const int direction = k == Key::next ? +1 : -1;
    const int index = step_from(current_.index, direction);
    if (index < 0 || index == current_.index) continue;  // the first or last picture of a show without --loop
    Slide to;
    const bool got = direction > 0 ? take_next(index, to) : (next_.cancel(), load(index, -1, to));
    if (!got) {
      if (unreadable_.size() + 1 >= playlist_.size()) say("show " + std::to_string(current_.index) + " " + current_.path);
      continue;
    }
    pending = change(to);
    current_ = std::move(to);
    say("show " + std::to_string(current_.index) + " " + current_.path);
    if (pending == Key::resized) {
      refit();
      pending = Key::none;
    } else {
      start_next();
    }
  }
  next_.cancel();
  say("quit");
  return 0;
}

}  // namespace view
