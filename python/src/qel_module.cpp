// qel_module.cpp - the host library for Python: pictures in as numpy arrays,
// frames out as numpy arrays (new ones, or the caller's).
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
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fitted.h"
#include "images.h"
#include "make_show.h"
#include "show_defaults.h"
#include "qel/catalog.h"
#include "qel/fit.h"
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

// The memory of the frame arrays handed to Python, recycled: an array gives
// its bytes back when Python frees it, and the next array of that size
// takes them, its pages already mapped, instead of a fresh allocation whose
// every page faults in on first write (which cost more than the frame).
class ArrayPool : public std::enable_shared_from_this<ArrayPool> {
 public:
  py::array make(const py::dtype &dtype, const std::vector<py::ssize_t> &shape) {
    size_t bytes = static_cast<size_t>(dtype.itemsize());
    for (py::ssize_t d : shape) bytes *= static_cast<size_t>(d);
    auto held = std::make_unique<Held>();
    held->pool = shared_from_this();
    {
      std::lock_guard<std::mutex> hold(mutex_);
      for (auto it = spare_.begin(); it != spare_.end(); ++it)
        if (it->size() == bytes) {
          held->bytes = std::move(*it);
          spare_.erase(it);
          break;
        }
    }
    if (held->bytes.size() != bytes) held->bytes.resize(bytes);
    uint8_t *data = held->bytes.data();
    py::capsule owner(held.release(), [](void *p) {
      std::unique_ptr<Held> h(static_cast<Held *>(p));
      h->pool->give_back(std::move(h->bytes));
    });
    return py::array(dtype, shape, data, owner);
  }

 private:
  struct Held {
    std::shared_ptr<ArrayPool> pool;
    std::vector<uint8_t> bytes;
  };
  void give_back(std::vector<uint8_t> bytes) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (spare_.size() < kSpare) spare_.push_back(std::move(bytes));
  }
  static constexpr size_t kSpare = 3;
  std::mutex mutex_;
  std::vector<std::vector<uint8_t>> spare_;
};

// How a frame is handed out: R, G, B, or the frame's own layout (H x W x 4
// uint8 B, G, R, X at 32 bits; H x W x 3 B, G, R at 24; H x W uint16 5-6-5
// at 16), with no conversion.
struct FrameShape {
  bool native = false;
  int width = 0, height = 0, depth = 0;

  py::dtype dtype() const { return native && depth == 16 ? py::dtype::of<uint16_t>() : py::dtype::of<uint8_t>(); }
  std::vector<py::ssize_t> shape() const {
    std::vector<py::ssize_t> s = {height, width};
    if (!native) s.push_back(3);
    else if (depth != 16) s.push_back(depth / 8);
    return s;
  }
  // A new C-contiguous array of this shape.
  py::array make(ArrayPool &pool) const { return pool.make(dtype(), shape()); }
  // The caller's array, when it is one this shape can be written into.
  uint8_t *writable(py::array &out) const {
    const bool fits = out.dtype().is(dtype()) && (out.flags() & py::array::c_style) && out.writeable() &&
                      std::vector<py::ssize_t>(out.shape(), out.shape() + out.ndim()) == shape();
    if (!fits) {
      std::string dims;
      for (py::ssize_t d : shape()) dims += (dims.empty() ? "" : " x ") + std::to_string(d);
      throw py::value_error("out must be a writable C-contiguous " + dims + " " +
                            (dtype().is(py::dtype::of<uint16_t>()) ? "uint16" : "uint8") + " array");
    }
    return static_cast<uint8_t *>(out.mutable_data());
  }
  // The frame into `out`, which holds width x height pixels of this shape.
  void fill(const qel::FrameBuffer &f, uint8_t *out) const {
    if (!native) return qel::frame_to_rgb(f, out);
    const size_t row = static_cast<size_t>(f.width) * (f.depth / 8);
    for (int y = 0; y < f.height; ++y) std::memcpy(out + row * y, f.row(y), row);
  }
};

