// qel_module.cpp - the host library for Python: pictures in as numpy arrays,
// frames out as new numpy arrays.
//
// The package's Python layer checks and converts the user's arguments; this
// extension takes them in one shape only (C-contiguous uint8, H x W x 3 for
// pictures, H x W for masks) and still refuses anything else with an
// exception, so no call from Python can reach the host library with a buffer
// it would read past.
//
// Rendering releases the GIL. A Core's frame_at may run on many threads at
// once (the host library's frame_at is const and thread-safe); a forward
// iteration is one record drawn call after call, so each Frames iterator
// serialises its own calls.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "qel/module.h"
#include "qel/picture.h"
#include "qel/transition.h"

namespace py = pybind11;

namespace {

// The loaded effect module. Transitions keep a pointer to it, and Python may
// free a transition after this extension's static objects are gone, so it is
// never destroyed.
qel::Module &effect_module() {
  static qel::Module *module = new qel::Module;
  return *module;
}

const qel::Module &open_module() {
  const qel::Module &m = effect_module();
  if (!m.is_open()) throw std::runtime_error("the effect module is not loaded");
  return m;
}

void load(const std::string &path) {
  qel::Module &m = effect_module();
  if (m.is_open()) {
    // Reopening would pull the entry points from under live transitions.
    if (m.path() != path) throw std::runtime_error("the effect module is already loaded from " + m.path());
    return;
  }
  if (qel::Status st = m.open(path); !st) throw std::runtime_error(st.message());
}

void check(const qel::Status &st) {
  if (!st) throw py::value_error(st.message());
}

bool is_packed_bytes(const py::array &a) {
  return a.dtype().is(py::dtype::of<uint8_t>()) && (a.flags() & py::array::c_style);
}

qel::Picture picture_from(const py::array &a, const char *role) {
  if (!is_packed_bytes(a) || a.ndim() != 3 || a.shape(2) != 3)
    throw py::value_error(std::string(role) + " must be a C-contiguous H x W x 3 uint8 array");
  if (a.shape(0) < 1 || a.shape(1) < 1 || a.shape(0) > 32767 || a.shape(1) > 32767)
    throw py::value_error("pictures must be 1 ... 32767 pixels wide and high");
  qel::Picture p(static_cast<int>(a.shape(1)), static_cast<int>(a.shape(0)));
  std::memcpy(p.rgb.data(), a.data(), p.rgb.size());
  return p;
}

qel::GreyPicture mask_from(const py::object &mask, int width, int height) {
  if (py::isinstance<py::str>(mask)) {
    const std::string name = mask.cast<std::string>();
    qel::GreyPicture g = qel::builtin_mask(name, width, height);
    if (g.grey.empty()) throw py::value_error("unknown mask '" + name + "'");
    return g;
  }
  if (!py::isinstance<py::array>(mask)) throw py::type_error("the mask must be a mask name or a grey array");
  const auto a = mask.cast<py::array>();
  if (!is_packed_bytes(a) || a.ndim() != 2) throw py::value_error("the mask must be a C-contiguous H x W uint8 array");
  if (a.shape(0) != height || a.shape(1) != width) throw py::value_error("the mask differs in size from the pictures");
  qel::GreyPicture g(width, height);
  std::memcpy(g.grey.data(), a.data(), g.grey.size());
  return g;
}

py::array_t<uint8_t> rgb_array(int width, int height) {
  return py::array_t<uint8_t>({static_cast<py::ssize_t>(height), static_cast<py::ssize_t>(width), py::ssize_t{3}});
}

// What a transition is made from; shared by a Core and its iterators, which
// each prepare their own host Transition from it.
struct Inputs {
  qel::Settings settings;
  qel::Picture from, to;
  qel::GreyPicture mask;
  bool has_mask = false;

  // Preparing converts both pictures into the frame's layout: other
  // threads may run meanwhile.
  qel::Status prepare_unlocked(qel::Transition &t) const {
    const qel::Module &module = open_module();
    py::gil_scoped_release unlocked;
    return t.prepare(module, settings, from, to, has_mask ? &mask : nullptr);
  }
};

// One forward run: FROM first, then the frame after every planned call.
class Frames {
 public:
  explicit Frames(std::shared_ptr<const Inputs> inputs)
      : inputs_(std::move(inputs)), transition_(std::make_unique<qel::Transition>()) {
    check(inputs_->prepare_unlocked(*transition_));
  }

