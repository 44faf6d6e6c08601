// frei0r_check - the other side of the plugin tests: pictures to feed the
// hosts, the host library's own frame for comparison, and a byte-exact
// comparison of two pictures.
//
//   frei0r_check pictures W H DIR           DIR/a.png, DIR/b.png (built-in FROM, TO), DIR/mask.png
//   frei0r_check at T PLUGIN A B OUT        the frame at T (0 ... 1) with the plugin's default
//                                           parameters, from QEL_EffectDLL.so loaded as a module
//   frei0r_check compare X Y                exit 0 when X and Y have the same size and R, G, B bytes
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "encode.h"
#include "images.h"
#include "params.h"
#include "picture_files.h"
#include "rgba.h"

namespace {

// main picks one of three commands, and the int each returns is the exit status. Failures end in
// fail, which prints the reason and gives 1, so a command can stop in a single return. at takes
// its settings from plugin_kind and resolve, as the plugins' parameter code defines them, packs
// both pictures into RGBA words, renders one frame and unpacks it to RGB. compare works on files
// alone and needs no library module.
int fail(const std::string &why) {
  std::fprintf(stderr, "frei0r_check: %s\n", why.c_str());
  return 1;
}

// write_png reports trouble by throwing; it becomes false here so that callers can chain writes
// and word the message themselves. The exception's own text is dropped.
bool write_rgb(const std::string &path, const qel::Picture &p) {
  try {
    tools_test::write_png(path, p);
    return true;
  } catch (const std::exception &) {
    return false;
  }
}

// A grey picture as R = G = B, which masks may be.
qel::Picture as_rgb(const qel::GreyPicture &g) {
  qel::Picture p(g.width, g.height);
  for (size_t i = 0; i < g.grey.size(); ++i) p.rgb[i * 3] = p.rgb[i * 3 + 1] = p.rgb[i * 3 + 2] = g.grey[i];
  return p;
}

// Packs three bytes per pixel into the words rgba.h describes, red lowest and alpha full: bytes
// 10, 20, 30 in hex become 0xFF302010.
std::vector<uint32_t> rgba(const qel::Picture &p) {
  std::vector<uint32_t> out(static_cast<size_t>(p.width) * p.height);
  for (size_t i = 0; i < out.size(); ++i) {
    const uint8_t *c = &p.rgb[i * 3];
    out[i] = 0xFF000000u | uint32_t(c[2]) << 16 | uint32_t(c[1]) << 8 | c[0];
  }
  return out;
}

int pictures(int w, int h, const std::string &dir) {
  // The chain stops at the first write that fails, so the files after it are not attempted.
  if (!write_rgb(dir + "/a.png", qel::builtin_picture("from", w, h)) ||
      !write_rgb(dir + "/b.png", qel::builtin_picture("to", w, h)) ||
      !write_rgb(dir + "/mask.png", as_rgb(qel::builtin_mask("radial", w, h))))
    return fail("cannot write into " + dir);
  return 0;
}

int at(double t, const std::string &plugin, const std::string &a, const std::string &b, const std::string &out) {
  qel::Module module;
  if (qel::Status st = module.open(QEL_MODULE_PATH); !st) return fail(st.message());
  // Stays -1 when no name matches. The names compared are the lower-case ones with their prefix,
  // such as qel-lrscroll.
  int index = -1;
  for (int i = 0; i < 5; ++i)
    if (plugin == qel_frei0r::plugin_kind(i).name) index = i;
  if (index < 0) return fail("no plugin " + plugin);
  qel::Picture from, to;
  std::vector<std::string> notes;
  if (qel::Status st = imageio::load_picture(a, "FROM", from, notes); !st) return fail(st.message());
  if (qel::Status st = imageio::load_picture(b, "TO", to, notes); !st) return fail(st.message());
  // Both pictures are read with one width and one row length below, so a difference has to be
  // refused before any frame is set up.
  if (from.width != to.width || from.height != to.height) return fail("FROM and TO differ in size");
  const int w = from.width, h = from.height;
  // The empty braces are a Values with nothing set, hence the defaults. The frame size must be
  // known by now, because bands and masks are worked out from it.
  const qel_frei0r::Resolved r = qel_frei0r::resolve(qel_frei0r::plugin_kind(index), module, {}, w, h);
  const qel::KeyLayout layout = qel_frei0r::rgba_layout(r.settings.key_rgb);
  qel::ViewTransition transition;
  // prepare has to succeed before frame_at is called. The mask is passed for every plugin and is
  // simply empty for those without a mask parameter.
  if (qel::Status st = transition.prepare(module, r.settings, w, h, &r.mask, &layout); !st)
    return fail(st.message());
  std::vector<uint32_t> f = rgba(from), g = rgba(to), o(f.size());
  // Each view is a byte pointer and the length of a row: w pixels of 4 bytes.
  if (qel::Status st = transition.frame_at(t, {reinterpret_cast<const uint8_t *>(f.data()), w * 4},
                                           {reinterpret_cast<const uint8_t *>(g.data()), w * 4},
                                           {reinterpret_cast<uint8_t *>(o.data()), w * 4});
      !st)
    return fail(st.message());
  qel::Picture result(w, h);
  // Shifts of 0, 8 and 16 take R, G and B out of each word; the alpha byte is left behind, as the
  // picture has no place for it.
  for (size_t i = 0; i < o.size(); ++i)
    for (int c = 0; c < 3; ++c) result.rgb[i * 3 + c] = static_cast<uint8_t>(o[i] >> (8 * c));
  return write_rgb(out, result) ? 0 : fail("cannot write " + out);
}

int compare(const std::string &x, const std::string &y) {
  qel::Picture p, q;
  std::vector<std::string> notes;
  if (qel::Status st = imageio::load_picture(x, "picture", p, notes); !st) return fail(st.message());
  if (qel::Status st = imageio::load_picture(y, "picture", q, notes); !st) return fail(st.message());
  if (p.width != q.width || p.height != q.height)
    return fail(x + " is " + std::to_string(p.width) + "x" + std::to_string(p.height) + ", " + y + " " +
                std::to_string(q.width) + "x" + std::to_string(q.height));
  size_t differ = 0, first = 0;
  // differ++ runs only for pixels that differ, so it counts them, and it yields 0 just once, which
  // fixes `first` at the earliest. In a picture 53 wide, pixel 60 is reported as 7,1.
  for (size_t i = 0; i < p.rgb.size(); i += 3)
    if (std::memcmp(&p.rgb[i], &q.rgb[i], 3) != 0 && differ++ == 0) first = i / 3;
  if (differ == 0) return 0;
  return fail(x + " and " + y + " differ in " + std::to_string(differ) + " pixels, the first at " +
              std::to_string(first % static_cast<size_t>(p.width)) + "," +
              std::to_string(first / static_cast<size_t>(p.width)));
}

}  // namespace

int main(int argc, char **argv) {
  const std::vector<std::string> a(argv + 1, argv + argc);
  // The counts include the command word itself, so a known command with too few or too many
  // arguments ends at the usage line.
  if (a.size() == 4 && a[0] == "pictures") return pictures(std::atoi(a[1].c_str()), std::atoi(a[2].c_str()), a[3]);
  if (a.size() == 6 && a[0] == "at") return at(std::atof(a[1].c_str()), a[2], a[3], a[4], a[5]);
  if (a.size() == 3 && a[0] == "compare") return compare(a[1], a[2]);
  return fail("usage: pictures W H DIR | at T PLUGIN A B OUT | compare X Y");
}
