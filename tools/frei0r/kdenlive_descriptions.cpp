// kdenlive_descriptions - writes Kdenlive's descriptions of the five
// transitions (its transitions/ data folder), from the plugins' parameters
// and the host catalog's defaults and bounds, at build time.
//
//   kdenlive_descriptions DIR    frei0r_qel_<name>.xml for each plugin
//
// Kdenlive lists a frei0r mixer well only with such a file: the names of
// the parameters, their ranges and defaults in its own units (a factor
// turns them into the plugin's fractions), the mask as a file to pick, and
// progress animated from 0 to 1 over the composition (Kdenlive's "switch",
// whose other state plays it backwards).
#include <cstdio>
#include <string>

#include "params.h"
#include "qel/catalog.h"

namespace {

using qel_frei0r::Param;

// Works character by character on the input, so the ampersand of an entity just written is not
// escaped again. Single quotes stay as they are, which suits element text and the double-quoted
// attributes used here.
std::string escaped(const std::string &s) {
  std::string out;
  for (char c : s) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '"') out += "&quot;";
    else out += c;
  }
  return out;
}

// Turns a catalog word into a label: "two-words" becomes "Two words". Only an ASCII first letter
// is raised.
std::string capitalised(std::string s) {
  for (char &c : s)
    if (c == '-') c = ' ';
  if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
  return s;
}

// %g drops trailing zeros, so 100 gives "100" and 0.5 gives "0.5", but it keeps six significant
// digits: 1000000 would come out as "1e+06".
std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

// A number shown in the user's units: Kdenlive hands the plugin value / factor.
std::string scaled(const char *name, double lo, double hi, double fallback, double factor, const std::string &title) {
  // Only the title is escaped; the name goes in as it stands and must already be fit for an
  // attribute.
  return "    <parameter type=\"double\" name=\"" + std::string(name) + "\" default=\"" + number(fallback) + "\" min=\"" +
         number(lo) + "\" max=\"" + number(hi) + "\" factor=\"" + number(factor) + "\">\n        <name>" +
         escaped(title) + "</name>\n    </parameter>\n";
}

