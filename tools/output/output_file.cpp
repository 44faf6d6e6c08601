// output_file.cpp - temporary files with checked writes, and file identity.
#include "output_file.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "interrupt.h"

namespace render {

namespace {

// Writes an output through a temporary file that is renamed into place, or straight into a stream,
// and answers questions about output paths. create() resolves links and picks one of the two ways,
// write() and close() record the first failure in first_error_, and commit() closes and then
// renames. Until commit() succeeds the destructor removes the temporary, so an early return needs
// no cleanup of its own. Interrupts arrive through g_interrupted, which create() and commit()
// consult.
mode_t process_umask() {
  static const mode_t mask = [] {
    // The mask can only be read by setting it, so it is 0 for a moment and then put back; the
    // static makes this happen once.
    mode_t m = ::umask(0);
    ::umask(m);
    return m;
  }();
  return mask;
}

// Keeps the trailing slash so that a name can be appended directly: out/a.webp gives out/, and
// a.webp gives an empty string.
std::string folder_of(const std::string &path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// Follows `path` through symbolic links to the name they finally give
// (which need not exist), each relative target read from its link's folder.
// The kernel allows 40 links in a chain; so does this.
Status follow_links(const std::string &path, std::string &target) {
  target = path;
  for (int hops = 0;; ++hops) {
    struct stat info;
    // A name that cannot be examined also ends the walk with success, which is how a dangling link
    // yields its target.
    if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return {};
    // Forty links have been followed by now, and this would be the forty-first.
    if (hops == 40) return Status::error("output " + path + ": " + std::strerror(ELOOP));
    // Some file systems report size 0 for a link, hence the 255. The extra byte exposes a target
    // that grew: a completely filled buffer is treated as too long.
    std::vector<char> buffer(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
    const ssize_t n = ::readlink(target.c_str(), buffer.data(), buffer.size());
    if (n < 0 || static_cast<size_t>(n) >= buffer.size())
      return Status::error("cannot read the link " + target + ": " + std::strerror(n < 0 ? errno : ENAMETOOLONG));
    const std::string next(buffer.data(), static_cast<size_t>(n));
    // A link out/a.webp that holds b.webp leads to out/b.webp.
    target = next[0] == '/' ? next : folder_of(target) + next;
  }
}

const char *kind_of(mode_t mode) {
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISBLK(mode)) return "a block device";
  return "not a file";
}

}  // namespace

bool is_stream(const std::string &path) {
  if (path == "-") return true;
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode));
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temp_.empty() && !committed_) ::unlink(temp_.c_str());
}

Status OutputFile::failure(const std::string &what, int error) {
  // A Status tests true while there is no error, so only the first failure is stored and later
  // ones return it unchanged.
  if (first_error_)
    first_error_ = streamed_ && error == EPIPE ? reader_closed_error()
                                               : Status::error("cannot " + what + " " + shown_ + ": " + std::strerror(error));
  return first_error_;
}

bool OutputFile::reader_closed() const {
  if (!streamed_ || fd_ < 0) return false;
  // A pipe whose reading end is closed reports an error to poll at once.
  pollfd p = {fd_, POLLOUT, 0};
  // The zero timeout makes this a check that never waits, and POLLERR is reported without being
  // requested.
  return ::poll(&p, 1, 0) == 1 && (p.revents & POLLERR) != 0;
}

Status OutputFile::reader_closed_error() const {
  return Status::error("cannot write " + shown_ + ": its reader closed it before the end");
}

