// options.cpp - qel-view's command line and its help.
#include "options.h"

#include <cmath>
#include <cstdlib>

#include "qel/catalog.h"
#include "qel/command_line.h"
#include "qel/transition.h"
#include "show_defaults.h"

namespace view {

// Turns the command line into an Options value and supplies the help text. parse_args checks
// numbers as it reads them, but keeps words such as the fit, effects, background and seed as text,
// which main and the player check later. The help takes its wipe patterns and mask names from the
// library's lists, so they follow the catalog; the defaults it quotes are typed by hand and must
// be changed together with the values in Options and the show's defaults.
std::string usage() {
  return "usage: qel-view PICTURE... [options]    the pictures one after another\n"
         "       qel-view FOLDER [options]        every picture in the folder\n"
         "\n"
         "  --hold S             seconds each picture is shown alone (default 2)\n"
         "  --transition S       seconds of each change (default 1)\n"
         "  -e, --effect LIST    effects in turn, A,B,C (default: all), or random\n"
         "  --seed N             makes -e random, --shuffle and RandomDot's strides the same every run\n"
         "  --pattern P          wipes: " + qel::wipe_pattern_list(", ", nullptr) + "\n" +
         "  --block-size N       band size of the wipes, tile size of RandomDot\n"
         "  --stride N           RandomDot: a prime that does not divide the block size\n"
         "  --spread N           MaskFade: 1 ... 32511 steps over which pixels start\n"
         "  --mask M             MaskFade: a grey picture, or " + qel::join_names(qel::mask_names(), ", ", nullptr) + "\n" +
         "  --fit F              contain (default: letterboxed), cover (filled, cropped), stretch\n"
         "  --background RRGGBB  colour around a contained picture (default 000000)\n"
         "  --sort name|date     a folder's pictures by name (default) or by the date taken (EXIF)\n"
         "  --shuffle            the pictures in a random order (--seed fixes it)\n"
         "  --loop               start again after the last picture\n"
         "  --size WxH           the window's size (default 960x540)\n"
         "  --full-screen        start full screen\n"
         "  --module PATH        the effect module (default: QEL_EffectDLL.so beside qel-view)\n"
         "  --stats              each change's frames and what they cost, on stderr\n"
         "  --lockstep T         for tests: T time units a frame, each frame waits for a line on stdin\n"
         "\n"
         "keys: right arrow or space next, left arrow previous, p pause, f full screen, q or Esc quit\n";
}


// Stops at the first error, with `o` filled up to that point, so the caller must not use it then.
// An option given twice keeps its last value, while pictures add up in the order given.
Status parse_args(int argc, char **argv, Options &o) {
  // Set before the loop so that --hold and --transition can override them; Options itself starts
  // both at 0.
  o.hold = show::kDefaultHold, o.transition = show::kDefaultTransition;
  qel::CommandLine line(argc, argv);
  while (line.next()) {
    const std::string &arg = line.arg();
    // A fresh Status means success, so the flags that take no value pass the check at the end of
    // the loop.
    Status st;
    if (arg == "-h" || arg == "--help") o.help = true;
    else if (arg == "--version") o.version = true;
    else if (arg == "--shuffle") o.shuffle = true;
    else if (arg == "--loop") o.loop = true;
    else if (arg == "--stats") o.stats = true;
    else if (arg == "--full-screen") o.full_screen = true;
    else if (arg == "-e" || arg == "--effect") st = line.value(o.effects);
    else if (arg == "--pattern") st = line.value(o.pattern);
    else if (arg == "--mask") st = line.value(o.mask);
    else if (arg == "--fit") st = line.value(o.fit);
    else if (arg == "--background") st = line.value(o.background);
    else if (arg == "--sort") {
      st = line.value(o.sort);
      // Testing `st` first keeps the error for a missing value from being replaced by this one.
      if (st && o.sort != "name" && o.sort != "date") st = Status::error("--sort takes name or date, got '" + o.sort + "'");
    } else if (arg == "--seed") st = line.value(o.seed);
    else if (arg == "--module") st = line.value(o.module);
    else if (arg == "--block-size") st = line.whole(o.block_size, 0, 32767);
    else if (arg == "--stride") st = line.whole(o.stride, 0, 65535);
    else if (arg == "--spread") st = line.whole(o.spread, -100000, 100000);
    else if (arg == "--hold") st = line.real(o.hold, 0, 86400);
    else if (arg == "--transition") st = line.real(o.transition, 0.01, 3600);
    else if (arg == "--lockstep") st = line.real(o.lockstep.emplace(), 0.001, 32767);
    else if (arg == "--size") {
      st = line.size(o.width, o.height, 16, 16384);
    } else if (arg.size() > 1 && arg[0] == '-') {
      // A lone "-" is one character long, so it is not caught here and counts as a picture.
      st = Status::error("unknown option " + arg + " (see qel-view --help)");
    } else {
      o.inputs.push_back(arg);
    }
    // Help and version do not end the loop: "--help --bogus" returns the error for --bogus, and
    // main never gets to print the help.
    if (!st) return st;
  }
  // An empty list of inputs is not an error here; it goes on to make_playlist as it is.
  return {};
}

}  // namespace view
