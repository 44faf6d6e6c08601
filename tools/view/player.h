// player.h - the viewer's loop: a picture held, a change played into the
// window's surface, the keys.
//
// While a picture is held nothing is drawn: the loop sleeps until the hold
// ends or a key comes (events.h). A change is a live run of the
// library on the surface (ViewTransition::begin_live): each frame one Effect
// call given the time the clock measured since the last, then the surface
// shown, then a sleep to the display's next frame. The next picture is read
// and fitted on a thread while the current one is held.
//
// In lockstep mode (tests) every frame is given the same time, and after
// each frame and each picture shown whole the viewer writes a line on
// stdout and waits for a line on stdin (or a key) before going on:
//
//   window ID DEPTH          at the start: the X11 window and the surface's depth
//   show INDEX PATH          a picture shown whole, its hold begun
//   change FROM TO FRAMES ARGS...   a change begun: qel-render's arguments for it
//   frame K                  frame K of the change on screen (1 ... FRAMES)
//   fitted WxH               the window resized, the picture fitted again and shown
//   paused / resumed / quit
#pragma once

#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "choice.h"
#include "events.h"
#include "options.h"
#include "qel/module.h"
#include "screen.h"
#include "slide.h"

namespace view {

class Player {
 public:
  Player(const qel::Module &module, const Options &options, std::vector<std::string> playlist, Screen &screen);
  // Checks the settings that need no window (fit, colours, seed, effects).
  Status configure();
  // On the open screen: 0 on quitting, 2 when no picture could be read.
  int run();

 private:
  enum class Key { none, step, next, previous, pause, full_screen, quit, resized };
  Key translate(const SDL_Event &e);
  Key poll(int timeout_ms);
  Key wait_step();
  bool stdin_line();
  Key hold();
  Key change(const Slide &to);
  Status prepare_change(const Slide &to, qel::ViewTransition &t, qel::GreyPicture &mask, double &seconds_per_unit,
                        std::string &args);
  int step_from(int index, int direction) const;
  bool load(int index, int direction, Slide &out);
  bool take_next(int index, Slide &out);
  void show_whole(const Slide &s);
  void refit();
  void start_next();
  void say(const std::string &line);
  Target target() const;

  const qel::Module &module_;
  const Options &o_;
  std::vector<std::string> playlist_;
  Screen &screen_;
  EventWait events_;
  show::EffectChoice choice_;
  std::optional<uint64_t> seed_;
  qel::Fit fit_ = qel::Fit::contain;
  uint32_t background_ = 0;
  std::set<int> unreadable_;
  Slide current_;
  SlideMaker next_;
  int changes_ = 0;
  bool paused_ = false;
  std::string stdin_buffer_;
  bool stdin_closed_ = false;
};

}  // namespace view
