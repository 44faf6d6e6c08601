// child_process.cpp - posix_spawn with pipes, stderr on a thread of its own.
#include "child_process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

// Runs an external program with its standard streams redirected and turns its end into a Status.
// start() finds the program, spawns it and leaves a thread collecting its stderr; the caller then
// works on the pipe ends and calls finish() to wait for a result, or stop() to kill. Both end in
// reap(), which collects the wait status and joins the thread, so the collected text is complete
// by the time an error message quotes it. said_ is shared with that thread and guarded by
// said_lock_. run_reading() wraps the whole sequence for a caller that only wants the output.
extern char **environ;

namespace render {

namespace {

// What is kept of a program's stderr: its end, where the reason is.
constexpr size_t kSaidKept = 64 * 1024;

// Resetting the caller's variable to -1 makes a second close do nothing, rather than hit a number
// the system has since given to another file.
void close_fd(int &fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Owns both ends until take() hands one out. Whatever is left closes with the object, which covers
// the early returns in start() and the child's ends after the spawn.
struct PipePair {
  int fd[2] = {-1, -1};
  ~PipePair() { close_fd(fd[0]), close_fd(fd[1]); }
  // Close-on-exec keeps these descriptors out of the child; the copies made by dup2 for its
  // streams 0 to 2 do not carry the flag.
  bool open() { return ::pipe2(fd, O_CLOEXEC) == 0; }
  int take(int end) {
    const int out = fd[end];
    fd[end] = -1;
    return out;
  }
};

}  // namespace

std::string find_on_path(const std::string &program) {
  const char *path = std::getenv("PATH");
  if (!path) return "";
  const std::string all = path;
  size_t start = 0;
  // `<=` lets a trailing empty entry count: "/bin:" tries /bin first and then the current folder.
  while (start <= all.size()) {
    size_t end = all.find(':', start);
    if (end == std::string::npos) end = all.size();
    std::string candidate = all.substr(start, end - start);
    if (candidate.empty()) candidate.push_back('.');  // an empty entry is the current folder
    candidate += "/" + program;
    struct stat info;
    // Folders can pass the X_OK test too, so the regular file test is needed. It also turns down
    // an empty program name, where the candidate is just the folder.
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
    start = end + 1;
  }
  return "";
}

bool read_exactly(int fd, void *data, size_t size) {
  auto *p = static_cast<uint8_t *>(data);
  while (size > 0) {
    const ssize_t n = ::read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    // 0 is the end of the stream. The bytes read before it are already in `data`, but the caller
    // is not told how many.
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Getting false for a vanished reader depends on SIGPIPE being ignored in this process; by default
// the signal would end it inside write.
bool write_all(int fd, const void *data, size_t size) {
  auto *p = static_cast<const uint8_t *>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

std::string last_line(const std::string &text) {
  const size_t end = text.find_last_not_of("\r\n \t");
  if (end == std::string::npos) return "";
  // A carriage return also separates lines, so of progress text rewritten in place only the latest
  // state is kept. "Error\r\n  no such file \n" gives "no such file".
  const size_t newline = text.find_last_of("\r\n", end);
  const size_t start = newline == std::string::npos ? 0 : newline + 1;
  const size_t first = text.find_first_not_of(" \t", start);
  return text.substr(first, end + 1 - first);
}

Status ChildProcess::start(const std::vector<std::string> &args, const Streams &streams, const std::string &what) {
  // An earlier run is killed and its thread joined first, because assigning to a joinable
  // std::thread terminates the process.
  stop();
  what_ = what, program_ = args.empty() ? "" : args[0];
  {
    std::lock_guard<std::mutex> hold(said_lock_);
    said_.clear();
  }
  // As a wait status, -1 does not count as a normal exit, so finish() after a failed start reports
  // failure.
  status_ = -1;
  const std::string path = find_on_path(program_);
  if (path.empty())
    return Status::error(what + ": there is no " + program_ +
                         " program on PATH (Debian package ffmpeg: apt-get install ffmpeg)");
  PipePair in, out, err;
  if ((streams.input == Pipe && !in.open()) || (streams.output == Pipe && !out.open()) || !err.open())
    return Status::error(what + ": cannot start " + program_ + ": " + std::strerror(errno));
  // argv takes pointers to writable strings, so they point into this copy, which must stay
  // untouched until the spawn is done.
  std::vector<std::string> copy = args;
  std::vector<char *> argv;
  for (std::string &a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  switch (streams.input) {
    case Null: posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0); break;
    case Pipe: posix_spawn_file_actions_adddup2(&actions, in.fd[0], 0); break;
    case Descriptor: posix_spawn_file_actions_adddup2(&actions, streams.input_fd, 0); break;
  }
  switch (streams.output) {
    case Null: posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0); break;
    case Pipe: posix_spawn_file_actions_adddup2(&actions, out.fd[1], 1); break;
    case Descriptor: posix_spawn_file_actions_adddup2(&actions, streams.output_fd, 1); break;
  }
  posix_spawn_file_actions_adddup2(&actions, err.fd[1], 2);
  // SIGPIPE stays as this process has it (ignored by qel-render and Python):
  // an ffmpeg whose reader went away fails with a message of its own.
  const int rc = posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error number instead of setting errno. pid_ is unspecified after a
  // failure, and kill() and reap() act on any positive value, hence the reset.
  if (rc != 0) {
    pid_ = -1;
    return Status::error(what + ": cannot run " + path + ": " + std::strerror(rc));
  }
  // The child's ends close here when the PipePairs go out of scope. If the write end of stderr
  // stayed open, the thread below would never see the end and reap() would hang in join.
  input_ = streams.input == Pipe ? in.take(1) : -1;
  output_ = streams.output == Pipe ? out.take(0) : -1;
  // Read as it comes, so that the program never blocks on a full pipe.
  messages_ = std::thread([this, fd = err.take(0)] {
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
      if (n <= 0) continue;
      std::lock_guard<std::mutex> hold(said_lock_);
      said_.append(buffer, static_cast<size_t>(n));
      // Trimming only past 128 KiB, back to 64 KiB, avoids moving the text on every read.
      if (said_.size() > 2 * kSaidKept) said_.erase(0, said_.size() - kSaidKept);
    }
    ::close(fd);
  });
  return {};
}

void ChildProcess::close_input() { close_fd(input_); }

// Closing the pipes first keeps the child from blocking on them while waitpid waits. Clearing pid_
// afterwards stops a later kill() from hitting a reused process number, and makes a second call
// harmless.
void ChildProcess::reap() {
  close_fd(input_);
  close_fd(output_);
  if (pid_ > 0) {
    while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }
  // The program's stderr ends with it (a grandchild holding it open is
  // killed with it only by its own rules: ffmpeg starts none).
  if (messages_.joinable()) messages_.join();
}

Status ChildProcess::finish() {
  if (pid_ <= 0) return status_ == 0 ? Status{} : failure();
  // Input must close before the drain: a program that reads to the end of its input would
  // otherwise wait for us while we wait for its output.
  close_fd(input_);
  if (output_ >= 0) {
    // Whatever the reader left goes: the program ends on its own.
    char drain[4096];
    ssize_t n;
    while ((n = ::read(output_, drain, sizeof drain)) > 0 || (n < 0 && errno == EINTR)) {
    }
  }
  reap();
  if (!WIFEXITED(status_) || WEXITSTATUS(status_) != 0) return failure();
  return {};
}

void ChildProcess::stop() {
  // Without the kill first, reap() would wait for the program to end by itself.
  kill();
  reap();
}

void ChildProcess::kill() {
  if (pid_ > 0) ::kill(pid_, SIGKILL);
}

std::string ChildProcess::said() const {
  std::lock_guard<std::mutex> hold(said_lock_);
  return said_.size() > kSaidKept ? said_.substr(said_.size() - kSaidKept) : said_;
}

std::string ChildProcess::last_words() const { return last_line(said()); }

Status ChildProcess::failure(const std::string &how) const {
  const std::string last = last_words();
  std::string name = program_;
  const size_t slash = name.rfind('/');
  if (slash != std::string::npos) name = name.substr(slash + 1);
  return Status::error(what_ + ": " + name + " " + how + (last.empty() ? "" : " (" + last + ")"));
}

Status run_reading(const std::vector<std::string> &args, const std::string &what,
                   const std::function<Status(int fd)> &read_output) {
  ChildProcess child;
  ChildProcess::Streams streams;
  streams.output = ChildProcess::Pipe;
  if (Status st = child.start(args, streams, what); !st) return st;
  const Status read = read_output(child.output());
  if (read) return child.finish();
  child.stop();
  // A program that had exited before the kill keeps its own exit code, and its message explains
  // more than the reader's error. One ended by the kill has no exit code, so the reader's error is
  // returned.
  const int status = child.wait_status();
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0) return child.failure();
  return read;
}

}  // namespace render
