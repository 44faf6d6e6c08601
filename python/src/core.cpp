// core.cpp - one transition for Python (core.h) and its bindings.
#include "core.h"

#include <chrono>
#include <cstring>
#include <stdexcept>

#include "arguments.h"
#include "bindings.h"
#include "qel/catalog.h"

namespace qel_python {

namespace {

// A name is drawn at the pictures' size, so only an array can differ from them and needs the size
// check. Either way the result is a copy that no longer depends on the Python object.
qel::GreyPicture mask_from(const py::object &mask, int width, int height) {
  if (py::isinstance<py::str>(mask)) {
    const std::string name = mask.cast<std::string>();
    qel::GreyPicture g = qel::builtin_mask(name, width, height);
    // An unknown name shows as an empty picture; the sides are at least 1 here, so a known mask
    // cannot be mistaken for one.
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

}  // namespace

// Call with the GIL held: it is let go only around the conversion and is back before the status is
// returned, so the caller may throw. The settings and pictures are only read, so several
// transitions can be prepared from one Inputs.
qel::Status Inputs::prepare_unlocked(qel::Transition &t) const {
  const qel::Module &module = open_module();
  py::gil_scoped_release unlocked;
  return t.prepare(module, settings, from, to, has_mask ? &mask : nullptr);
}

Frames::Frames(std::shared_ptr<const Inputs> inputs, const py::object &out, bool native)
    : inputs_(std::move(inputs)), transition_(std::make_unique<qel::Transition>()),
      shape_{native, inputs_->from.width, inputs_->from.height, inputs_->settings.depth} {
  if (!out.is_none()) {
    if (!py::isinstance<py::array>(out)) throw py::type_error("out must be a numpy array");
    out_ = out.cast<py::array>();
    // Called for its refusal alone: an unsuitable `out` is turned down before the work of
    // preparing. The pointer is fetched anew for each frame in next().
    shape_.writable(out_);
    has_out_ = true;
  }
  check(inputs_->prepare_unlocked(*transition_));
}

// Waits for a frame being drawn on another thread, then drops the transition; a later next() finds
// none and stops the iteration. Closing twice does no harm. The GIL is released before waiting, so
// other Python threads run meanwhile.
void Frames::close() {
  py::gil_scoped_release unlocked;
  std::lock_guard<std::mutex> lock(mutex_);
  transition_.reset();
}

py::array Frames::next() {
  // Everything that touches Python objects, the array and its pointer, is done here while the GIL
  // is still held.
  py::array out = has_out_ ? out_ : shape_.make(*inputs_->arrays);
  uint8_t *pixels = shape_.writable(out);
  enum class Got { frame, done, refused } got;
  std::string why;
  {
    // The order of these two matters. The lock is destroyed first, so the mutex is free before
    // this thread waits for the GIL; the other way round, a thread holding the GIL and waiting for
    // the mutex would deadlock with it.
    py::gil_scoped_release unlocked;
    std::lock_guard<std::mutex> lock(mutex_);
    // The answer unless a branch below changes it: it serves a run that was closed or finished
    // earlier, and one whose next_frame() has no more to give after a proper end.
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
      // next_frame() returns false for an error as well as for the end, so the status is asked
      // first and then whether the transition really ended.
      got = Got::refused;
      why = transition_->status().message();
    } else if (!transition_->ended()) {
      got = Got::refused;
      why = "the module did not end the transition within its " + std::to_string(transition_->planned_frames()) +
            " planned frames";
    }
    // Copied out under the lock, because the frame belongs to the transition, which close() or the
    // reset below destroys. The last frame is thus still returned, and only the call after it
    // stops the iteration.
    if (got == Got::frame) shape_.fill(transition_->frame(), pixels);
    // A finished run lets go of its record at once, and with it the claim.
    if (got != Got::frame || transition_->ended()) transition_.reset();
  }
  // Thrown outside the block, with the mutex free and the GIL held again.
  if (got == Got::done) throw py::stop_iteration();
  if (got == Got::refused) throw std::runtime_error(why);
  return out;
}

// Fills an Inputs, prepares this Core's own transition from it for frame_at, and only then shares
// it as const. Any refusal throws before that, so no half-made Core is seen.
Core::Core(int effect, const py::array &from, const py::array &to, const py::object &mask, int option, int block_size,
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
  // Must come before the pinning below, which reads the stride this call drew.
  check(in->prepare_unlocked(transition_));
  // Every forward run prepares its own record, and RandomDot would draw
  // a stride afresh each time: runs use the stride this record drew, so
  // that they and frame_at show one transition.
  if (transition_.kind() == qel::EffectKind::stride_dissolve && s.option <= 0) {
    // The drawn stride is turned back into the option that names it. An option above 0 already
    // fixes the stride and is left alone.
    int pinned = 0;
    if (qel::stride_option(transition_.initialised().stride, s.block_size, pinned)) s.option = pinned;
  }
  // Const from here on, so iterators on several threads can read it without a lock.
  inputs_ = std::move(in);
}

py::array Core::frame_at(double t, const py::object &out, bool native) const {
  // Written as a negation so that NaN, for which both comparisons are false, is refused too.
  if (!(t >= 0 && t <= 1)) throw py::value_error("t must be 0 ... 1");
  const FrameShape shape{native, width(), height(), inputs_->settings.depth};
  if (native && out.is_none()) return native_frame_at(t, shape);
  if (!out.is_none() && !py::isinstance<py::array>(out)) throw py::type_error("out must be a numpy array");
  py::array result = out.is_none() ? shape.make(*inputs_->arrays) : out.cast<py::array>();
  uint8_t *pixels = shape.writable(result);
  qel::Status st;
  {
    // The GIL stays released while a buffer is taken, drawn into, converted and given back. The
    // buffer returns to the spares even when the drawing was refused; the status is turned into an
    // exception only after the block.
    py::gil_scoped_release unlocked;
    std::unique_ptr<qel::FrameBuffer> frame = take_frame();
    st = transition_.frame_at(t, *frame);
    if (st) shape.fill(*frame, pixels);
    give_back(std::move(frame));
  }
  if (!st) throw std::runtime_error(st.message());
  return result;
}

// The iterator shares the inputs and not this Core, so it may outlive it, and each call starts an
// independent run.
std::unique_ptr<Frames> Core::frames(const py::object &out, bool native) const {
  return std::make_unique<Frames>(inputs_, out, native);
}

double Core::native_loop_seconds(bool convert) const {
  qel::Transition t;
  check(inputs_->prepare_unlocked(t));
  const size_t bytes = static_cast<size_t>(width()) * height() * 3;
  // Both buffers are filled before the clock starts, so the page faults of their first use are not
  // timed; nor is the preparing above.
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

// The result is the total for all the rounds, not the time of one.
double Core::native_frame_at_seconds(double t, int times) const {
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

// Never waits for a buffer: with no spare left it makes a new one, so more threads than spares
// merely allocate. The last one returned goes out first, as its memory is the likeliest to be
// cached.
std::unique_ptr<qel::FrameBuffer> Core::take_frame() const {
  std::lock_guard<std::mutex> hold(spare_mutex_);
  if (spare_.empty()) return std::make_unique<qel::FrameBuffer>();
  std::unique_ptr<qel::FrameBuffer> f = std::move(spare_.back());
  spare_.pop_back();
  return f;
}

// At most kSpareFrames are kept; a buffer beyond that is freed with its unique_ptr.
void Core::give_back(std::unique_ptr<qel::FrameBuffer> f) const {
  std::lock_guard<std::mutex> hold(spare_mutex_);
  if (spare_.size() < kSpareFrames) spare_.push_back(std::move(f));
}

py::array Core::native_frame_at(double t, const FrameShape &shape) const {
  // A fresh buffer, not a spare: the array keeps it for as long as Python holds the array.
  auto frame = std::make_unique<qel::FrameBuffer>();
  qel::Status st;
  {
    py::gil_scoped_release unlocked;
    st = transition_.frame_at(t, *frame);
  }
  if (!st) throw std::runtime_error(st.message());
  const py::ssize_t bytes = frame->depth / 8;
  // Stepping by the pitch lets numpy skip any padding after a row. The strides must match
  // FrameShape::shape() in number: at 32 bits {pitch, 4, 1} for H x W x 4, at 16 bits {pitch, 2}
  // for H x W, where a pixel is one uint16.
  std::vector<py::ssize_t> strides = {frame->pitch, bytes};
  if (bytes != 2) strides.push_back(1);
  // Read before release() below leaves `frame` null.
  uint8_t *data = frame->bytes.data();
  py::capsule owner(frame.release(), [](void *f) { delete static_cast<qel::FrameBuffer *>(f); });
  return py::array(shape.dtype(), shape.shape(), strides, data, owner);
}

void bind_core(py::module_ &m) {
  // __iter__ returns the object itself, so a Frames can be gone through once; another pass needs a
  // new call of Core.frames.
  py::class_<Frames>(m, "Frames")
      .def("__iter__", [](py::object self) { return self; })
      .def("__next__", &Frames::next)
      .def("close", &Frames::close);

  // The argument is called from_ because `from` is a Python keyword and could not be passed by
  // name.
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

}  // namespace qel_python
