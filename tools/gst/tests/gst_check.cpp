// gst_check - the other side of the qeltransition tests: pictures to feed
// the pipelines, the host library's frame for raw frames GStreamer wrote, and
// comparisons.
//
//   gst_check pictures W H DIR                 DIR/from.png, DIR/to.png (with discs of the key
//                                              colour FF00FF), DIR/mask.png
//   gst_check frame FORMAT W H FROM TO OUT T [property=value ...]
//                                              exit 0 when OUT holds the host library's frame at T
//                                              from FROM and TO, for the element's properties
//   gst_check same FORMAT W H X Y              exit 0 when two raw frames agree
//   gst_check bare FRAMES [property=value ...]  milliseconds per frame of the host library's frames at
//                                              t = 0 ... 1 over FRAMES frames, 1920 x 1080 BGRx, into
//                                              one buffer, then into two in turn, and of one memcpy of
//                                              such a frame, then the two frames' processor time (for
//                                              the speed table)
//   gst_check bands W H FILE                   FILE, a picture of three bands across: red on top,
//                                              green in the middle half, blue below
//   gst_check pixels FORMAT W H X X,Y=RRGGBB ...
//                                              exit 0 when each point of raw frame X holds that colour
//                                              (within 8 a channel: scaling, 5-6-5)
//   gst_check equal X Y                        exit 0 when pictures X and Y have the same R, G, B
//   gst_check near X A B                       exit 0 when picture X is far nearer A than B
//   gst_check properties                       exit 0 when the element's property specs (effects,
//                                              patterns, ranges, defaults) are the host catalog's
//   gst_check placement as-made|OFFSET         exit 0 when the element's output frames start where FROM
//                                              starts within a cache line (FROM as upstream made it, on
//                                              a line, or moved OFFSET bytes into one)
//
// FROM, TO, OUT, X and Y are raw frames as filesink writes them (rows of
// GStreamer's stride), FILE@N naming frame N of a file of several. At 32
// bits the x byte is left out of comparisons: the element leaves it as the
// library's rows leave it, and the formats ignore it.
#include <gst/video/video.h>

#include <cctype>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "encode.h"
#include "images.h"
#include "layouts.h"
#include "picture_files.h"
#include "plan.h"
#include "qel/catalog.h"

namespace {

int fail(const std::string &why) {
  std::fprintf(stderr, "gst_check: %s\n", why.c_str());
  return 1;
}

bool write_png(const std::string &path, const qel::Picture &p) {
  try {
    tools_test::write_png(path, p);
    return true;
  } catch (const std::exception &) {
    return false;
  }
}

qel::Picture as_rgb(const qel::GreyPicture &g) {
  qel::Picture p(g.width, g.height);
  for (size_t i = 0; i < g.grey.size(); ++i) p.rgb[i * 3] = p.rgb[i * 3 + 1] = p.rgb[i * 3 + 2] = g.grey[i];
  return p;
}

struct Raw {
  GstVideoInfo info;
  std::vector<uint8_t> bytes;  // one frame
  int stride() const { return GST_VIDEO_INFO_PLANE_STRIDE(&info, 0); }
  const uint8_t *row(int y) const { return bytes.data() + static_cast<size_t>(y) * stride(); }
};

bool read_raw(const std::string &name, GstVideoFormat format, int w, int h, Raw &out, std::string &why) {
  std::string path = name;
  size_t index = 0;
  if (const size_t at = name.rfind('@'); at != std::string::npos) {
    path = name.substr(0, at);
    index = std::strtoul(name.c_str() + at + 1, nullptr, 10);
  }
  gst_video_info_set_format(&out.info, format, static_cast<guint>(w), static_cast<guint>(h));
  std::ifstream f(path, std::ios::binary);
  const std::vector<uint8_t> all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const size_t size = GST_VIDEO_INFO_SIZE(&out.info);
  if (all.size() < (index + 1) * size) {
    why = path + " holds " + std::to_string(all.size()) + " bytes, not frame " + std::to_string(index) + " of " +
          std::to_string(size);
    return false;
  }
  out.bytes.assign(all.begin() + static_cast<ptrdiff_t>(index * size), all.begin() + static_cast<ptrdiff_t>((index + 1) * size));
  return true;
}

// The count of pixels whose colour bytes differ, and the first of them.
int differing(const Raw &a, const Raw &b, int w, int h, std::string &first) {
  const int bytes = GST_VIDEO_INFO_COMP_PSTRIDE(&a.info, 0);
  const bool x_byte = bytes == 4;
  int count = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t *p = a.row(y) + x * bytes, *q = b.row(y) + x * bytes;
      if (std::memcmp(p, q, static_cast<size_t>(x_byte ? 3 : bytes)) != 0 && count++ == 0)
        first = std::to_string(x) + "," + std::to_string(y);
    }
  return count;
}

