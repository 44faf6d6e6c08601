// local_input.cpp - local regular files only, as files.
#include "local_input.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace render {

// Checks that an input is a regular file and builds the ffmpeg arguments that open it as one.
Status check_local_file(const std::string &path, const std::string &role) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) {
    // Saved at once, since the string work below may change errno.
    const int error = errno;
    // A URL or a protocol string: "scheme:..." with no such file.
    const size_t colon = path.find(':');
    // npos exceeds any colon position, so pipe:0 counts as URL-like while ./a:b does not.
    const bool url_like = colon != std::string::npos && colon > 0 && path.find('/') > colon;
    return Status::error("cannot read " + role + " " + path + ": " +
                         (url_like ? "not a file; clips and sound are read from local files, never URLs or protocols"
                                   : std::strerror(error)));
  }
  if (S_ISDIR(info.st_mode)) return Status::error("cannot read " + role + " " + path + ": " + std::strerror(EISDIR));
  if (!S_ISREG(info.st_mode)) return Status::error("cannot read " + role + " " + path + ": not a regular file");
  return {};
}

std::vector<std::string> local_input(const std::string &path) {
  // The whitelist precedes -i because ffmpeg applies options to the input after them.
  return {"-protocol_whitelist", "file", "-i", "file:" + path};
}

}  // namespace render