  py::array_t<uint8_t> next() {
    py::array_t<uint8_t> out = rgb_array(inputs_->from.width, inputs_->from.height);
    uint8_t *pixels = out.mutable_data();
    enum class Got { frame, done, refused } got;
    std::string why;
    {
      py::gil_scoped_release unlocked;
      std::lock_guard<std::mutex> lock(mutex_);
      got = Got::done;
      if (!transition_) {
      } else if (!started_) {
        // FROM, and the claim on what the forward sequence needs (a forward
        // MaskFade: the library's one mask-fade state).
        started_ = true;
        qel::Status st = transition_->start();
        got = st ? Got::frame : Got::refused;
        why = st.message();
      } else if (transition_->next_frame()) {
        got = Got::frame;
      } else if (!transition_->status()) {
        got = Got::refused;
        why = transition_->status().message();
      } else if (!transition_->ended()) {
        got = Got::refused;
        why = "the module did not end the transition within its " + std::to_string(transition_->planned_frames()) +
              " planned frames";
      }
      if (got == Got::frame) qel::frame_to_rgb(transition_->frame(), pixels);
      // A finished run lets go of its record at once, and with it the claim.
      if (got != Got::frame || transition_->ended()) transition_.reset();
    }
    if (got == Got::done) throw py::stop_iteration();
    if (got == Got::refused) throw std::runtime_error(why);
    return out;
  }

 private:
  std::shared_ptr<const Inputs> inputs_;
  std::unique_ptr<qel::Transition> transition_;
  std::mutex mutex_;
  bool started_ = false;
};

class Core {
 public:
  Core(int effect, const py::array &from, const py::array &to, const py::object &mask, int option, int block_size,
       int duration, int depth, uint32_t key_rgb, const std::string &ease, double elapsed) {
    auto in = std::make_shared<Inputs>();
    qel::Settings &s = in->settings;
    s.effect = effect;
    s.option = option;
    s.block_size = block_size;
    s.duration = duration;
    s.depth = depth;
    s.key_rgb = key_rgb;
    s.elapsed = elapsed;
    if (!qel::parse_ease(ease, s.ease)) throw py::value_error("unknown ease '" + ease + "'");
    in->from = picture_from(from, "FROM");
    in->to = picture_from(to, "TO");
    if (in->to.width != in->from.width || in->to.height != in->from.height)
      throw py::value_error("FROM and TO differ in size");
    if (!mask.is_none()) {
      in->mask = mask_from(mask, in->from.width, in->from.height);
      in->has_mask = true;
    }
    check(in->prepare_unlocked(transition_));
    // Every forward run prepares its own record, and RandomDot would draw
    // a stride afresh each time: runs use the stride this record drew, so
    // that they and frame_at show one transition.
    if (transition_.kind() == qel::EffectKind::stride_dissolve && s.option <= 0) {
      int pinned = 0;
      if (qel::stride_option(transition_.initialised().stride, s.block_size, pinned)) s.option = pinned;
    }
    inputs_ = std::move(in);
  }

  int width() const { return inputs_->from.width; }
  int height() const { return inputs_->from.height; }
  int calls() const { return transition_.planned_frames(); }

  py::array_t<uint8_t> frame_at(double t) const {
    if (!(t >= 0 && t <= 1)) throw py::value_error("t must be 0 ... 1");
    py::array_t<uint8_t> out = rgb_array(width(), height());
    uint8_t *pixels = out.mutable_data();
    qel::Status st;
    {
      py::gil_scoped_release unlocked;
      qel::FrameBuffer frame;
      st = transition_.frame_at(t, frame);
      if (st) qel::frame_to_rgb(frame, pixels);
    }
    if (!st) throw std::runtime_error(st.message());
    return out;
  }

  std::unique_ptr<Frames> frames() const { return std::make_unique<Frames>(inputs_); }