bool set_property(qel_gst::Properties &p, const std::string &item) {
  const size_t eq = item.find('=');
  if (eq == std::string::npos) return false;
  const std::string name = item.substr(0, eq), value = item.substr(eq + 1);
  static const char *const effects[] = {"lrscroll", "tbscroll", "percentdot", "randomdot", "maskfade"};
  if (name == "effect") {
    for (int i = 0; i < 5; ++i)
      if (value == effects[i]) p.effect = i;
  } else if (name == "pattern") {
    p.pattern = qel::wipe_pattern_option(value);
  } else if (name == "block-size") {
    p.block_size = std::atoi(value.c_str());
  } else if (name == "stride") {
    p.stride = std::atoi(value.c_str());
  } else if (name == "mask") {
    p.mask = value;
  } else if (name == "spread") {
    p.spread = std::atoi(value.c_str());
  } else if (name == "key") {
    p.key = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 0));
  } else if (name == "keying") {
    p.keying = value == "true";
  } else {
    return false;
  }
  return true;
}

int frame(const std::vector<std::string> &a) {
  const GstVideoFormat format = gst_video_format_from_string(a[1].c_str());
  const int w = std::atoi(a[2].c_str()), h = std::atoi(a[3].c_str());
  qel_gst::Properties p;
  for (size_t i = 8; i < a.size(); ++i)
    if (!set_property(p, a[i])) return fail("no property " + a[i]);
  Raw from, to, got;
  std::string why;
  if (!read_raw(a[4], format, w, h, from, why) || !read_raw(a[5], format, w, h, to, why) ||
      !read_raw(a[6], format, w, h, got, why))
    return fail(why);
  qel::Module module;
  if (qel::Status st = module.open(QEL_MODULE_PATH); !st) return fail(st.message());
  std::unique_ptr<qel_gst::Plan> plan;
  if (qel::Status st = qel_gst::make_plan(module, p, qel_gst::read_mask_file(p.mask), format, w, h, plan); !st) return fail(st.message());
  std::vector<uint8_t> scratch;
  qel_gst::Picture b{to.bytes.data(), to.stride()};
  if (plan->mask_fade) b = qel_gst::overlay_for_key(format, p.keying, plan->key_value, b, w, h, scratch);
  Raw want = from;
  if (qel::Status st = plan->transition.frame_at(std::atof(a[7].c_str()), {from.bytes.data(), from.stride()},
                                                 {b.bits, b.pitch}, {want.bytes.data(), want.stride()});
      !st)
    return fail(st.message());
  std::string first;
  if (const int n = differing(want, got, w, h, first); n > 0)
    return fail(a[6] + " differs from the host library's frame at " + a[7] + " in " + std::to_string(n) +
                " pixels, the first at " + first);
  if (differing(want, from, w, h, first) == 0 && differing(want, to, w, h, first) == 0)
    return fail("FROM and TO agree: the comparison shows nothing");
  return 0;
}

int same(const std::vector<std::string> &a) {
  const GstVideoFormat format = gst_video_format_from_string(a[1].c_str());
  const int w = std::atoi(a[2].c_str()), h = std::atoi(a[3].c_str());
  Raw x, y;
  std::string why, first;
  if (!read_raw(a[4], format, w, h, x, why) || !read_raw(a[5], format, w, h, y, why)) return fail(why);
  if (const int n = differing(x, y, w, h, first); n > 0)
    return fail(a[4] + " and " + a[5] + " differ in " + std::to_string(n) + " pixels, the first at " + first);
  return 0;
}

