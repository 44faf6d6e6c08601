// events.h - the viewer's sleep until a window event (or a line on stdin).
//
// SDL's own wait (SDL_WaitEvent, SDL_WaitEventTimeout) on X11 wakes itself
// with a client message sent to the window over a second X connection of
// its own, each time an event is queued while it sleeps: every key it waits
// for sends one. Nothing orders that request against the window's
// destruction on the main connection: when the server takes the
// destruction first, the message fails with BadWindow, and Xlib's default
// handler ends the program with status 1 as SDL closes that connection at
// quit. So on X11 the viewer sleeps in poll() on the display's connection
// and lets SDL_PumpEvents read what came: nothing is sent to wake it.
// Under other video drivers SDL's wait is used.
#pragma once

#include <SDL.h>

namespace view {

class EventWait {
 public:
  // `x11_display`: the X11 connection of the window (Screen::x11_display),
  // or null for SDL's own wait.
  explicit EventWait(void *x11_display = nullptr) : display_(x11_display) {}

  enum class Woken { event, input, timeout };
  // The next event into `e`, waiting at most `timeout_ms` (-1: no limit);
  // the file descriptor `input` (-1: none) turning readable ends the wait
  // too.
  Woken next(SDL_Event &e, int timeout_ms, int input = -1);

 private:
  Woken next_x11(SDL_Event &e, int timeout_ms, int input);
  Woken next_sdl(SDL_Event &e, int timeout_ms, int input);
  void *display_;
};

}  // namespace view