  // The C++ host's own loop over the same frames, each turned into R, G, B
  // in one reused buffer: the yardstick for the Python iteration's cost.
  double native_loop_seconds() const {
    qel::Transition t;
    check(inputs_->prepare_unlocked(t));
    std::vector<uint8_t> rgb(static_cast<size_t>(width()) * height() * 3);
    py::gil_scoped_release unlocked;
    const auto start = std::chrono::steady_clock::now();
    qel::frame_to_rgb(t.frame(), rgb.data());
    while (t.next_frame()) qel::frame_to_rgb(t.frame(), rgb.data());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

 private:
  std::shared_ptr<const Inputs> inputs_;
  qel::Transition transition_;
};

const char *kind_name(qel::EffectKind kind) {
  switch (kind) {
    case qel::EffectKind::column_wipe: return "column_wipe";
    case qel::EffectKind::row_wipe: return "row_wipe";
    case qel::EffectKind::ordered_dissolve: return "ordered_dissolve";
    case qel::EffectKind::stride_dissolve: return "stride_dissolve";
    case qel::EffectKind::mask_fade: return "mask_fade";
    default: return "unknown";
  }
}

py::array_t<uint8_t> builtin_picture(const std::string &which, int width, int height) {
  if (width < 1 || height < 1 || width > 32767 || height > 32767)
    throw py::value_error("pictures must be 1 ... 32767 pixels wide and high");
  if (which != "from" && which != "to") throw py::value_error("unknown built-in picture '" + which + "'");
  qel::Picture p = qel::builtin_picture(which, width, height);
  py::array_t<uint8_t> out = rgb_array(width, height);
  std::memcpy(out.mutable_data(), p.rgb.data(), p.rgb.size());
  return out;
}

py::array_t<uint8_t> builtin_mask(const std::string &name, int width, int height) {
  if (width < 1 || height < 1 || width > 32767 || height > 32767)
    throw py::value_error("masks must be 1 ... 32767 pixels wide and high");
  qel::GreyPicture g = qel::builtin_mask(name, width, height);
  if (g.grey.empty()) throw py::value_error("unknown mask '" + name + "'");
  py::array_t<uint8_t> out({static_cast<py::ssize_t>(height), static_cast<py::ssize_t>(width)});
  std::memcpy(out.mutable_data(), g.grey.data(), g.grey.size());
  return out;
}

}  // namespace

#ifndef QEL_VERSION
#error "QEL_VERSION comes from the build (the project's version)"
#endif

PYBIND11_MODULE(_qel, m) {
  m.doc() = "The host library of QEL_EffectDLL; use the qel package, not this module.";
  m.attr("__version__") = QEL_VERSION;
  m.def("load", &load, py::arg("path"));
  m.def("effect_names", [] { return open_module().effects(); });
  m.def("find", [](const std::string &name_or_index) { return open_module().find(name_or_index); });
  m.def("effect_kind", [](const std::string &name) { return kind_name(qel::effect_kind(name)); });
  m.def("mask_names", [] { return qel::builtin_mask_names(); });
  m.def("pattern_names", [] { return std::vector<std::string>(std::begin(qel::kWipePatterns), std::end(qel::kWipePatterns)); });
  m.def("stride_option", [](int prime, int block_size) {
    int option = 0;
    check(qel::stride_option(prime, block_size, option));
    return option;
  });
  m.def("spread_option", [](int spread) {
    int option = 0;
    check(qel::spread_option(spread, option));
    return option;
  });
  m.def("builtin_picture", &builtin_picture, py::arg("which"), py::arg("width"), py::arg("height"));
  m.def("builtin_mask", &builtin_mask, py::arg("name"), py::arg("width"), py::arg("height"));

  py::class_<Frames>(m, "Frames")
      .def("__iter__", [](py::object self) { return self; })
      .def("__next__", &Frames::next);

  py::class_<Core>(m, "Core")
      .def(py::init<int, const py::array &, const py::array &, const py::object &, int, int, int, int, uint32_t,
                    const std::string &, double>(),
           py::arg("effect"), py::arg("from_"), py::arg("to"), py::arg("mask"), py::arg("option"),
           py::arg("block_size"), py::arg("duration"), py::arg("depth"), py::arg("key_rgb"), py::arg("ease"),
           py::arg("elapsed"))
      .def_property_readonly("width", &Core::width)
      .def_property_readonly("height", &Core::height)
      .def_property_readonly("calls", &Core::calls)
      .def("frame_at", &Core::frame_at, py::arg("t"))
      .def("frames", &Core::frames)
      .def("native_loop_seconds", &Core::native_loop_seconds);
}