double mean_difference(const qel::Picture &p, const qel::Picture &q) {
  double sum = 0;
  for (size_t i = 0; i < p.rgb.size(); ++i) sum += std::abs(int(p.rgb[i]) - int(q.rgb[i]));
  return sum / static_cast<double>(p.rgb.size());
}

// A decoded video frame against two pictures: lossy coding moves it a
// little, a wrong frame a lot, so the test is a ratio, not a threshold.
int near(const std::vector<std::string> &a) {
  qel::Picture x, p, q;
  std::vector<std::string> notes;
  for (auto [path, pic] : {std::pair{&a[1], &x}, std::pair{&a[2], &p}, std::pair{&a[3], &q}})
    if (qel::Status st = imageio::load_picture(*path, "picture", *pic, notes); !st) return fail(st.message());
  if (x.width != p.width || x.height != p.height || q.width != p.width || q.height != p.height)
    return fail("the pictures differ in size");
  const double to_a = mean_difference(x, p), to_b = mean_difference(x, q);
  if (to_a * 4 < to_b) return 0;
  return fail(a[1] + " is not near " + a[2] + ": mean difference " + std::to_string(to_a) + " against " +
              std::to_string(to_b) + " from " + a[3]);
}

int bands(const std::vector<std::string> &a) {
  const int w = std::atoi(a[1].c_str()), h = std::atoi(a[2].c_str());
  qel::Picture p(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t c = y < h / 4 ? 0xFF0000 : y < h - h / 4 ? 0x00FF00 : 0x0000FF;
      uint8_t *px = &p.rgb[(static_cast<size_t>(y) * w + x) * 3];
      px[0] = c >> 16, px[1] = (c >> 8) & 0xFF, px[2] = c & 0xFF;
    }
  return write_png(a[3], p) ? 0 : fail("cannot write " + a[3]);
}

// The colour 0xRRGGBB of pixel x, y of a raw frame in one of the element's formats.
uint32_t colour_at(const Raw &raw, int x, int y) {
  const uint8_t *p = raw.row(y) + x * GST_VIDEO_INFO_COMP_PSTRIDE(&raw.info, 0);
  auto rgb = [](uint32_t r, uint32_t g, uint32_t b) { return r << 16 | g << 8 | b; };
  switch (GST_VIDEO_INFO_FORMAT(&raw.info)) {
    case GST_VIDEO_FORMAT_BGRx:
    case GST_VIDEO_FORMAT_BGR: return rgb(p[2], p[1], p[0]);
    case GST_VIDEO_FORMAT_RGB16: {
      const uint32_t v = p[0] | p[1] << 8, r = v >> 11, g = (v >> 5) & 63, b = v & 31;
      return rgb(r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2);
    }
    default: return rgb(p[0], p[1], p[2]);  // RGBx, RGB
  }
}

int pixels(const std::vector<std::string> &a) {
  const GstVideoFormat format = gst_video_format_from_string(a[1].c_str());
  const int w = std::atoi(a[2].c_str()), h = std::atoi(a[3].c_str());
  Raw raw;
  std::string why, wrong;
  if (!read_raw(a[4], format, w, h, raw, why)) return fail(why);
  for (size_t i = 5; i < a.size(); ++i) {
    int x = -1, y = -1;
    unsigned want = 0;
    if (std::sscanf(a[i].c_str(), "%d,%d=%x", &x, &y, &want) != 3 || x < 0 || y < 0 || x >= w || y >= h)
      return fail("not a point X,Y=RRGGBB in the frame: " + a[i]);
    const uint32_t got = colour_at(raw, x, y);
    bool near = true;
    for (int shift : {16, 8, 0}) near = near && std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) <= 8;
    if (!near) {
      char line[64];
      std::snprintf(line, sizeof line, " %d,%d=%06x (not %06x)", x, y, got, want);
      wrong += line;
    }
  }
  return wrong.empty() ? 0 : fail(a[4] + " holds" + wrong);
}

