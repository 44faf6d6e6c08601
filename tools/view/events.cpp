// events.cpp - waiting for window events without SDL's self-wakeup on X11.
#include "events.h"

#include <X11/Xlib.h>
#include <poll.h>

#include <cerrno>

#include <algorithm>
#include <chrono>

namespace view {

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until `until` (never negative), or -1 for no limit.
int left_ms(int timeout_ms, Clock::time_point until) {
  if (timeout_ms < 0) return -1;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
  return static_cast<int>(std::max<long long>(0, left));
}

bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0;
}

}  // namespace

EventWait::Woken EventWait::next(SDL_Event &e, int timeout_ms, int input) {
  return display_ ? next_x11(e, timeout_ms, input) : next_sdl(e, timeout_ms, input);
}

EventWait::Woken EventWait::next_x11(SDL_Event &e, int timeout_ms, int input) {
  Display *display = static_cast<Display *>(display_);
  const auto until = Clock::now() + std::chrono::milliseconds(std::max(timeout_ms, 0));
  for (;;) {
    SDL_PumpEvents();
    if (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) return Woken::event;
    // Events that came in while a reply was awaited (SDL's handlers and
    // the window's updates wait for some) are in Xlib's queue, no longer
    // on the socket: they are pumped before any sleep. XPending also
    // sends what is buffered.
    if (XPending(display) > 0) continue;
    pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {input, POLLIN, 0}};
    const int n = ::poll(fds, input >= 0 ? 2 : 1, left_ms(timeout_ms, until));
    if (n > 0 && input >= 0 && fds[1].revents) return Woken::input;
    if (n == 0 || (n < 0 && errno != EINTR)) return Woken::timeout;
    // The display's connection readable, or a signal (SIGINT and SIGTERM
    // become a quit event at the next pump): pumped again.
  }
}

EventWait::Woken EventWait::next_sdl(SDL_Event &e, int timeout_ms, int input) {
  if (input < 0) {
    const int got = timeout_ms < 0 ? SDL_WaitEvent(&e) : SDL_WaitEventTimeout(&e, timeout_ms);
    return got ? Woken::event : Woken::timeout;
  }
  // SDL's wait cannot watch a file as well: it waits in slices of 10 ms,
  // the input looked at between them.
  const auto until = Clock::now() + std::chrono::milliseconds(std::max(timeout_ms, 0));
  for (;;) {
    if (readable(input)) return Woken::input;
    const int left = left_ms(timeout_ms, until);
    if (SDL_WaitEventTimeout(&e, left < 0 ? 10 : std::min(left, 10))) return Woken::event;
    if (left == 0) return Woken::timeout;
  }
}

}  // namespace view
