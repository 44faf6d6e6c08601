// screen.cpp - an SDL window and its surface at the display's own depth.
#include "screen.h"

#include <SDL_syswm.h>
// Xlib, which SDL_syswm.h takes in on X11, names its own result type Status.
#undef Status

namespace view {

namespace {

// The frame depth whose layout a surface format is, or 0.
int frame_depth_of(Uint32 format) {
  switch (format) {
    case SDL_PIXELFORMAT_RGB565: return 16;
    case SDL_PIXELFORMAT_BGR24: return 24;  // bytes B, G, R in memory
    case SDL_PIXELFORMAT_RGB888:            // X-R-G-B, little-endian
    case SDL_PIXELFORMAT_ARGB8888: return 32;
    default: return 0;
  }
}

// The window system's handles of `window`, where they are X11's.
bool x11_info(SDL_Window *window, SDL_SysWMinfo &info) {
  SDL_VERSION(&info.version);
  return SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11;
}

}  // namespace

Screen::~Screen() {
  release_shadow();
  if (window_) SDL_DestroyWindow(window_);
  if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void Screen::release_shadow() {
  if (shadow_) SDL_FreeSurface(shadow_);
  shadow_ = nullptr;
}

Status Screen::open(int width, int height, bool full_screen) {
  // The window system's own framebuffer, at the display's depth: SDL would
  // otherwise stand a 32-bit texture of its renderer in front of it, drawn
  // and converted on every update.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return Status::error(std::string("cannot open the display: ") + SDL_GetError());
  video_ = true;
  Uint32 flags = SDL_WINDOW_RESIZABLE | (full_screen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  window_ = SDL_CreateWindow("qel-view", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
  if (!window_) return Status::error(std::string("cannot open a window: ") + SDL_GetError());
  return refresh();
}

Status Screen::refresh() {
  release_shadow();
  surface_ = SDL_GetWindowSurface(window_);
  if (!surface_) return Status::error(std::string("the window has no surface: ") + SDL_GetError());
  SDL_Surface *target = surface_;
  depth_ = frame_depth_of(surface_->format->format);
  if (depth_ == 0) {
    // The frame layout of the surface's bits per pixel, converted by SDL.
    const int bits = surface_->format->BitsPerPixel;
    depth_ = bits <= 16 ? 16 : bits == 24 ? 24 : 32;
    const Uint32 format = depth_ == 16 ? SDL_PIXELFORMAT_RGB565 : depth_ == 24 ? SDL_PIXELFORMAT_BGR24 : SDL_PIXELFORMAT_RGB888;
    shadow_ = SDL_CreateRGBSurfaceWithFormat(0, surface_->w, surface_->h, depth_, format);
    if (!shadow_) return Status::error(std::string("cannot make a drawing surface: ") + SDL_GetError());
    target = shadow_;
  }
  width_ = target->w, height_ = target->h, pitch_ = target->pitch;
  pixels_ = static_cast<uint8_t *>(target->pixels);
  return {};
}

void Screen::toggle_full_screen() {
  const bool on = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window_, on ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

std::string Screen::layout_name() const {
  const char *name = depth_ == 16 ? "16-bit 5-6-5" : depth_ == 24 ? "24-bit B-G-R" : "32-bit X-R-G-B";
  return std::string(name) + (direct() ? "" : " (converted to the window's " +
                                                   std::string(SDL_GetPixelFormatName(surface_->format->format)) + ")");
}

unsigned long Screen::x11_window() const {
  SDL_SysWMinfo info;
  return x11_info(window_, info) ? static_cast<unsigned long>(info.info.x11.window) : 0;
}

void *Screen::x11_display() const {
  SDL_SysWMinfo info;
  return x11_info(window_, info) ? info.info.x11.display : nullptr;
}

int Screen::refresh_rate() const {
  SDL_DisplayMode mode;
  if (SDL_GetWindowDisplayMode(window_, &mode) != 0 || mode.refresh_rate <= 0) return 60;
  return mode.refresh_rate;
}

void Screen::present() {
  if (shadow_) SDL_BlitSurface(shadow_, nullptr, surface_, nullptr);
  SDL_UpdateWindowSurface(window_);
}

}  // namespace view