int equal(const std::vector<std::string> &a) {
  qel::Picture p, q;
  std::vector<std::string> notes;
  for (auto [path, pic] : {std::pair{&a[1], &p}, std::pair{&a[2], &q}})
    if (qel::Status st = imageio::load_picture(*path, "picture", *pic, notes); !st) return fail(st.message());
  if (p.width != q.width || p.height != q.height) return fail(a[1] + " and " + a[2] + " differ in size");
  size_t differ = 0;
  for (size_t i = 0; i < p.rgb.size(); i += 3) differ += std::memcmp(&p.rgb[i], &q.rgb[i], 3) != 0;
  if (differ == 0) return 0;
  return fail(a[1] + " and " + a[2] + " differ in " + std::to_string(differ) + " pixels");
}

// The frame at t timed two ways, as a host may hand the element its output,
// FROM, TO and the outputs in memory from GStreamer's allocator with its
// default parameters, as videotestsrc and the output pool give them to the
// element (the library's rows are about a tenth slower at LRScroll there,
// 32 bytes into a cache line, than in this program's malloc'd memory, 16
// bytes in):
// - hot: into one buffer, written again every frame and so kept in the
//   cache;
// - cycled: into kCycledBuffers buffers taken in turn, as the bench's
//   pipeline hands them out (fakesink keeps the frame it last had, so the
//   pool hands out two), each frame then writing into lines the frame
//   before did not touch.
constexpr int kCycledBuffers = 2;

// A frame's bytes from GStreamer's allocator, mapped while it lives.
class GstFrameMemory {
 public:
  explicit GstFrameMemory(size_t size) : buffer_(gst_buffer_new_allocate(nullptr, size, nullptr)) {
    if (!gst_buffer_map(buffer_, &map_, GST_MAP_WRITE)) map_.data = nullptr;
  }
  GstFrameMemory(const GstFrameMemory &) = delete;
  GstFrameMemory &operator=(const GstFrameMemory &) = delete;
  ~GstFrameMemory() {
    if (map_.data) gst_buffer_unmap(buffer_, &map_);
    gst_buffer_unref(buffer_);
  }
  uint8_t *data() const { return map_.data; }

 private:
  GstBuffer *buffer_;
  GstMapInfo map_{};
};

