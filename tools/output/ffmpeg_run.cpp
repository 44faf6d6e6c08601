// ffmpeg_run.cpp - running ffmpeg for a result on its standard output.
#include "ffmpeg_run.h"

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>

// Runs a program to completion within one call, passing its standard output to a callback and
// gathering its stderr on a thread. The program is given as a path and is not searched for on
// PATH. After the callback returns, leftover output is drained, the child is reaped and the thread
// joined, in that order, and only then is the result decided. An error from the callback takes
// precedence over the program's own failure.
extern char **environ;

namespace render {

bool read_exactly(int fd, void *data, size_t size) {
  auto *p = static_cast<uint8_t *>(data);
  while (size > 0) {
    const ssize_t n = ::read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

Status run_ffmpeg(const std::string &program, const std::vector<std::string> &args, const std::string &what,
                  const std::function<Status(int fd)> &read_output) {
  // Plain descriptors with no owner object, so each return path has to close the ones open at that
  // point.
  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return Status::error(what + ": cannot start ffmpeg: " + std::strerror(errno));
  if (::pipe2(err, O_CLOEXEC) != 0) {
    ::close(out[0]), ::close(out[1]);
    return Status::error(what + ": cannot start ffmpeg: " + std::strerror(errno));
  }
  std::vector<std::string> copy = args;
  std::vector<char *> argv;
  for (std::string &a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  if (rc != 0) {
    ::close(out[0]), ::close(err[0]);
    return Status::error(what + ": cannot run " + program + ": " + std::strerror(rc));
  }
  // Needs no lock: the thread alone touches it until the join below.
  std::string said;
  // Both pipes have to be emptied at the same time, or a program filling stderr would stall while
  // read_output waits for its output. The loop ends because this process has already closed its
  // own write end.
  std::thread messages([&said, fd = err[0]] {
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
      if (n > 0) said.append(buffer, static_cast<size_t>(n));
    ::close(fd);
  });
  Status st = read_output(out[0]);
  // A callback may stop early; reading the rest lets the program finish writing instead of failing
  // on a closed pipe. A failed callback does not kill the program either, so the call still lasts
  // until it ends.
  char drain[4096];
  while (::read(out[0], drain, sizeof drain) > 0) {
  }
  ::close(out[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  messages.join();
  // The exit status is consulted only when the callback succeeded.
  if (st && (!WIFEXITED(status) || WEXITSTATUS(status) != 0)) {
    const size_t end = said.find_last_not_of("\r\n \t");
    std::string last;
    if (end != std::string::npos) {
      const size_t start = said.find_last_of('\n', end);
      // Takes the last non-blank line: "a\nbad input\n" gives "bad input".
      last = said.substr(start == std::string::npos ? 0 : start + 1, end + 1 - (start == std::string::npos ? 0 : start + 1));
    }
    return Status::error(what + ": ffmpeg failed" + (last.empty() ? "" : " (" + last + ")"));
  }
  return st;
}

}  // namespace render
