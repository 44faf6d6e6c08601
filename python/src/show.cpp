// show.cpp - qel.show: many pictures and clips into one file, through the
// same show engine as qel-render.
#include <pybind11/stl.h>

#include <optional>
#include <string>

#include "arguments.h"
#include "bindings.h"
#include "make_show.h"
#include "show_defaults.h"

namespace qel_python {

namespace {

// A whole show through qel-render's own show maker. Each item is
// (path, hold or None, {setting: value}) with the item's move (motion,
// zoom, focus) and the settings of the change after it.
py::tuple make_show(const py::list &items, const std::string &output, double hold, std::optional<double> transition,
                   const std::string &effects, std::optional<uint64_t> seed, const std::string &fit, uint32_t background,
                   int width, int height, std::optional<double> fps, int depth, std::optional<int> quality,
                   const std::string &audio, const std::string &motion, double zoom, const std::string &motion_ease) {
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
  show::ShowResult result;
  qel::Status st;
  {
    py::gil_scoped_release unlocked;
    st = show::make_show(open_module(), r, result);
  }
  check(st);
  // (frames, (width, height), each change's effect, notes, bytes written):
  // the package makes its ShowResult of it.
  return py::make_tuple(result.frames, py::make_tuple(result.width, result.height), result.effects, result.notes,
                        result.written.bytes);
}

}  // namespace

void bind_show(py::module_ &m) {
  m.def("show", &make_show, py::arg("items"), py::arg("output"), py::arg("hold"), py::arg("transition"),
        py::arg("effects"), py::arg("seed"), py::arg("fit"), py::arg("background"), py::arg("width"), py::arg("height"),
        py::arg("fps"), py::arg("depth"), py::arg("quality"), py::arg("audio"), py::arg("motion") = "none",
        py::arg("zoom") = 1.15, py::arg("motion_ease") = "linear");
}

}  // namespace qel_python
