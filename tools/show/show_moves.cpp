// show_moves.cpp - each moving still's window path and pyramid, once.
#include "show_moves.h"

#include <memory>

#include "moving_still.h"
#include "show_items.h"

namespace show {

qel::Move move_of(const ShowRequest &o, size_t i, bool clip) {
  qel::Move move = o.motion;
  if (clip) {
    move.kind = qel::MoveKind::none;
    return move;
  }
  const ShowLine &line = o.lines[i];
  if (line.motion) move.kind = *line.motion;
  if (line.zoom) move.zoom = *line.zoom;
  if (line.focus) move.focus_x = line.focus->first, move.focus_y = line.focus->second;
  return move;
}

Status move_items(const ShowRequest &o, EffectChoice &choice, const Fitting &fitting, ShowInput &in) {
  const int w = fitting.width, h = fitting.height;
  int turn = 0;  // the pictures counted, for auto's turns
  for (size_t i = 0; i < in.pictures.size(); ++i) {
    const bool clip = i < in.clips.size() && in.clips[i];
    if (clip) continue;
    qel::Move move = move_of(o, i, false);
    const int this_turn = turn++;
    if (move.kind == qel::MoveKind::none) continue;
    if (Status st = qel::check_move(move); !st) return Status::error(where_of(o, i) + st.message());
    const bool read_when_due = i < in.still_sizes.size() && in.still_sizes[i].first > 0;
    // A picture a part of the show leaves out stays a still to plan: its
    // draw is taken all the same, so that the pictures after it draw as in
    // the whole show.
    if (in.pictures[i].rgb.empty() && !read_when_due) {
      if (move.kind == qel::MoveKind::automatic) (void)choice.move_coin();
      continue;
    }
    const int pw = read_when_due ? in.still_sizes[i].first : in.pictures[i].width;
    const int ph = read_when_due ? in.still_sizes[i].second : in.pictures[i].height;
    const qel::Fit fit = qel::move_fit(move.kind, fitting.fit);
    if (move.kind == qel::MoveKind::automatic) move = qel::auto_move(move, this_turn, choice.move_coin(), pw, ph, w, h);
    const qel::MovePath path = qel::plan_move(move, fit, pw, ph, w, h);
    const double scale = qel::finest_scale(path, w, h);
    MovingStill::Maker make;
    if (read_when_due) {
      // Read and its pyramid built when the item comes due, let go once
      // the show has passed it: a show holds two items' pictures.
      make = [file = o.lines[i].path, where = where_of(o, i), limits = o.limits, w, h, scale](
                 std::shared_ptr<const imageio::MovingPicture> &out) -> Status {
        qel::Picture p;
        std::vector<std::string> said;  // given once already
        if (Status st = load_item_picture(file, "picture", p, said, limits); !st)
          return Status::error(where + st.message());
        out = std::make_shared<const imageio::MovingPicture>(std::move(p), w, h, scale);
        return {};
      };
    } else {
      auto picture = std::make_shared<const imageio::MovingPicture>(std::move(in.pictures[i]), w, h, scale);
      in.pictures[i] = qel::Picture();
      make = [picture](std::shared_ptr<const imageio::MovingPicture> &out) -> Status {
        out = picture;
        return {};
      };
    }
    in.clips.resize(in.pictures.size());
    in.clips[i] = std::make_shared<MovingStill>(std::move(make), path, w, h, fitting.background, o.jobs);
  }
  return {};
}

}  // namespace show
