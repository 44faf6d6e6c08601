// screen.h - the window and the surface the effects draw into.
//
// The library draws straight into the window's own surface, in the layout
// the display gives: 5-6-5 at 16 bits, B-G-R bytes at 24, X-R-G-B at 32 (the
// frame layouts of qel/picture.h). A display whose surface is in another
// layout (B-G-R-X at 32 bits, say) gets a surface of the nearest frame
// layout beside the window's, copied over by SDL on each update.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

#include "qel/status.h"

namespace view {

using qel::Status;

class Screen {
 public:
  Screen() = default;
  ~Screen();
  Screen(const Screen &) = delete;
  Screen &operator=(const Screen &) = delete;

  Status open(int width, int height, bool full_screen);
  // After a resize or a change of full screen: the window's surface anew.
  Status refresh();
  void toggle_full_screen();

  // The surface drawn into, its layout and size.
  int depth() const { return depth_; }
  int width() const { return width_; }
  int height() const { return height_; }
  int pitch() const { return pitch_; }
  uint8_t *pixels() const { return pixels_; }
  // Whether the window's own surface is drawn into (else a surface beside it).
  bool direct() const { return shadow_ == nullptr; }
  std::string layout_name() const;
  // The X11 window id where the display is X11, else 0.
  unsigned long x11_window() const;
  // The X11 connection (Display *) of the window where the display is X11,
  // else null.
  void *x11_display() const;
  // The display's refresh rate in frames a second (60 where it says none).
  int refresh_rate() const;

  // Shows what the surface holds.
  void present();

 private:
  void release_shadow();
  SDL_Window *window_ = nullptr;
  SDL_Surface *surface_ = nullptr, *shadow_ = nullptr;
  uint8_t *pixels_ = nullptr;
  int depth_ = 0, width_ = 0, height_ = 0, pitch_ = 0;
  bool video_ = false;
};

}  // namespace view
