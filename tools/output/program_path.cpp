// program_path.cpp - a PATH search.
#include "program_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace render {

// Tries PATH's entries from left to right and returns the first that holds the program as an
// executable regular file.
std::string find_on_path(const std::string &program) {
  const char *path = std::getenv("PATH");
  if (!path) return "";
  const std::string all = path;
  size_t start = 0;
  // With <= a trailing colon still counts: "/bin:" reaches start 5 at size 5, an empty last entry.
  while (start <= all.size()) {
    size_t end = all.find(':', start);
    if (end == std::string::npos) end = all.size();
    std::string candidate = all.substr(start, end - start);
    if (candidate.empty()) candidate.push_back('.');  // an empty entry is the current folder
    candidate += "/" + program;
    struct stat info;
    // Directories can pass X_OK too, hence the S_ISREG test.
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
    start = end + 1;
  }
  return "";
}

}  // namespace render