Status OutputFile::create(const std::string &final_path) {
  shown_ = final_path == "-" ? "standard output" : final_path;
  if (final_path == "-") {
    streamed_ = true;
    // A duplicate numbered 3 or higher lets close() report errors without closing descriptor 1
    // itself.
    fd_ = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    return fd_ < 0 ? failure("write", errno) : Status();
  }
  if (Status st = follow_links(final_path, final_); !st) return st;
  const std::string dir = folder_of(final_);
  const std::string base = final_.substr(dir.size());
  if (base.empty()) return Status::error("output " + final_path + " names a folder, not a file");
  struct stat info;
  if (::stat(final_.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return Status::error("output " + final_path + " is a folder");
    if (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode)) {
      // Opened as cat would: a FIFO waits here for its reader (or Ctrl-C).
      streamed_ = true;
      fd_ = ::open(final_.c_str(), O_WRONLY | O_CLOEXEC);
      // The handlers are installed without SA_RESTART, so Ctrl-C breaks off a waiting open with
      // EINTR.
      if (fd_ < 0 && errno == EINTR && g_interrupted) return Status::error("interrupted; no output written");
      return fd_ < 0 ? failure("write", errno) : Status();
    }
    if (!S_ISREG(info.st_mode))
      return Status::error("output " + final_path + " is " + kind_of(info.st_mode) +
                           "; qel-render writes files, FIFOs and character devices");
  } else if (final_ != final_path && !dir.empty() && ::stat(dir.c_str(), &info) != 0) {
    return Status::error("output " + final_path + " is a link to " + final_ + ", whose folder does not exist");
  }
  // The temporary shares the target's folder because rename cannot cross file systems.
  std::string pattern = dir + "." + base + ".tmp-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  fd_ = ::mkstemp(buffer.data());
  if (fd_ < 0) return Status::error("cannot write " + final_path + ": " + std::strerror(errno));
  // Set only once the file exists, so the destructor never unlinks a name that was not created.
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
    // A write that returns 0 is treated as a full disk, since retrying it could loop forever.
    if (n <= 0) return failure("write", n < 0 ? errno : ENOSPC);
    p += n;
    size -= static_cast<size_t>(n);
  }
  return {};
}

Status OutputFile::close() {
  if (fd_ >= 0) {
    int fd = fd_;
    // Cleared before closing so that the destructor cannot close the same number again.
    fd_ = -1;
    // A close that fails may be the first word of a full disk (network and
    // delayed-allocation file systems report there).
    if (::close(fd) != 0 && errno != EINTR) return failure("write", errno);
  }
  // An earlier write failure surfaces here, which keeps commit() from renaming a short file.
  return first_error_;
}

Status OutputFile::size_on_disk(uint64_t &bytes) const {
  struct stat info;
  if (streamed_) return Status::error("cannot read back " + shown_ + ": it is a stream");
  if (::stat(temp_.c_str(), &info) != 0) return Status::error("cannot read back " + final_ + ": " + std::strerror(errno));
  bytes = static_cast<uint64_t>(info.st_size);
  return {};
}

// The order matters: close errors and an interrupt must be seen before the rename replaces an
// existing output.
Status OutputFile::commit() {
  if (Status st = close(); !st) return st;
  if (streamed_) {
    committed_ = true;
    return g_interrupted ? Status::error("interrupted; the output " + shown_ + " is incomplete") : Status();
  }
  if (g_interrupted) return Status::error("interrupted; no output written");
  if (::rename(temp_.c_str(), final_.c_str()) != 0) return failure("write", errno);
  committed_ = true;
  return {};
}

void OutputFile::uncommit() {
  if (committed_ && !streamed_) ::unlink(final_.c_str());
  committed_ = false;
  // The rename already used up this name, so the destructor has nothing left to remove. A file
  // that the commit replaced is not brought back.
  temp_.clear();
}

std::string output_folder(const std::string &path) {
  if (is_stream(path)) return "";
  std::string target;
  if (!follow_links(path, target)) return "";
  const std::string dir = folder_of(target);
  return dir.empty() ? "." : dir;
}

Status write_whole_file(const std::string &path, const void *data, size_t size) {
  OutputFile file;
  if (Status st = file.create(path); !st) return st;
  if (Status st = file.write(data, size); !st) return st;
  return file.commit();
}

// If either name cannot be examined the answer is false, so an output that does not exist yet
// matches no input.
bool same_file(const std::string &a, const std::string &b) {
  struct stat sa, sb;
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string human_bytes(uint64_t bytes) {
  char text[32];
  // Units are powers of 1024: 1536 bytes give 1.5 KB and 1048576 give 1.0 MB.
  if (bytes >= 1024 * 1024) std::snprintf(text, sizeof text, "%.1f MB", bytes / 1048576.0);
  else std::snprintf(text, sizeof text, "%.1f KB", bytes / 1024.0);
  return text;
}

}  // namespace render
