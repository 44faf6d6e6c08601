// show.cpp - qel.show: many pictures and clips into one file, through the
// same show engine as qel-render.
#include <pybind11/stl.h>

#include <optional>
#include <stdexcept>
#include <tuple>
#include <string>

#include "arguments.h"
#include "bindings.h"
#include "folder.h"
#include "make_show.h"
#include "parts.h"
#include "show_file.h"
#include "show_defaults.h"

namespace qel_python {

namespace {

// A show's request from show()'s arguments. Each item is (path, hold or
// None, {setting: value}) with the item's move (motion, zoom, focus) and the
// settings of the change after it, and perhaps a fourth element: the item
// stands in, unread, for a clip of that many seconds (> 0) or a picture (0)
// in a part of the show that does not show it.
show::ShowRequest request_of(const py::list &items, const std::string &output, double hold,
                             std::optional<double> transition, const std::string &effects, std::optional<uint64_t> seed,
                             const std::string &fit, uint32_t background, int width, int height,
                             std::optional<double> fps, int depth, std::optional<int> quality, const std::string &audio,
                             const std::string &motion, double zoom, const std::string &motion_ease) {
  show::ShowRequest r;
  if (!qel::parse_move_kind(motion, r.motion.kind)) throw py::value_error("unknown motion '" + motion + "'");
  if (!qel::parse_ease(motion_ease, r.motion.ease)) throw py::value_error("unknown motion_ease '" + motion_ease + "'");
  r.motion.zoom = zoom;
  for (const py::handle &item : items) {
    const py::tuple t = item.cast<py::tuple>();
    show::ShowLine line;
    if (py::isinstance<py::array>(t[0])) {
      line.picture = std::make_shared<const qel::Picture>(picture_from(t[0].cast<py::array>(), "a show's picture"));
      line.path = "picture " + std::to_string(r.lines.size() + 1);
    } else {
      line.path = c_string(t[0].cast<std::string>(), "a show's picture path");
    }
    if (!t[1].is_none()) line.hold = t[1].cast<double>();
    if (t.size() > 3 && !t[3].is_none()) {
      line.stand_in = true;
      line.stand_in_seconds = t[3].cast<double>();
    }
    const py::dict change = t[2].cast<py::dict>();
    for (const auto &[key, value] : change) {
      const std::string k = key.cast<std::string>();
      if (py::isinstance<py::str>(value)) c_string(value.cast<std::string>(), "a change's setting");
      if (k == "motion") {
        qel::MoveKind kind;
        if (!qel::parse_move_kind(value.cast<std::string>(), kind)) throw py::value_error("unknown motion");
        line.motion = kind;
      } else if (k == "zoom") line.zoom = value.cast<double>();
      else if (k == "focus") line.focus = value.cast<std::pair<double, double>>();
      else if (k == "effect") line.next.effect = value.cast<std::string>();
      else if (k == "transition") line.next.transition = value.cast<double>();
      else if (k == "pattern") line.next.pattern = value.cast<std::string>();
      else if (k == "mask") line.next.mask = value.cast<std::string>();
      else if (k == "key") line.next.key = value.cast<std::string>();
      else if (k == "ease") line.next.ease = value.cast<std::string>();
      else if (k == "block_size") line.next.block_size = value.cast<int>();
      else if (k == "duration") line.next.duration = value.cast<int>();
      else if (k == "option") line.next.option = value.cast<int>();
      else if (k == "stride") line.next.stride = value.cast<int>();
      else if (k == "spread") line.next.spread = value.cast<int>();
      else throw py::value_error("unknown change setting '" + k + "'");
    }
    r.lines.push_back(line);
  }
  r.output = c_string(output, "the output's path");
  r.hold = hold;
  r.defaults.transition = transition;
  r.effects = effects;
  r.seed = seed;
  r.fit = fit_of(fit);
  r.background = background;
  r.width = width, r.height = height;
  r.fps = fps;
  r.depth = depth;
  r.quality = quality;
  r.audio = c_string(audio, "the audio's path");
  r.jobs = show::default_jobs();
  return r;
}

// The show made, the GIL released; `progress` (None, or called with (done,
// total)) from the rendering thread. Bad input is a ValueError, a failure
// while writing (ffmpeg, a full disk) a RuntimeError.
show::ShowResult run(show::ShowRequest &r, const py::object &progress) {
  std::string callback_error;
  if (!progress.is_none()) {
    r.progress = [&](int done, int total) {
      py::gil_scoped_acquire locked;
      try {
        progress(done, total);
      } catch (py::error_already_set &e) {
        if (callback_error.empty()) callback_error = e.what();
      }
    };
    r.interrupted = [&] { return !callback_error.empty(); };
  }
  show::ShowResult result;
  qel::Status st;
  {
    py::gil_scoped_release unlocked;
    st = show::make_show(open_module(), r, result);
  }
  if (!callback_error.empty()) throw std::runtime_error("the progress callback failed: " + callback_error);
  if (!st && result.exit_code == 1) throw std::runtime_error(st.message());
  check(st);
  return result;
}

// (frames, (width, height), each change's effect, notes, bytes written):
// the package makes its ShowResult of it.
py::tuple written(const show::ShowResult &result) {
  return py::make_tuple(result.frames, py::make_tuple(result.width, result.height), result.effects, result.notes,
                        result.written.bytes);
}

using Range = std::optional<std::pair<int, int>>;

py::list ranges(const std::vector<show::FrameRange> &spans) {
  py::list out;
  for (const show::FrameRange &f : spans) out.append(py::make_tuple(f.first, f.end));
  return out;
}

// A folder's pictures and clips in qel-render's order (names, runs of
// digits as numbers), known by their content.
std::vector<std::string> folder_items(const std::string &folder) {
  std::vector<std::string> paths, notes;
  check(show::folder_items(c_string(folder, "the folder"), show::FolderOrder::name, paths, notes));
  return paths;
}

// A show file's lines as show() takes its items: (path, hold or None,
// {setting: value}), the paths as the file's folder makes them.
py::list read_show(const std::string &path) {
  std::vector<show::ShowLine> lines;
  check(show::read_show_file(c_string(path, "the show file's path"), lines));
  py::list out;
  for (const show::ShowLine &l : lines) {
    py::dict change;
    const show::ChangeSpec &c = l.next;
    for (const auto &[key, value] : {std::pair<const char *, const std::string *>{"effect", &c.effect},
                                     {"pattern", &c.pattern}, {"mask", &c.mask}, {"key", &c.key}, {"ease", &c.ease}})
      if (!value->empty()) change[key] = *value;
    for (const auto &[key, value] : {std::pair<const char *, const std::optional<int> *>{"block_size", &c.block_size},
                                     {"duration", &c.duration}, {"option", &c.option}, {"stride", &c.stride},
                                     {"spread", &c.spread}})
      if (*value) change[key] = **value;
    if (c.transition) change["transition"] = *c.transition;
    if (l.motion) change["motion"] = qel::move_kind_name(*l.motion);
    if (l.zoom) change["zoom"] = *l.zoom;
    if (l.focus) change["focus"] = py::make_tuple(l.focus->first, l.focus->second);
    out.append(py::make_tuple(l.path, l.hold ? py::object(py::float_(*l.hold)) : py::object(py::none()), change));
  }
  return out;
}

}  // namespace

#define QEL_SHOW_ARGUMENTS                                                                                        \
  const py::list &items, const std::string &output, double hold, std::optional<double> transition,                    \
      const std::string &effects, std::optional<uint64_t> seed, const std::string &fit, uint32_t background,          \
      int width, int height, std::optional<double> fps, int depth, std::optional<int> quality,                        \
      const std::string &audio, const std::string &motion, double zoom, const std::string &motion_ease
#define QEL_SHOW_REQUEST                                                                                          \
  request_of(items, output, hold, transition, effects, seed, fit, background, width, height, fps, depth, quality, \
             audio, motion, zoom, motion_ease)

void bind_show(py::module_ &m) {
  const auto show_args = [](auto... more) {
    return std::make_tuple(py::arg("items"), py::arg("output"), py::arg("hold"), py::arg("transition"),
                           py::arg("effects"), py::arg("seed"), py::arg("fit"), py::arg("background"), py::arg("width"),
                           py::arg("height"), py::arg("fps"), py::arg("depth"), py::arg("quality"), py::arg("audio"),
                           py::arg("motion"), py::arg("zoom"), py::arg("motion_ease"), more...);
  };
  // The whole show, or a part of it (frames, or segment (k, n)).
  std::apply([&](auto... a) {
    m.def("show", [](QEL_SHOW_ARGUMENTS, Range frames, Range segment, bool lossless, py::object progress) {
      show::ShowRequest r = QEL_SHOW_REQUEST;
      r.lossless = lossless;
      if (frames || segment) {
        show::PartRequest part;
        if (frames) part.frames = show::FrameRange{frames->first, frames->second};
        else part.index = segment->first, part.count = segment->second;
        r.part = part;
      }
      return written(run(r, progress));
    }, a...);
  }, show_args(py::arg("frames") = py::none(), py::arg("segment") = py::none(), py::arg("lossless") = false,
               py::arg("progress") = py::none()));
  // The show's plan: its frames, rate, size, items' frames and, for split >
  // 0, its cut into parts on key frames; nothing drawn.
  std::apply([&](auto... a) {
    m.def("plan", [](QEL_SHOW_ARGUMENTS, int split, bool lossless) {
      show::ShowRequest r = QEL_SHOW_REQUEST;
      r.plan_only = true;
      r.split = split;
      r.lossless = lossless;  // lossy parts lead in, and the cut allows for it
      const show::ShowResult result = run(r, py::none());
      py::dict out;
      out["total_frames"] = result.total_frames;
      out["fps"] = result.fps;
      out["size"] = py::make_tuple(result.width, result.height);
      out["effects"] = result.effects;
      out["items"] = ranges(result.items);
      out["clip_seconds"] = result.clip_seconds;
      out["parts"] = ranges(result.parts);
      out["keyframe_interval"] = show::keyframe_interval(result.fps);
      out["lead_in"] = result.lead_length;
      return out;
    }, a...);
  }, show_args(py::arg("split") = 0, py::arg("lossless") = false));
  // The parts joined with the show's sound.
  std::apply([&](auto... a) {
    m.def("join", [](QEL_SHOW_ARGUMENTS, const std::vector<std::string> &parts, bool lossless) {
      show::ShowRequest r = QEL_SHOW_REQUEST;
      r.join = parts;
      r.lossless = lossless;
      return written(run(r, py::none()));
    }, a...);
  }, show_args(py::arg("parts"), py::arg("lossless") = false));
  m.def("read_show", &read_show, py::arg("path"));
  m.def("folder_items", &folder_items, py::arg("folder"));
}

}  // namespace qel_python
