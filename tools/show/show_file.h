// show_file.h - a show written by hand: one picture a line, with its own
// hold and the settings of the change that follows it.
//
//   # a comment; blank lines are skipped
//   beach.jpg     hold=3  effect=LRScroll pattern=cascade transition=1.5
//   "my dog.png"  effect=MaskFade mask=radial ease=in-out
//   sunset.webp
//
//   portrait.jpg  motion=pan
//   face.jpg      motion=in zoom=1.4 focus=0.35,0.3
//
// Words are KEY=VALUE: hold (seconds), motion (none, in, out, pan, auto),
// zoom and focus (x,y in fractions of the picture) for the picture; effect, transition
// (seconds), pattern, block-size, duration, option, stride, spread, mask,
// key, ease for the change after it. A path with spaces goes in double
// quotes; a relative path is taken from the show file's folder. Anything
// not given comes from the command line. Every error names its line.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "change.h"
#include "qel/motion.h"
#include "qel/picture.h"

namespace show {

struct ShowLine {
  int line = 0;
  std::string path;                         // names the picture in messages when `picture` is given
  std::shared_ptr<const qel::Picture> picture;  // a picture in memory, in place of the file
  std::optional<double> hold;
  // The picture's move, each where the command line's is not wanted.
  std::optional<qel::MoveKind> motion;
  std::optional<double> zoom;
  std::optional<std::pair<double, double>> focus;  // fractions across and down
  // An item a part of the show does not show, standing in for the picture or
  // clip so that the show is planned as the whole is, and never read: a clip
  // of `stand_in_seconds`, or (0) a picture.
  bool stand_in = false;
  double stand_in_seconds = 0;
  ChangeSpec next;  // the change from this picture to the next
  bool gives_change = false;
};

Status parse_show_text(const std::string &text, const std::string &folder, const std::string &name,
                       std::vector<ShowLine> &out);
Status read_show_file(const std::string &path, std::vector<ShowLine> &out);

}  // namespace show
