// folder.cpp - a folder's pictures and clips, in order.
#include "folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>

#include "decode.h"
#include "exif_date.h"
#include "source.h"

namespace show {

namespace {

// Turns a folder into an ordered list of picture and clip paths. Entry names are gathered and
// sorted first, then filtered down to the regular files that is_picture_file or is_clip accepts,
// and for date order sorted again on the EXIF date. The name sort has to come first, because the
// stable date sort leans on it for ties. The picture test and the date both read through head_of,
// which gives an empty string for a file it cannot open.
constexpr size_t kMostEntries = 100000;
// A JPEG's EXIF segment is among its first: at most 64 KiB, after a JFIF one.
constexpr size_t kDateBytes = 1 << 17;

// The first `n` bytes of a regular file (fewer if it is shorter).
std::string head_of(const std::string &path, size_t n) {
  // The file type is checked only after opening, and without O_NONBLOCK the open of a FIFO with no
  // writer would hang before that check.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return "";
  std::string bytes;
  struct stat info;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    bytes.resize(n);
    size_t got = 0;
    while (got < n) {
      const ssize_t r = ::read(fd, bytes.data() + got, n - got);
      if (r < 0 && errno == EINTR) continue;
      // End of file and a read error both end the loop, and the bytes got so far are returned.
      if (r <= 0) break;
      got += static_cast<size_t>(r);
    }
    bytes.resize(got);
  }
  ::close(fd);
  return bytes;
}

bool is_picture_file(const std::string &path) {
  const std::string h = head_of(path, 12);
  return imageio::picture_format(reinterpret_cast<const uint8_t *>(h.data()), h.size()) != imageio::PictureFormat::none;
}

// Names in the order people number their files: "IMG_2" before "IMG_10".
bool name_before(const std::string &a, const std::string &b) {
  // Digit runs are compared by length and then digit by digit, never converted, so a long run
  // cannot overflow. For "IMG_007" and "IMG_10" the stripped runs are "7" and "10": one digit
  // against two, so the first name goes first.
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (std::isdigit(static_cast<unsigned char>(a[i])) && std::isdigit(static_cast<unsigned char>(b[j]))) {
      size_t ie = i, je = j;
      while (ie < a.size() && std::isdigit(static_cast<unsigned char>(a[ie]))) ++ie;
      while (je < b.size() && std::isdigit(static_cast<unsigned char>(b[je]))) ++je;
      // Leading zeros aside, the longer run is the larger number.
      size_t is = i, js = j;
      while (is + 1 < ie && a[is] == '0') ++is;
      while (js + 1 < je && b[js] == '0') ++js;
      if (ie - is != je - js) return ie - is < je - js;
      if (const int c = a.compare(is, ie - is, b, js, je - js); c != 0) return c < 0;
      i = ie, j = je;
      continue;
    }
    // Compared as unsigned, so bytes above 127 sort after ASCII whether or not char is signed.
    if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
    ++i, ++j;
  }
  if (a.size() - i != b.size() - j) return a.size() - i < b.size() - j;
  return a < b;  // "01" and "1": any fixed order
}

}  // namespace

bool parse_folder_order(const std::string &word, FolderOrder &out) {
  if (word == "name") out = FolderOrder::name;
  else if (word == "date") out = FolderOrder::date;
  else return false;
  return true;
}

bool is_folder(const std::string &path) {
  struct stat info;
  // stat follows symbolic links, so a link to a folder counts as one; a path that cannot be read
  // gives false.
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

Status folder_items(const std::string &folder, FolderOrder order, std::vector<std::string> &paths,
                    std::vector<std::string> &notes) {
  paths.clear();
  std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) return Status::error("cannot read the folder " + folder + ": " + std::strerror(errno));
  const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  std::vector<std::string> names;
  size_t entries = 0;
  while (const dirent *e = ::readdir(dir.get())) {
    // Counted before the dot test, so hidden entries use up the limit too.
    if (++entries > kMostEntries)
      return Status::error(folder + " holds more than " + std::to_string(kMostEntries) + " entries; a show of it is not read");
    // Drops "." and ".." along with hidden files, which are not reported as skipped.
    if (e->d_name[0] != '.') names.emplace_back(e->d_name);
  }
  std::sort(names.begin(), names.end(), name_before);
  std::vector<std::string> skipped;
  for (const std::string &name : names) {
    const std::string path = prefix + name;
    struct stat info;
    // The order matters: only a regular file gets as far as having its content looked at.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || !(is_picture_file(path) || is_clip(path)))
      skipped.push_back(name);
    else
      paths.push_back(path);
  }
  if (!skipped.empty())
    notes.push_back(folder + ": passed over " + std::to_string(skipped.size()) +
                    (skipped.size() == 1 ? " entry" : " entries") + " neither a picture nor a clip (" + skipped[0] +
                    (skipped.size() > 1 ? ", ..." : "") + ")");
  if (order == FolderOrder::date) {
    std::vector<std::pair<std::string, std::string>> dated;  // date ("" for none), path
    size_t undated = 0;
    for (const std::string &path : paths) {
      const std::string head = head_of(path, kDateBytes);
      dated.emplace_back(imageio::exif_date(reinterpret_cast<const uint8_t *>(head.data()), head.size()), path);
      undated += dated.back().first.empty();
    }
    // Stable: equal dates, and the undated after every dated one, keep name order.
    std::stable_sort(dated.begin(), dated.end(), [](const auto &a, const auto &b) {
      // With just one side undated, a goes first exactly when b is the undated one.
      if (a.first.empty() != b.first.empty()) return b.first.empty();
      return a.first < b.first;
    });
    for (size_t i = 0; i < paths.size(); ++i) paths[i] = dated[i].second;
    if (undated)
      notes.push_back(folder + ": " + std::to_string(undated) + " of " + std::to_string(paths.size()) +
                      " hold no EXIF date; they follow the dated ones, by name");
  }
  return {};
}

}  // namespace show
