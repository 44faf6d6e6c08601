// qel-view - pictures one after another in a window or full screen, each
// change drawn by QEL_EffectDLL straight into the window's surface.
//
//   qel-view PICTURE... | FOLDER [options]
#include <cstdio>

#include "options.h"
#include "player.h"
#include "playlist.h"
#include "qel/module.h"
#include "screen.h"

#ifndef QEL_VERSION
#error "QEL_VERSION comes from the build (the project's version)"
#endif

// Parses the options, orders the pictures, loads the effect module and opens the window, then
// returns the player's exit code. A step that fails here prints one line on stderr and returns 2,
// while help and version return 0 before any of that work starts. The seed stays unset when none
// was given, which differs from a seed of 0. configure() runs before the screen is opened, so a
// bad setting is reported without a window; run() needs both done.
int main(int argc, char **argv) {
  view::Options o;
  auto fail = [](const std::string &why) {
    std::fprintf(stderr, "qel-view: %s\n", why.c_str());
    return 2;
  };
  if (qel::Status st = view::parse_args(argc, argv, o); !st) return fail(st.message());
  if (o.help) {
    std::fputs(view::usage().c_str(), stdout);
    return 0;
  }
  if (o.version) {
    std::printf("qel-view %s\n", QEL_VERSION);
    return 0;
  }
  std::optional<uint64_t> seed;
  if (!o.seed.empty()) {
    uint64_t n = 0;
    if (qel::Status st = show::parse_seed(o.seed, n); !st) return fail(st.message());
    seed = n;
  }
  std::vector<std::string> playlist;
  if (qel::Status st = view::make_playlist(o.inputs, o.sort == "date" ? view::SortBy::date : view::SortBy::name,
                                           o.shuffle, seed, playlist);
      !st)
    return fail(st.message());
  qel::Module module;
  if (qel::Status st = module.open(o.module.empty() ? qel::Module::default_path() : o.module); !st)
    return fail(st.message());
  view::Screen screen;
  view::Player player(module, o, std::move(playlist), screen);
  if (qel::Status st = player.configure(); !st) return fail(st.message());
  if (qel::Status st = screen.open(o.width, o.height, o.full_screen); !st) return fail(st.message());
  return player.run();
}
