// options.cpp - parsing the command line into Options, and the usage text.
#include "options.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "decode.h"
#include "frame_rate.h"
#include "qel/catalog.h"
#include "qel/command_line.h"
#include "qel/picture.h"
#include "qel/transition.h"
#include "show_defaults.h"

namespace render {

namespace {

// An option's default in the help, from the host's catalog.
std::string default_of(qel::EffectKind kind, const char *word) {
  // A word the catalog does not list for this effect gives an empty string, so the help would show
  // an empty default instead of the lookup result being dereferenced as null.
  const qel::ParameterInfo *p = qel::find_parameter(kind, word);
  return p ? p->default_value.text() : std::string();
}

}  // namespace

// Built at run time because the wipe patterns, masks, eases, spread range, MaskFade defaults and
// frame limits come from the catalog and constants, and so follow them when they change. The other
// defaults and ranges are typed into the text and must be edited by hand together with parse_args
// and Options.
std::string usage() {
  const qel::EffectKind fade = qel::EffectKind::mask_fade;
  const qel::Range spread = qel::parameter_range(fade, "spread");
  // Neighbouring literals are joined before any + is applied. Around a computed piece each + needs
  // a std::string on one side, since two literals cannot be added; keep that in mind when
  // inserting a value into the text.
  return "usage: qel-render PICTURE PICTURE PICTURE... [options] -o OUT   a show\n"
         "       qel-render FOLDER [options] -o OUT                       a show of a folder's pictures\n"
         "       qel-render --show FILE [options] -o OUT                  a show written in a file\n"
         "       qel-render [FROM TO] [-e EFFECT] [options] -o OUT        one transition (a show of two)\n"
         "       qel-render --list          the module's effects and their options\n"
         "       qel-render --demo DIR      every effect and pattern from the built-in pictures\n"
         "       qel-render --version       this program's version and the module it loads\n"
         "\n"
         "  PICTURE, FROM TO     pictures (PNG, JPEG, WebP, GIF; not BMP or TGA), or clips (MP4, WebM,\n"
         "                       MKV, MOV, animated GIF and WebP); none: the built-in pair\n"
         "  -e, --effect E       effect name or index (see --list); none: the show's first\n"
         "  -o, --output OUT     .webp .gif (animated), name%04d.png (frames), .png with --sheet,\n"
         "                       .mp4 .webm (through ffmpeg), .y4m (raw video); .png or .webp with --at;\n"
         "                       - for standard output (with --format)\n"
         "  --format F           webp, gif, png, mp4, webm, y4m: the output's format where its\n"
         "                       name has no extension (-, a FIFO)\n"
         "  --module PATH        the effect module (default: QEL_EffectDLL.so beside qel-render)\n"
         "  --pattern P          wipes: " + qel::wipe_pattern_list(", ", nullptr) + "\n" +
         "  --block-size N       band size of the wipes, tile size of RandomDot (0: default)\n"
         "  --duration N         time units of the transition (0: default)\n"
         "  --option N           the record's option, raw\n"
         "  --stride N           RandomDot: a prime that does not divide the block size\n"
         "  --spread N           MaskFade: " + spread.text() + " steps over which pixels start (default " +
         default_of(fade, "spread") + ")\n" +
         "  --mask M             MaskFade: a grey picture, or " + qel::join_names(qel::mask_names(), ", ", nullptr) +
         " (default " + default_of(fade, "mask") + ")\n" +
         "  --key RRGGBB         MaskFade: the overlay colour left transparent (default " + default_of(fade, "key") + ")\n" +
         "  --depth D            frame layout: 16 (5-6-5), 24 (B-G-R), 32 (X-R-G-B; default)\n"
         "  --fps F              frames per second of the output (default 30)\n"
         "  --elapsed T          time units per frame (default 1)\n"
         "  --ease E             " + qel::join_names(qel::ease_names(), ", ", nullptr) + ": shapes time, same total\n" +
         "  --size WxH           size of the output (default: the first picture's; 320x200 built in)\n"
         "  --fit F              contain (default: letterboxed), cover (filled, cropped), stretch\n"
         "  --background RRGGBB  colour around a contained picture (default 000000)\n"
         "  --hold S             seconds each picture is shown alone (show: 2; FROM 0.4 and TO 0.9)\n"
         "  --transition S       seconds of each change (show: 1); fixes its frames at S x fps\n"
         "  -e LIST | random     a show cycles through the effects (default: all), or draws them\n"
         "                       (two pictures: the first change's)\n"
         "  --seed N             makes -e random and RandomDot's strides the same every run\n"
         "  --motion M           a show's stills move: none (default), in, out, pan, or auto\n"
         "                       (zooms in and out in turn, pans portraits and panoramas)\n"
         "  --zoom Z             how far a move zooms, 1 ... 8 (default 1.15)\n"
         "  --motion-ease E      the move's own ease (default linear)\n"
         "  --show FILE          one picture a line: PATH hold=S effect=E transition=S motion=M\n"
         "                       zoom=Z focus=X,Y pattern=...\n"
         "  --sort name | date   a FOLDER's pictures and clips by name (default) or EXIF date\n"
         "  --audio FILE         a track under a video show, cut to its length and faded out\n"
         "  --quality Q          0 ... 100: WebP, MP4 and WebM quality (see docs/render.md)\n"
         "  --lossless           MP4: x264 at qp 0; WebM: VP9 lossless\n"
         "  --frames A:B         a show's frames A up to B (not included), video alone, to be joined\n"
         "  --segment K/N        the K-th of N parts of even work of a show (K from 1), video alone\n"
         "  --join PART...       the parts (all that follow, up to the next option) joined into -o,\n"
         "                       with the show's sound; give the show as for its parts\n"
         "  --max-frames N       most frames of a transition (default " + std::to_string(show::kDefaultMaxFrames) +
         ") and of a show (" + std::to_string(show::kDefaultMaxShowFrames) + ")\n" +
         "  --no-scale           refuse pictures of different sizes instead of scaling them\n"
         "  --max-pixels N       refuse any picture or mask of more pixels, from its header\n"
         "                       (default and most: 67108864)\n"
         "  --sheet N            write one PNG contact sheet of N frames\n"
         "  --at T               write only the frame at time T (0 ... 1; of a show, of all\n"
         "                       its frames) as a still picture\n"
         "  --luma               write -e's grey map of when each pixel changes (.png or .pgm,\n"
         "                       --size WxH) for editors' luma wipes; MaskFade: its mask\n"
         "  --bits B             --luma: 16 (default) or 8 bits a pixel\n"
         "  --jobs N             threads encoding PNG frames and sheets (default: the cores)\n"
         "  --quiet              no progress, notes or summary\n";
}

// Each branch leaves its result in st, which is tested once at the foot of the loop, so the first
// bad option ends parsing with o partly filled. Checks here concern one option at a time;
// conflicts between options, such as --duration with --transition, are left to the caller. Effect,
// pattern, mask and ease names are stored as plain text, because the module is opened after
// parsing.
Status parse_args(int argc, char **argv, Options &o) {
  qel::CommandLine line(argc, argv);
  while (line.next()) {
    const std::string &arg = line.arg();
    // A fresh status for each word: branches that just set a flag leave it untouched and so count
    // as success.
    Status st;
    // Parsing goes on after --help, so a bad option later on the line is reported instead of the
    // usage text.
    if (arg == "-h" || arg == "--help") o.help = true;
    else if (arg == "--version") o.version = true;
    else if (arg == "--list") o.list = true;
    else if (arg == "--luma") o.luma = true;
    else if (arg == "--bits") {
      // The range lets 9 to 15 through, so the next line narrows it: 12 passes here and is refused
      // there. st is tested first because o.bits is an optional that may hold nothing after a
      // failure.
      st = line.whole(o.bits, 8, 16);
      if (st && *o.bits != 8 && *o.bits != 16) st = Status::error("--bits must be 8 or 16, got " + std::to_string(*o.bits));
    }
    else if (arg == "--no-scale") o.no_scale = true;
    else if (arg == "--quiet" || arg == "-q") o.quiet = true;
    else if (arg == "-e" || arg == "--effect") st = line.value(o.effect);
    else if (arg == "-o" || arg == "--output") st = line.value(o.output);
    else if (arg == "--format") st = line.value(o.format);
    else if (arg == "--module") st = line.value(o.module);
    else if (arg == "--demo") st = line.value(o.demo);
    else if (arg == "--pattern") st = line.value(o.pattern);
    else if (arg == "--mask") st = line.value(o.mask);
    else if (arg == "--key") st = line.value(o.key);
    else if (arg == "--ease") st = line.value(o.ease);
    else if (arg == "--block-size") st = line.whole(o.block_size, -32768, 32767);
    else if (arg == "--duration") st = line.whole(o.duration, -32768, 32767);
    else if (arg == "--option") st = line.whole(o.option, -32768, 32767);
    else if (arg == "--stride") st = line.whole(o.stride, 0, 65535);
    else if (arg == "--spread") st = line.whole(o.spread, -100000, 100000);
    else if (arg == "--sheet") st = line.whole(o.sheet, 1, 100);
    else if (arg == "--jobs") st = line.whole(o.jobs, 1, show::kMostJobs);
    else if (arg == "--max-pixels") st = line.whole(o.max_pixels, 1, imageio::kMaxPixels);
    else if (arg == "--fps") {
      // The limits apply to the number as typed; the conversion to a broadcast rate comes after.
      // 29.97 becomes 30000 / 1001, and 23.98 also lands within the 0.006 tolerance of 24000 /
      // 1001, while 25 stays 25.
      st = line.real(o.fps, 1, 120);
      o.fps = show::exact_frame_rate(o.fps);
      // Records that a rate was typed, which the value alone cannot tell: --fps 30 equals the
      // default. It is set on failure too, but the run then ends on st.
      o.fps_given = true;
    }
    else if (arg == "--elapsed") st = line.real(o.elapsed, 0.001, 32767);
    else if (arg == "--hold") st = line.real(o.hold.emplace(), 0, 3600);
    else if (arg == "--transition") st = line.real(o.transition.emplace(), 0.001, 3600);
    else if (arg == "--quality") st = line.whole(o.quality, 0, 100);
    else if (arg == "--max-frames") st = line.whole(o.max_frames, 1, 1000000);
    else if (arg == "--fit") st = line.value(o.fit);
    else if (arg == "--background") st = line.value(o.background);
    else if (arg == "--show") st = line.value(o.show);
    else if (arg == "--seed") st = line.value(o.seed);
    else if (arg == "--audio") st = line.value(o.audio);
    else if (arg == "--frames") st = line.value(o.frames);
    else if (arg == "--segment") st = line.value(o.segment);
    else if (arg == "--lossless") o.lossless = true;
    else if (arg == "--join") {
      // The parts are the words that follow, up to the next option.
      for (std::string part; line.word(part);) o.join.push_back(part);
      // The loop above takes the words up to the next option, so pictures have to stand before
      // --join or after another option. In "--join a.mp4 b.mp4 -o all.mp4" the parts are a.mp4 and
      // b.mp4; "--join -o all.mp4" has none and is refused.
      if (o.join.empty()) st = Status::error("--join needs the parts to join (--join part1.mp4 part2.mp4 ...)");
    }
    else if (arg == "--motion") st = line.value(o.motion);
    else if (arg == "--motion-ease") st = line.value(o.motion_ease);
    else if (arg == "--zoom") st = line.real(o.zoom.emplace(), 1, 8);
    else if (arg == "--sort") st = line.value(o.sort);
    else if (arg == "--at") {
      // Read into a local first, so that o.at stays unset on failure. Its presence is what selects
      // a still picture, which makes --at 0 (the first moment) different from leaving the option
      // out.
      double t = 0;
      st = line.real(t, 0, 1);
      if (st) o.at = t + 0.0;  // -0 is 0, and prints so
    } else if (arg == "--depth") {
      // The word is fetched as text before it is parsed, so that the refusal can quote what was
      // typed.
      std::string text;
      st = line.value(text);
      // Built after the text is read and before it is judged, so one message serves both a word
      // that is not a number and a number that is no frame depth.
      const Status bad = Status::error("--depth must be 16, 24 or 32, got " + text);
      // A missing value keeps the error already in st. Otherwise "abc" fails in parse_whole, and
      // 20 passes its 0 to 64 range but fails is_frame_depth; both end in the same message.
      // o.depth may hold the refused number by then, which does not matter as parsing stops.
      if (st && (!qel::parse_whole("--depth", text, 0, 64, o.depth) || !qel::is_frame_depth(o.depth))) st = bad;
    } else if (arg == "--size") {
      // Each side must lie between 8 and 4096.
      st = line.size(o.width, o.height, 8, 4096);
      // Tells a typed size from the default one. Without it two pictures take FROM's size, the
      // built-in pair uses the width and height already in o, and --luma refuses to run.
      o.size_given = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      // A lone "-" is too short to match and falls through to the pictures. A picture whose name
      // starts with a dash needs a path in front, such as ./-a.png.
      st = Status::error("unknown option " + arg + " (see qel-render --help)");
    } else {
      // Kept in the order given, which decides FROM and TO. How many there may be depends on the
      // kind of run, so the count is checked by the caller.
      o.pictures.push_back(arg);
    }
    // Leaves at the first error, so later words are not looked at and one message is reported.
    if (!st) return st;
  }
  // A line without arguments also succeeds, with o unchanged; main tests for that case itself.
  return {};
}

}  // namespace render
