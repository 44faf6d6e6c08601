// playlist.cpp - a folder read, sorted and shuffled.
#include "playlist.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <random>

#include "exif_date.h"

namespace view {

namespace {

// Only what follows the last dot counts, lowercased first, so "a.b.PNG" passes as png. A name with
// no dot fails before name[0] is read.
bool is_picture_name(const std::string &name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || name[0] == '.') return false;
  std::string ext = name.substr(dot + 1);
  for (char &c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == "png" || ext == "jpg" || ext == "jpeg" || ext == "webp" || ext == "gif";
}

// The EXIF block sits before the picture data, in the file's first bytes.
constexpr size_t kExifReach = 256 * 1024;

}  // namespace

// Text in this form runs from year down to second at fixed widths, so comparing strings compares
// times. A file that stat cannot reach gives an empty key, which sorts before every date.
std::string date_key(const std::string &path) {
  if (FILE *f = std::fopen(path.c_str(), "rb")) {
    std::vector<uint8_t> head(kExifReach);
    head.resize(std::fread(head.data(), 1, head.size(), f));
    std::fclose(f);
    if (std::string d = imageio::exif_date(head.data(), head.size()); !d.empty()) return d;
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return "";
  std::tm tm{};
  ::localtime_r(&st.st_mtime, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y:%m:%d %H:%M:%S", &tm);
  return text;
}

Status make_playlist(const std::vector<std::string> &inputs, SortBy sort, bool shuffle,
                     std::optional<uint64_t> seed, std::vector<std::string> &out) {
  namespace fs = std::filesystem;
  out.clear();
  if (inputs.empty()) return Status::error("no pictures given (qel-view PICTURE... or qel-view FOLDER)");
  std::error_code ec;
  const bool folder = inputs.size() == 1 && fs::is_directory(inputs[0], ec);
  if (folder) {
    // increment(ec) overwrites whatever is_directory left in ec, so one entry that cannot be
    // examined does not fail the folder; after the loop ec reports the walk itself.
    for (fs::directory_iterator it(inputs[0], ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (is_picture_name(name) && !it->is_directory(ec)) out.push_back(it->path().string());
    }
    if (ec) return Status::error("cannot read the folder " + inputs[0] + ": " + ec.message());
    if (out.empty()) return Status::error(inputs[0] + " holds no pictures (PNG, JPEG, WebP or GIF)");
    // Directory order is unspecified, so paths are sorted even when a shuffle follows; otherwise
    // one seed could give different orders.
    std::sort(out.begin(), out.end());
    if (sort == SortBy::date) {
      std::vector<std::pair<std::string, std::string>> keyed;
      for (const std::string &p : out) keyed.emplace_back(date_key(p), p);
      // Pairs compare by date, then by path, so pictures with equal dates stay in name order.
      std::stable_sort(keyed.begin(), keyed.end());
      for (size_t i = 0; i < out.size(); ++i) out[i] = keyed[i].second;
    }
  } else {
    for (const std::string &p : inputs)
      if (fs::is_directory(p, ec)) return Status::error("give one folder alone, or pictures: " + p + " is a folder");
    out = inputs;
  }
  if (shuffle) {
    // Each step swaps the last open place with one at or before it: for three pictures, out[2]
    // with out[draw % 3], then out[1] with out[draw % 2].
    std::mt19937_64 draw(seed ? *seed : std::random_device{}());
    // Fisher-Yates by hand: the same order from one seed on every library.
    for (size_t i = out.size(); i > 1; --i) std::swap(out[i - 1], out[static_cast<size_t>(draw() % i)]);
  }
  return {};
}

}  // namespace view