// Builds the XML element of one parameter. Only pattern and band look at `kind`, as their defaults
// depend on the effect; the other cases that look up a default name their effect themselves. A
// value outside the cases gives an empty string.
std::string parameter(qel::EffectKind kind, Param p) {
  using K = qel::EffectKind;
  switch (p) {
    case Param::progress:
      // Each state is a pair of keyframes, frame=value, where -1 is the last frame. "0=0;-1=1"
      // runs forwards and is the default; "0=1;-1=0" runs backwards.
      return "    <parameter type=\"switch\" name=\"progress\" default=\"0=0;-1=1\" min=\"0=0;-1=1\" max=\"0=1;-1=0\">\n"
             "        <name>Reverse</name>\n    </parameter>\n";
    case Param::pattern: {
      // Both lists are filled in one loop because entries are paired by position: the values are
      // separated by semicolons, the labels by commas.
      std::string list, shown;
      for (const std::string &name : qel::pattern_names()) {
        list += (list.empty() ? "" : ";") + name;
        shown += (shown.empty() ? "" : ",") + capitalised(name);
      }
      return "    <parameter type=\"list\" name=\"pattern\" default=\"" + qel_frei0r::default_word(kind, "pattern") +
             "\" paramlist=\"" + list + "\">\n        <paramlistdisplay>" + shown +
             "</paramlistdisplay>\n        <name>Pattern</name>\n    </parameter>\n";
    }
    case Param::band:
      // The factor of 100 turns a percentage into a fraction, so 25 reaches the plugin as 0.25.
      // The default 0 stands for the pixel size named in the title.
      return scaled("band", 0, 100, 0, 100, "Band size (% of the frame; 0: " +
                    std::to_string(qel_frei0r::default_number(kind, "block-size")) + " pixels)");
    case Param::tile:
      // The upper bound is also the factor, so the largest tile reaches the plugin as 1 and a tile
      // of 1 pixel as 1 / kLargestDissolveTile.
      return scaled("tile", 1, qel::kLargestDissolveTile, qel_frei0r::default_number(K::stride_dissolve, "block-size"),
                    qel::kLargestDissolveTile, "Tile size (pixels)");
    case Param::stride: {
      std::string list = "auto;random", shown = "Auto,Random";
      // The strides offered are those valid for the default tile size. The list is fixed when the
      // file is written and does not follow the tile the user picks.
      for (int prime : qel::valid_strides(qel_frei0r::default_number(K::stride_dissolve, "block-size"), 12)) {
        list += ";" + std::to_string(prime);
        shown += "," + std::to_string(prime);
      }
      return "    <parameter type=\"list\" name=\"stride\" default=\"auto\" paramlist=\"" + list +
             "\">\n        <paramlistdisplay>" + shown + "</paramlistdisplay>\n        <name>Stride</name>\n    </parameter>\n";
    }
    case Param::mask:
      return "    <parameter type=\"url\" name=\"mask\" default=\"" + qel_frei0r::default_word(K::mask_fade, "mask") +
             "\" filter=\"Grey pictures (*.png *.jpg *.jpeg *.webp *.gif)\">\n        <name>Mask</name>\n    </parameter>\n";
    case Param::spread:
      return scaled("spread", qel::kSmallestSpread, qel::kLargestSpread, qel_frei0r::default_number(K::mask_fade, "spread"),
                    1024, "Spread (steps)");
    case Param::key: {
      const f0r_param_color_t c = qel_frei0r::default_colour(K::mask_fade, "key");
      char hex[16];
      // Adding 0.5 rounds to the nearest byte where the cast alone would cut off: 0.5 * 255 =
      // 127.5 becomes 128, written as 80. Components from 0 to 1 give ten characters, which fit in
      // hex; the closing ff is a fixed opaque alpha.
      std::snprintf(hex, sizeof hex, "0x%02x%02x%02xff", static_cast<int>(c.r * 255 + 0.5), static_cast<int>(c.g * 255 + 0.5),
                    static_cast<int>(c.b * 255 + 0.5));
      return "    <parameter type=\"color\" name=\"key\" default=\"" + std::string(hex) +
             "\">\n        <name>Key colour</name>\n    </parameter>\n";
    }
    case Param::keying:
      return "    <parameter type=\"bool\" name=\"keying\" default=\"0\" min=\"0\" max=\"1\">\n"
             "        <name>Keep the first clip under the key colour</name>\n    </parameter>\n";
  }
  return "";
}

}  // namespace

// Returns 2 on wrong usage and 1 at the first file that cannot be written, leaving the files
// before it in place. DIR must already exist, since fopen creates no folders.
int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kdenlive_descriptions DIR\n");
    return 2;
  }
  for (int i = 0; i < 5; ++i) {
    const qel_frei0r::PluginKind &kind = qel_frei0r::plugin_kind(i);
    const qel::EffectKind effect = qel::effect_kind(kind.effect);
    std::string service = "frei0r.";
    // Hyphens in the plugin's name become underscores, so a name "qel-x" gives the service
    // "frei0r.qel_x".
    for (const char *c = kind.name; *c; ++c) service += *c == '-' ? '_' : *c;
    std::string xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE kpartgui>\n<transition tag=\"" + service + "\" id=\"" +
                      service + "\">\n    <name>" + escaped(std::string("QEL ") + kind.effect) + "</name>\n" +
                      "    <description>" + escaped(kind.explanation) + "</description>\n" +
                      "    <author>QEL_EffectDLL</author>\n";
    for (Param p : kind.params) xml += parameter(effect, p);
    xml += "</transition>\n";
    // "frei0r." is seven characters long: the first six are kept, the dot at index 6 is replaced
    // by an underscore, and the rest follows. "frei0r.qel_x" is written to frei0r_qel_x.xml.
    const std::string path = std::string(argv[1]) + "/" + service.substr(0, 6) + "_" + service.substr(7) + ".xml";
    FILE *f = std::fopen(path.c_str(), "w");
    // The result of fclose counts as well, because fputs may only fill a buffer and a full disk
    // can first show when that is flushed.
    if (!f || std::fputs(xml.c_str(), f) < 0 || std::fclose(f) != 0) {
      std::fprintf(stderr, "kdenlive_descriptions: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