int bare(const std::vector<std::string> &a) {
  gst_init(nullptr, nullptr);
  const int frames = std::atoi(a[1].c_str()), w = 1920, h = 1080, pitch = w * 4;
  qel_gst::Properties p;
  for (size_t i = 2; i < a.size(); ++i)
    if (!set_property(p, a[i])) return fail("no property " + a[i]);
  qel::Module module;
  if (qel::Status st = module.open(QEL_MODULE_PATH); !st) return fail(st.message());
  std::unique_ptr<qel_gst::Plan> plan;
  if (qel::Status st = qel_gst::make_plan(module, p, qel_gst::read_mask_file(p.mask), GST_VIDEO_FORMAT_BGRx, w, h, plan); !st) return fail(st.message());
  const qel::Picture pictures[2] = {qel::builtin_picture("from", w, h), qel::builtin_picture("to", w, h)};
  const size_t size = static_cast<size_t>(pitch) * h;
  GstFrameMemory from(size), to(size);
  std::vector<std::unique_ptr<GstFrameMemory>> outs;
  for (int i = 0; i < kCycledBuffers; ++i) outs.push_back(std::make_unique<GstFrameMemory>(size));
  if (!from.data() || !to.data() || !outs.back()->data()) return fail("cannot map GStreamer's memory");
  for (int k = 0; k < 2; ++k)
    for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
      uint8_t *px = (k == 0 ? from : to).data() + i * 4;
      const uint8_t *c = &pictures[k].rgb[i * 3];
      px[0] = c[2], px[1] = c[1], px[2] = c[0], px[3] = 0xFF;  // B, G, R, x as GStreamer's BGRx
    }
  // Wall time, and this thread's processor time (what the frame costs
  // when other work on the machine takes the processor now and then).
  auto now = [] {
    timespec wall{}, cpu{};
    clock_gettime(CLOCK_MONOTONIC, &wall);
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    return std::pair{wall.tv_sec * 1e3 + wall.tv_nsec / 1e6, cpu.tv_sec * 1e3 + cpu.tv_nsec / 1e6};
  };
  struct Times {
    double wall, cpu;
  };
  auto per_frame = [&](std::pair<double, double> start) {
    const auto end = now();
    return Times{(end.first - start.first) / frames, (end.second - start.second) / frames};
  };
  // The frames at t = 0 ... 1 into the first `buffers` outputs in turn.
  auto draw = [&](size_t buffers) -> std::optional<Times> {
    const auto start = now();
    for (int i = 0; i < frames; ++i)
      if (!plan->transition.frame_at(frames > 1 ? double(i) / (frames - 1) : 0.5, {from.data(), pitch},
                                     {to.data(), pitch}, {outs[static_cast<size_t>(i) % buffers]->data(), pitch}))
        return std::nullopt;
    return per_frame(start);
  };
  const std::optional<Times> hot = draw(1), cycled = draw(kCycledBuffers);
  if (!hot || !cycled) return fail("frame_at failed");
  const auto start = now();
  for (int i = 0; i < frames; ++i) {
    std::memcpy(outs[0]->data(), (i & 1 ? from : to).data(), size);
    asm volatile("" : : "r"(outs[0]->data()) : "memory");  // keep every copy
  }
  const Times copy = per_frame(start);
  std::printf("%.4f %.4f %.4f %.4f %.4f\n", hot->wall, cycled->wall, copy.wall, hot->cpu, cycled->cpu);
  return 0;
}

}  // namespace