// What a transition is made from; shared by a Core and its iterators, which
// each prepare their own host Transition from it.
struct Inputs {
  qel::Settings settings;
  qel::Picture from, to;
  qel::GreyPicture mask;
  bool has_mask = false;
  std::shared_ptr<ArrayPool> arrays = std::make_shared<ArrayPool>();  // for every frame array handed out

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
  // Each frame goes into `out` when one is given (the same array every
  // time), else into a new array.
  Frames(std::shared_ptr<const Inputs> inputs, const py::object &out, bool native)
      : inputs_(std::move(inputs)), transition_(std::make_unique<qel::Transition>()),
        shape_{native, inputs_->from.width, inputs_->from.height, inputs_->settings.depth} {
    if (!out.is_none()) {
      if (!py::isinstance<py::array>(out)) throw py::type_error("out must be a numpy array");
      out_ = out.cast<py::array>();
      shape_.writable(out_);
      has_out_ = true;
    }
    check(inputs_->prepare_unlocked(*transition_));
  }

  // Ends the run at once: its record and, for MaskFade, its claim go.
  void close() {
    py::gil_scoped_release unlocked;
    std::lock_guard<std::mutex> lock(mutex_);
    transition_.reset();
  }

  py::array next() {
    py::array out = has_out_ ? out_ : shape_.make(*inputs_->arrays);
    uint8_t *pixels = shape_.writable(out);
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
        // The one way it refuses: another forward MaskFade holds the
        // library's state, which Python code lets go of by closing.
        if (!st) why = st.message() + "; its frames hold it until they end or are closed (with t.frames() as frames: ...)";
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
      if (got == Got::frame) shape_.fill(transition_->frame(), pixels);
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
  FrameShape shape_;
  py::array out_;
  bool has_out_ = false;  // else a new array per frame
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

  // The frame at t into `out` (returned) or a new array. Without `out` the
  // frame's own layout is the frame itself, handed to numpy as it is.
  py::array frame_at(double t, const py::object &out, bool native) const {
    if (!(t >= 0 && t <= 1)) throw py::value_error("t must be 0 ... 1");
    const FrameShape shape{native, width(), height(), inputs_->settings.depth};
    if (native && out.is_none()) return native_frame_at(t, shape);
    if (!out.is_none() && !py::isinstance<py::array>(out)) throw py::type_error("out must be a numpy array");
    py::array result = out.is_none() ? shape.make(*inputs_->arrays) : out.cast<py::array>();
    uint8_t *pixels = shape.writable(result);
    qel::Status st;
    {
      py::gil_scoped_release unlocked;
      std::unique_ptr<qel::FrameBuffer> frame = take_frame();
      st = transition_.frame_at(t, *frame);
      if (st) shape.fill(*frame, pixels);
      give_back(std::move(frame));
    }
    if (!st) throw std::runtime_error(st.message());
    return result;
  }

  std::unique_ptr<Frames> frames(const py::object &out, bool native) const {
    return std::make_unique<Frames>(inputs_, out, native);
  }

  // The C++ host's own loop over the same frames, each turned into R, G, B
  // in one reused buffer, or (`convert` false) with a memcpy of an R, G, B
  // frame in place of the conversion: the yardsticks for the Python
  // iteration's cost.
  double native_loop_seconds(bool convert) const {
    qel::Transition t;
    check(inputs_->prepare_unlocked(t));
    const size_t bytes = static_cast<size_t>(width()) * height() * 3;
    std::vector<uint8_t> rgb(bytes), other(bytes, 0x5A);
    py::gil_scoped_release unlocked;
    auto hand_on = [&] {
      if (convert) qel::frame_to_rgb(t.frame(), rgb.data());
      else std::memcpy(rgb.data(), other.data(), bytes);
    };
    const auto start = std::chrono::steady_clock::now();
    hand_on();
    while (t.next_frame()) hand_on();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  // The host library's frame_at at t into one kept frame, plus a memcpy of
  // an R, G, B frame, `times` over: the yardstick for Python's frame_at.
  double native_frame_at_seconds(double t, int times) const {
    const size_t bytes = static_cast<size_t>(width()) * height() * 3;
    std::vector<uint8_t> rgb(bytes), other(bytes, 0x5A);
    qel::FrameBuffer frame;
    py::gil_scoped_release unlocked;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < times; ++i) {
      if (!transition_.frame_at(t, frame)) break;
      std::memcpy(rgb.data(), other.data(), bytes);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

 private:
  // A frame buffer for frame_at to draw into: a spare one when there is one,
  // so that a call reuses the pages of an earlier one instead of a fresh
  // allocation of the frame's size. Many threads may call frame_at at once.
  std::unique_ptr<qel::FrameBuffer> take_frame() const {
    std::lock_guard<std::mutex> hold(spare_mutex_);
    if (spare_.empty()) return std::make_unique<qel::FrameBuffer>();
    std::unique_ptr<qel::FrameBuffer> f = std::move(spare_.back());
    spare_.pop_back();
    return f;
  }
  void give_back(std::unique_ptr<qel::FrameBuffer> f) const {
    std::lock_guard<std::mutex> hold(spare_mutex_);
    if (spare_.size() < kSpareFrames) spare_.push_back(std::move(f));
  }
  static constexpr size_t kSpareFrames = 4;

  // The frame's own layout as a numpy view of a frame buffer that the array
  // then owns: no conversion and no copy.
  py::array native_frame_at(double t, const FrameShape &shape) const {
    auto frame = std::make_unique<qel::FrameBuffer>();
    qel::Status st;
    {
      py::gil_scoped_release unlocked;
      st = transition_.frame_at(t, *frame);
    }
    if (!st) throw std::runtime_error(st.message());
    const py::ssize_t bytes = frame->depth / 8;
    std::vector<py::ssize_t> strides = {frame->pitch, bytes};
    if (bytes != 2) strides.push_back(1);
    uint8_t *data = frame->bytes.data();
    py::capsule owner(frame.release(), [](void *f) { delete static_cast<qel::FrameBuffer *>(f); });
    return py::array(shape.dtype(), shape.shape(), strides, data, owner);
  }

  std::shared_ptr<const Inputs> inputs_;
  qel::Transition transition_;
  mutable std::mutex spare_mutex_;
  mutable std::vector<std::unique_ptr<qel::FrameBuffer>> spare_;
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

py::array_t<uint8_t> array_of(const qel::Picture &p) {
  py::array_t<uint8_t> out = rgb_array(p.width, p.height);
  std::memcpy(out.mutable_data(), p.rgb.data(), p.rgb.size());
  return out;
}

qel::Fit fit_of(const std::string &name) {
  qel::Fit fit;
  if (!qel::parse_fit(name, fit)) throw py::value_error("unknown fit '" + name + "'; use contain, cover or stretch");
  return fit;
}

// A picture file as qel-render reads it: upright, alpha over black.
py::tuple load_picture(const std::string &path, const std::string &role) {
  qel::Picture p;
  std::vector<std::string> notes;
  qel::Status st;
  {
    py::gil_scoped_release unlocked;
    st = imageio::load_picture(path, role, p, notes);
  }
  check(st);
  return py::make_tuple(array_of(p), notes);
}

// The host's fitting rule, the codecs' resampling.
py::array_t<uint8_t> fitted(const py::array &picture, const std::string &fit, int width, int height, uint32_t background) {
  if (width < 1 || height < 1 || width > 32767 || height > 32767)
    throw py::value_error("pictures must be 1 ... 32767 pixels wide and high");
  const qel::Picture in = picture_from(picture, "the picture");
  qel::Picture out;
  {
    py::gil_scoped_release unlocked;
    out = imageio::fitted(in, fit_of(fit), width, height, background);
  }
  return array_of(out);
}

// A whole show through qel-render's own show maker. Each item is
// (path, hold or None, {change setting: value}) with the settings of the
// change after it.
py::dict make_show(const py::list &items, const std::string &output, double hold, std::optional<double> transition,
                   const std::string &effects, std::optional<uint64_t> seed, const std::string &fit, uint32_t background,
                   int width, int height, std::optional<double> fps, int depth, std::optional<int> quality,
                   const std::string &audio) {
  show::ShowRequest r;
  for (const py::handle &item : items) {
    const py::tuple t = item.cast<py::tuple>();
    show::ShowLine line;
    if (py::isinstance<py::array>(t[0])) {
      line.picture = std::make_shared<const qel::Picture>(picture_from(t[0].cast<py::array>(), "a show's picture"));
      line.path = "picture " + std::to_string(r.lines.size() + 1);
    } else {
      line.path = t[0].cast<std::string>();
    }
    if (!t[1].is_none()) line.hold = t[1].cast<double>();
    const py::dict change = t[2].cast<py::dict>();
    for (const auto &[key, value] : change) {
      const std::string k = key.cast<std::string>();
      if (k == "effect") line.next.effect = value.cast<std::string>();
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
  r.output = output;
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
  r.audio = audio;
  r.jobs = show::default_jobs();
  show::ShowResult result;
  qel::Status st;
  {
    py::gil_scoped_release unlocked;
    st = show::make_show(open_module(), r, result);
  }
  check(st);
  py::dict out;
  out["frames"] = result.frames;
  out["size"] = py::make_tuple(result.width, result.height);
  out["effects"] = result.effects;
  out["notes"] = result.notes;
  out["bytes"] = result.written.bytes;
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
  m.def("mask_names", [] { return qel::mask_names(); });
  m.def("pattern_names", [] { return qel::pattern_names(); });
  m.def("ease_names", [] { return qel::ease_names(); });
  // The host catalog's parameters of an effect, by its name: (word, default)
  // pairs in order, the default an int, a str, or None where the library
  // draws one.
  m.def("effect_parameters", [](const std::string &name) {
    py::list out;
    for (const qel::ParameterInfo &p : qel::effect_info(qel::effect_kind(name)).parameters) {
      const qel::DefaultValue &d = p.default_value;
      py::object value = py::none();
      if (d.kind == qel::DefaultValue::Kind::number) value = py::int_(d.number);
      if (d.kind == qel::DefaultValue::Kind::word) value = py::str(d.word);
      out.append(py::make_tuple(p.word, value));
    }
    return out;
  });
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
  m.def("load_picture", &load_picture, py::arg("path"), py::arg("role"));
  m.def("fitted", &fitted, py::arg("picture"), py::arg("fit"), py::arg("width"), py::arg("height"), py::arg("background"));
  m.def("show", &make_show, py::arg("items"), py::arg("output"), py::arg("hold"), py::arg("transition"),
        py::arg("effects"), py::arg("seed"), py::arg("fit"), py::arg("background"), py::arg("width"), py::arg("height"),
        py::arg("fps"), py::arg("depth"), py::arg("quality"), py::arg("audio"));

  py::class_<Frames>(m, "Frames")
      .def("__iter__", [](py::object self) { return self; })
      .def("__next__", &Frames::next)
      .def("close", &Frames::close);

  py::class_<Core>(m, "Core")
      .def(py::init<int, const py::array &, const py::array &, const py::object &, int, int, int, int, uint32_t,
                    const std::string &, double>(),
           py::arg("effect"), py::arg("from_"), py::arg("to"), py::arg("mask"), py::arg("option"),
           py::arg("block_size"), py::arg("duration"), py::arg("depth"), py::arg("key_rgb"), py::arg("ease"),
           py::arg("elapsed"))
      .def_property_readonly("width", &Core::width)
      .def_property_readonly("height", &Core::height)
      .def_property_readonly("calls", &Core::calls)
      .def("frame_at", &Core::frame_at, py::arg("t"), py::arg("out") = py::none(), py::arg("native") = false)
      .def("frames", &Core::frames, py::arg("out") = py::none(), py::arg("native") = false)
      .def("native_loop_seconds", &Core::native_loop_seconds, py::arg("convert") = true)
      .def("native_frame_at_seconds", &Core::native_frame_at_seconds, py::arg("t"), py::arg("times"));
}
