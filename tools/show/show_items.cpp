// show_items.cpp - probing, decoding and fitting a show's items.
#include "show_items.h"

#include <algorithm>

#include "frame_rate.h"
#include "images.h"
#include "show_moves.h"
#include "sink.h"

namespace show {

std::string where_of(const ShowRequest &o, size_t i) {
  return o.lines[i].line ? o.show_file + " line " + std::to_string(o.lines[i].line) + ": " : std::string();
}

std::string file_name(const std::string &path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

Status probe_items(const ShowRequest &o, render::Format format, std::vector<ProbedItem> &items, double &fps) {
  items.assign(o.lines.size(), {});
  double clip_fps = 0;
  for (size_t i = 0; i < o.lines.size(); ++i) {
    if (o.lines[i].stand_in) {  // a clip of known length, or a picture, never read
      items[i].clip = o.lines[i].stand_in_seconds > 0;
      items[i].info.seconds = o.lines[i].stand_in_seconds;
      continue;
    }
    items[i].clip = !o.lines[i].picture && is_clip(o.lines[i].path);
    if (!items[i].clip) continue;
    if (Status st = probe_clip(o.lines[i].path, items[i].info, o.limits); !st) return Status::error(where_of(o, i) + st.message());
    // Only a video's constant rate: a GIF's or WebP's mean of varying delays
    // (4.9 for a GIF of 10 frames/s and one long frame) plays every change choppy.
    if (clip_fps == 0) clip_fps = items[i].info.steady_fps;
  }
  const double wanted = o.fps ? exact_frame_rate(*o.fps) : clip_fps > 0 ? exact_frame_rate(std::min(clip_fps, 120.0)) : 30.0;
  fps = format == render::Format::gif ? std::min(wanted, render::kGifFastestFps) : wanted;
  return {};
}

Status decode_items(const ShowRequest &o, const std::vector<ProbedItem> &items, double fps, ShowInput &in,
                    Fitting &fitting, std::vector<std::string> &notes, const std::vector<bool> *draw) {
  fitting.fit = o.fit, fitting.background = o.background, fitting.no_scale = o.no_scale;
  fitting.width = o.width, fitting.height = o.height;
  const std::vector<ShowLine> &lines = o.lines;
  for (size_t i = 0; i < lines.size(); ++i) {
    const bool drawn = !draw || (*draw)[i];
    if (lines[i].stand_in && (drawn || fitting.width == 0))
      return Status::error(where_of(o, i) + "the part shows " + file_name(lines[i].path) + ", given only as a stand-in");
    qel::Picture p;
    if (!drawn && (items[i].clip || fitting.width != 0)) {
      // Planned, not drawn.
      in.clips.resize(lines.size());
      if (items[i].clip) in.clips[i] = planned_clip(lines[i].path, items[i].info);
      in.pictures.emplace_back();
      in.holds.push_back(items[i].clip ? 0 : lines[i].hold.value_or(o.hold));
      if (fitting.width == 0) fitting.width = items[i].info.width, fitting.height = items[i].info.height;
      continue;
    }
    if (lines[i].picture) {
      p = *lines[i].picture;
    } else if (!items[i].clip) {
      if (Status st = load_item_picture(lines[i].path, "picture", p, notes, o.limits); !st)
        return Status::error(where_of(o, i) + st.message());
    }
    const int pw = items[i].clip ? items[i].info.width : p.width, ph = items[i].clip ? items[i].info.height : p.height;
    if (fitting.width == 0) fitting.width = pw, fitting.height = ph;  // the first item's size
    const std::string target = i == 0 ? "the output" : file_name(lines[0].path);
    // A moving still is laid by its move's fit, in the move stage.
    if (items[i].clip && (lines[i].motion || lines[i].zoom || lines[i].focus))
      return Status::error(where_of(o, i) + "motion, zoom and focus move a still picture; " +
                           file_name(lines[i].path) + " is a clip, which plays as it is");
    const qel::MoveKind move = move_of(o, i, items[i].clip).kind;
    Fitting laid = fitting;
    laid.fit = qel::move_fit(move, fitting.fit);
    if (Status st = laid.admit(file_name(lines[i].path), target, pw, ph, notes); !st)
      return Status::error(where_of(o, i) + st.message());
    if (items[i].clip) {
      std::unique_ptr<FrameSource> clip;
      if (Status st = open_clip(lines[i].path, items[i].info, fps, fitting, clip); !st)
        return Status::error(where_of(o, i) + st.message());
      in.clips.resize(lines.size());
      in.clips[i] = std::move(clip);
      in.pictures.emplace_back();
      in.holds.push_back(0);
      continue;
    }
    in.holds.push_back(lines[i].hold.value_or(o.hold));
    // A still file past the first two is read here for its size and
    // faults, then again when its item comes due: a show holds two items'
    // pictures, however many it names. (A moving still keeps its picture
    // when due too, by its move.)
    if (!lines[i].picture && i >= 2 && move == qel::MoveKind::none) {
      in.pictures.emplace_back();
      in.loaders.resize(lines.size());
      continue;
    }
    // A moving still past the first two likewise: its move reads it again
    // when due (the move stage plans it from its size alone).
    if (!lines[i].picture && i >= 2 && drawn) {
      in.still_sizes.resize(lines.size());
      in.still_sizes[i] = {p.width, p.height};
      in.pictures.emplace_back();
      continue;
    }
    if (move == qel::MoveKind::none) fitting.fit_in_place(p);
    if (!drawn) p = qel::Picture{};  // read for the show's size alone
    in.pictures.push_back(std::move(p));
  }
  if (!in.clips.empty()) in.clips.resize(lines.size());
  in.width = fitting.width, in.height = fitting.height;
  for (size_t i = 2; i < in.loaders.size(); ++i) {
    // Held, a clip, a move, or one the range leaves out (never read).
    const bool moving = i < in.still_sizes.size() && in.still_sizes[i].first > 0;
    if (lines[i].picture || items[i].clip || moving || !in.pictures[i].rgb.empty() || (draw && !(*draw)[i])) continue;
    in.loaders[i] = [path = lines[i].path, where = where_of(o, i), limits = o.limits, fitting](qel::Picture &p) -> Status {
      std::vector<std::string> said;  // given once already
      if (Status st = load_item_picture(path, "picture", p, said, limits); !st) return Status::error(where + st.message());
      fitting.fit_in_place(p);
      return {};
    };
  }
  return {};
}

}  // namespace show
