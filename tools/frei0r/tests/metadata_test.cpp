// metadata_test.cpp - MLT's descriptions of the plugins (metadata/*.yml)
// against the plugins' own parameter tables and the host catalog: the same
// parameters in frei0r's order, the same defaults, and the same choices
// (patterns, masks) as the host lists them.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "params.h"
#include "qel/catalog.h"

namespace {

// The few things MLT's descriptions say of a parameter, read line by line:
// the files are written by hand in one plain layout.
struct Described {
  // Everything stays text, because how a default is to be read depends on the type the plugin
  // reports for that parameter.
  std::string identifier, type, default_text;
  std::vector<std::string> values;
};

// Removes one pair of quotes, and only when both ends have one. The size test keeps a lone quote
// from counting as both.
std::string unquoted(std::string s) {
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
  return s;
}

// Each identifier line opens an entry and the lines after it fill the latest one. A file that
// cannot be opened gives an empty list, which the test's size check then reports.
std::vector<Described> read_parameters(const std::string &path) {
  std::ifstream in(path);
  std::vector<Described> out;
  std::string line;
  bool in_values = false;
  while (std::getline(in, line)) {
    // Matches only at the start of the line, so the indentation in the prefix is part of the test
    // and tells a parameter's own keys from deeper ones.
    auto field = [&](const char *prefix, std::string &into) {
      if (line.rfind(prefix, 0) != 0) return false;
      into = unquoted(line.substr(std::string(prefix).size()));
      return true;
    };
    std::string text;
    if (field("  - identifier: ", text)) {
      out.push_back({text, {}, {}, {}});
      in_values = false;
    } else if (out.empty()) {
      // Skips the file's heading lines, and keeps the branches below from calling back() on an
      // empty vector.
      continue;
    } else if (field("    type: ", out.back().type) || field("    default: ", out.back().default_text)) {
      in_values = false;
    } else if (line == "    values:") {
      in_values = true;
    } else if (in_values && field("      - ", text)) {
      out.back().values.push_back(text);
    } else if (line.rfind("    ", 0) != 0 || line[4] != ' ') {
      // Any other line indented by four spaces or fewer ends the list of values, so later dashes
      // are not collected. line[4] is read only after four spaces were found, and is the
      // terminator if nothing follows them.
      in_values = false;
    }
  }
  return out;
}

std::string lower(std::string s) {
  for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Undoes the division by 255: channels 1, 0, 1 give #ff00ff. The buffer fits exactly seven
// characters and the terminator, which holds for channels within 0 ... 1.
std::string hex_colour(const f0r_param_color_t &c) {
  char text[8];
  auto channel = [](float v) { return static_cast<int>(std::lround(v * 255)); };
  std::snprintf(text, sizeof text, "#%02x%02x%02x", channel(c.r), channel(c.g), channel(c.b));
  return text;
}

TEST(MltMetadata, MatchesThePluginsAndTheHostCatalog) {
  const char *names[] = {"lrscroll", "tbscroll", "percentdot", "randomdot", "maskfade"};
  const qel_frei0r::Values defaults;
  for (int effect = 0; effect < 5; ++effect) {
    const qel_frei0r::PluginKind &kind = qel_frei0r::plugin_kind(effect);
    const std::string path = std::string(QEL_FREI0R_METADATA_DIR) + "/transition_frei0r.qel_" + names[effect] + ".yml";
    SCOPED_TRACE(path);
    const std::vector<Described> described = read_parameters(path);
    // Has to be an ASSERT: the loop indexes the plugin's parameters by position in the file, and
    // would run past them if the file had more.
    ASSERT_EQ(described.size(), kind.params.size());
    for (size_t i = 0; i < described.size(); ++i) {
      const Described &d = described[i];
      const f0r_param_info_t info = qel_frei0r::param_info(kind.params[i]);
      SCOPED_TRACE(d.identifier);
      EXPECT_EQ(d.identifier, info.name);
      switch (info.type) {
        case F0R_PARAM_DOUBLE: {
          double value = 0;
          qel_frei0r::get_value(defaults, kind.params[i], &value);
          // A tolerance is needed because a fraction such as 8 / 180 has no finite decimal form to
          // write in the file.
          EXPECT_NEAR(std::stod(d.default_text), value, 1e-6);
          EXPECT_EQ(d.type, "float");
          break;
        }
        case F0R_PARAM_BOOL: {
          double value = 0;
          qel_frei0r::get_value(defaults, kind.params[i], &value);
          EXPECT_EQ(d.default_text, value >= 0.5 ? "1" : "0");
          EXPECT_EQ(d.type, "boolean");
          break;
        }
        case F0R_PARAM_STRING: {
          const char *value = nullptr;
          // The pointer leads into `defaults`, which is const and outlives the loop. The
          // comparison below is by content, since one side is a std::string.
          qel_frei0r::get_value(defaults, kind.params[i], &value);
          EXPECT_EQ(d.default_text, value);
          EXPECT_EQ(d.type, "string");
          break;
        }
        case F0R_PARAM_COLOR: {
          f0r_param_color_t value{};
          qel_frei0r::get_value(defaults, kind.params[i], &value);
          // Only the file's text is lowered, as hex_colour already prints small letters; either
          // case is accepted in the file.
          EXPECT_EQ(lower(d.default_text), hex_colour(value));
          EXPECT_EQ(d.type, "color");
          break;
        }
        default: ADD_FAILURE() << "a parameter type the descriptions do not use";
      }
      // Choices are offered as the host lists them.
      if (d.identifier == "pattern") { EXPECT_EQ(d.values, qel::pattern_names()); }
      if (d.identifier == "mask") { EXPECT_EQ(d.values, qel::mask_names()); }
    }
  }
}

}  // namespace
