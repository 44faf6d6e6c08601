// output_file.cpp - temporary files with checked writes, and file identity.
#include "output_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "interrupt.h"

namespace render {

namespace {

// Writes a file under a temporary name beside its target and renames it into place once the data
// is written and closed without error. The order is create, any number of writes, then commit,
// which closes first; destruction without a commit deletes the temporary file. The first failure
// is kept in first_error_, and later writes and the close return it again. The free functions do a
// whole write in one call, compare two paths and put a size into words.
mode_t process_umask() {
  static const mode_t mask = [] {
    // The mask can only be read by setting it, so it is set to 0 and put straight back; the static
    // does this once per process.
    mode_t m = ::umask(0);
    ::umask(m);
    return m;
  }();
  return mask;
}

}  // namespace

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temp_.empty() && !committed_) ::unlink(temp_.c_str());
}

Status OutputFile::failure(const std::string &what, int error) {
  if (first_error_) first_error_ = Status::error("cannot " + what + " " + final_ + ": " + std::strerror(error));
  return first_error_;
}

Status OutputFile::create(const std::string &final_path) {
  final_ = final_path;
  size_t slash = final_path.rfind('/');
  std::string dir = slash == std::string::npos ? "" : final_path.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? final_path : final_path.substr(slash + 1);
  if (base.empty()) return Status::error("output " + final_path + " names a folder, not a file");
  struct stat info;
  if (::stat(final_path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
    return Status::error("output " + final_path + " is a folder");
  // Staying in the target's folder keeps the later rename within one file system: "out/a.png"
  // becomes "out/.a.png.tmp-" plus six characters that mkstemp picks.
  std::string pattern = dir + "." + base + ".tmp-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  fd_ = ::mkstemp(buffer.data());
  if (fd_ < 0) return Status::error("cannot write " + final_path + ": " + std::strerror(errno));
  temp_ = buffer.data();
  ::fchmod(fd_, 0644 & ~process_umask());  // mkstemp makes 0600; give the usual mode
  return {};
}

Status OutputFile::write(const void *data, size_t size) {
  if (!first_error_) return first_error_;
  if (fd_ < 0) return failure("write", EBADF);
  const uint8_t *p = static_cast<const uint8_t *>(data);
  while (size > 0) {
    ssize_t n = ::write(fd_, p, size);
    if (n < 0 && errno == EINTR) continue;
    // A return of 0 sets no errno, so it is reported as a full disk instead of looping forever.
    if (n <= 0) return failure("write", n < 0 ? errno : ENOSPC);
    p += n;
    size -= static_cast<size_t>(n);
  }
  return {};
}

Status OutputFile::close() {
  if (fd_ >= 0) {
    int fd = fd_;
    // Forgotten before the close, so that neither a second call nor the destructor closes the same
    // descriptor again.
    fd_ = -1;
    // A close that fails may be the first word of a full disk (network and
    // delayed-allocation file systems report there).
    if (::close(fd) != 0 && errno != EINTR) return failure("write", errno);
  }
  return first_error_;
}

Status OutputFile::size_on_disk(uint64_t &bytes) const {
  struct stat info;
  if (::stat(temp_.c_str(), &info) != 0) return Status::error("cannot read back " + final_ + ": " + std::strerror(errno));
  bytes = static_cast<uint64_t>(info.st_size);
  return {};
}

Status OutputFile::commit() {
  if (Status st = close(); !st) return st;
  if (g_interrupted) return Status::error("interrupted; no output written");
  if (::rename(temp_.c_str(), final_.c_str()) != 0) return failure("write", errno);
  committed_ = true;
  return {};
}

void OutputFile::uncommit() {
  if (committed_) ::unlink(final_.c_str());
  committed_ = false;
  temp_.clear();
}

Status write_whole_file(const std::string &path, const void *data, size_t size) {
  OutputFile file;
  if (Status st = file.create(path); !st) return st;
  if (Status st = file.write(data, size); !st) return st;
  return file.commit();
}

bool same_file(const std::string &a, const std::string &b) {
  struct stat sa, sb;
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  // An inode number is unique only within its device, so both must match.
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string human_bytes(uint64_t bytes) {
  char text[32];
  // 1536 bytes give "1.5 KB", 3145728 give "3.0 MB".
  if (bytes >= 1024 * 1024) std::snprintf(text, sizeof text, "%.1f MB", bytes / 1048576.0);
  else std::snprintf(text, sizeof text, "%.1f KB", bytes / 1024.0);
  return text;
}

}  // namespace render