// The element as GStreamer loads it (GST_PLUGIN_PATH), against the host
// library's catalog: the effects and patterns by name in the library's
// order, each numeric property's range and default, the masks' and key's
// defaults. A front end that states its own bounds drifts; this says where.
int properties() {
  gst_init(nullptr, nullptr);
  GstElement *element = gst_element_factory_make("qeltransition", nullptr);
  if (!element) return fail("GStreamer finds no qeltransition (GST_PLUGIN_PATH)");
  GObjectClass *klass = G_OBJECT_GET_CLASS(element);
  std::vector<std::string> wrong;
  auto spec = [&](const char *name) {
    GParamSpec *s = g_object_class_find_property(klass, name);
    if (!s) wrong.push_back(std::string("no property ") + name);
    return s;
  };
  auto lower = [](std::string s) {
    for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  auto nicks_are = [&](const char *name, const std::vector<std::string> &want) {
    GParamSpec *s = spec(name);
    if (!s || !G_IS_PARAM_SPEC_ENUM(s)) return;
    GEnumClass *e = G_PARAM_SPEC_ENUM(s)->enum_class;
    std::vector<std::string> have;
    for (guint i = 0; i < e->n_values; ++i) have.emplace_back(e->values[i].value_nick);
    if (have != want) wrong.push_back(std::string(name) + ": its values are not the catalog's, in its order");
  };
  auto range_is = [&](const char *name, int lowest, int highest, std::optional<int> default_value) {
    GParamSpec *s = spec(name);
    if (!s || !G_IS_PARAM_SPEC_INT(s)) return;
    const GParamSpecInt *i = G_PARAM_SPEC_INT(s);
    if (i->minimum != lowest || i->maximum != highest || (default_value && i->default_value != *default_value))
      wrong.push_back(std::string(name) + ": " + std::to_string(i->minimum) + " ... " + std::to_string(i->maximum) +
                      " (default " + std::to_string(i->default_value) + "), the catalog says " +
                      std::to_string(lowest) + " ... " + std::to_string(highest));
  };
  std::vector<std::string> effects;
  for (const qel::EffectInfo &e : qel::effect_catalog())
    if (!e.name.empty()) effects.push_back(lower(e.name));
  nicks_are("effect", effects);
  nicks_are("pattern", qel::pattern_names());
  using K = qel::EffectKind;
  const qel::Range band = qel::parameter_range(K::column_wipe, "block-size");
  range_is("block-size", band.lowest, band.highest, 0);
  const qel::Range spread = qel::parameter_range(K::mask_fade, "spread");
  range_is("spread", spread.lowest, spread.highest, qel::find_parameter(K::mask_fade, "spread")->default_value.number);
  // -1 (drawn once) and 0 (a fixed stride for the tile) below the primes.
  range_is("stride", -1, qel::parameter_range(K::stride_dissolve, "stride").highest, std::nullopt);
  if (GParamSpec *s = spec("mask"); s && G_IS_PARAM_SPEC_STRING(s) &&
                                    qel::find_parameter(K::mask_fade, "mask")->default_value.word !=
                                        G_PARAM_SPEC_STRING(s)->default_value)
    wrong.push_back("mask: its default is not the catalog's");
  if (GParamSpec *s = spec("key"); s && G_IS_PARAM_SPEC_UINT(s) &&
                                   G_PARAM_SPEC_UINT(s)->default_value !=
                                       std::stoul(qel::find_parameter(K::mask_fade, "key")->default_value.word, nullptr, 16))
    wrong.push_back("key: its default is not the catalog's");
  gst_object_unref(element);
  for (const std::string &w : wrong) std::fprintf(stderr, "gst_check: %s\n", w.c_str());
  return wrong.empty() ? 0 : 1;
}

// Where within a cache line the element's pictures and output start: FROM
// as upstream made it (OFFSET "as-made"), or moved OFFSET bytes into a line
// on the way in (a copy made by a probe, as an element that ignores the
// allocation query would hand it on). Exit 0 when from the second output
// frame on every output starts where FROM did, and FROM as made starts on
// a line (the element asked upstream for that).
namespace {

struct Offsets {
  gsize moved = 0;  // where a probe moves FROM to, when `move`
  bool move = false;
  std::vector<gsize> from_seen, out_seen;
};

gsize offset_of(GstBuffer *b) {
  GstMapInfo m;
  if (!gst_buffer_map(b, &m, GST_MAP_READ)) return ~gsize{0};
  const gsize at = reinterpret_cast<uintptr_t>(m.data) & 63;
  gst_buffer_unmap(b, &m);
  return at;
}

GstPadProbeReturn move_from(GstPad *, GstPadProbeInfo *info, gpointer data) {
  auto &o = *static_cast<Offsets *>(data);
  GstBuffer *in = GST_PAD_PROBE_INFO_BUFFER(info);
  o.from_seen.push_back(offset_of(in));
  if (!o.move) return GST_PAD_PROBE_OK;
  const gsize size = gst_buffer_get_size(in);
  GstAllocationParams params;
  gst_allocation_params_init(&params);
  params.align = 63;
  GstBuffer *moved = gst_buffer_new_allocate(nullptr, size + 64, &params);
  gst_buffer_resize(moved, static_cast<gssize>(o.moved), static_cast<gssize>(size));
  GstMapInfo m;
  gst_buffer_map(moved, &m, GST_MAP_WRITE);
  gst_buffer_extract(in, 0, m.data, size);
  gst_buffer_unmap(moved, &m);
  gst_buffer_copy_into(moved, in, GstBufferCopyFlags(GST_BUFFER_COPY_METADATA), 0, static_cast<gsize>(-1));
  gst_buffer_unref(in);
  GST_PAD_PROBE_INFO_DATA(info) = moved;
  return GST_PAD_PROBE_OK;
}

GstPadProbeReturn see_out(GstPad *, GstPadProbeInfo *info, gpointer data) {
  static_cast<Offsets *>(data)->out_seen.push_back(offset_of(GST_PAD_PROBE_INFO_BUFFER(info)));
  return GST_PAD_PROBE_OK;
}

int placement(const std::vector<std::string> &a) {
  gst_init(nullptr, nullptr);
  Offsets o;
  o.move = a[1] != "as-made";
  o.moved = o.move ? std::strtoul(a[1].c_str(), nullptr, 10) & 63 : 0;
  GError *error = nullptr;
  GstElement *pipeline = gst_parse_launch(
      "qeltransition name=mix effect=lrscroll progress=0.5 ! fakesink name=out "
      "videotestsrc num-buffers=4 name=from ! video/x-raw,format=BGRx,width=197,height=142,framerate=25/1 ! mix.sink_0 "
      "videotestsrc num-buffers=4 ! video/x-raw,format=BGRx,width=197,height=142,framerate=25/1 ! mix.sink_1",
      &error);
  if (!pipeline) return fail(std::string("pipeline: ") + (error ? error->message : "?"));
  GstElement *from = gst_bin_get_by_name(GST_BIN(pipeline), "from"), *out = gst_bin_get_by_name(GST_BIN(pipeline), "out");
  GstPad *from_pad = gst_element_get_static_pad(from, "src"), *out_pad = gst_element_get_static_pad(out, "sink");
  gst_pad_add_probe(from_pad, GST_PAD_PROBE_TYPE_BUFFER, move_from, &o, nullptr);
  gst_pad_add_probe(out_pad, GST_PAD_PROBE_TYPE_BUFFER, see_out, &o, nullptr);
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  GstBus *bus = gst_element_get_bus(pipeline);
  GstMessage *done = gst_bus_timed_pop_filtered(bus, 120 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  const bool ended = done && GST_MESSAGE_TYPE(done) == GST_MESSAGE_EOS;
  if (done) gst_message_unref(done);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  for (GstPad *pad : {from_pad, out_pad}) gst_object_unref(pad);
  for (GstElement *e : {from, out, pipeline}) gst_object_unref(e);
  gst_object_unref(bus);
  if (!ended) return fail("the pipeline did not end (error, or 120 s)");
  if (o.from_seen.empty() || o.out_seen.size() < 2) return fail("too few frames");
  if (!o.move && o.from_seen[0] != 0)
    return fail("FROM as made starts " + std::to_string(o.from_seen[0]) + " bytes into a line, not on one");
  const gsize want = o.move ? o.moved : o.from_seen[0];
  for (size_t i = 1; i < o.out_seen.size(); ++i)
    if (o.out_seen[i] != want)
      return fail("output frame " + std::to_string(i) + " starts " + std::to_string(o.out_seen[i]) +
                  " bytes into a line, FROM " + std::to_string(want));
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  const std::vector<std::string> a(argv + 1, argv + argc);
  if (a.size() == 4 && a[0] == "pictures") {
    const int w = std::atoi(a[1].c_str()), h = std::atoi(a[2].c_str());
    if (!write_png(a[3] + "/from.png", qel::builtin_picture("from", w, h)) ||
        !write_png(a[3] + "/to.png", qel::builtin_picture("to", w, h, true, 0xFF00FF)) ||
        !write_png(a[3] + "/mask.png", as_rgb(qel::builtin_mask("radial", w, h))))
      return fail("cannot write into " + a[3]);
    return 0;
  }
  if (a.size() >= 8 && a[0] == "frame") return frame(a);
  if (a.size() == 6 && a[0] == "same") return same(a);
  if (a.size() >= 2 && a[0] == "bare") return bare(a);
  if (a.size() == 3 && a[0] == "equal") return equal(a);
  if (a.size() == 4 && a[0] == "bands") return bands(a);
  if (a.size() >= 6 && a[0] == "pixels") return pixels(a);
  if (a.size() == 4 && a[0] == "near") return near(a);
  if (a.size() == 1 && a[0] == "properties") return properties();
  if (a.size() == 2 && a[0] == "placement") return placement(a);
  return fail("usage: pictures W H DIR | frame FORMAT W H FROM TO OUT T [property=value ...] | same FORMAT W H X Y | "
              "bare FRAMES [property=value ...] | equal X Y | near X A B | bands W H FILE | "
              "pixels FORMAT W H X X,Y=RRGGBB ... | properties | placement as-made|OFFSET");
}
