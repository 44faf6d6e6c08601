// child_process.h - an external program (ffmpeg, ffprobe) run as a child:
// found on PATH, its standard input and output on pipes or given files,
// what it says on stderr kept, and the child always reaped.
//
//   ChildProcess ffmpeg;
//   if (Status st = ffmpeg.start({"ffmpeg", ...}, {.output = ChildProcess::Pipe}, "the clip a.mp4"); !st) ...
//   read_exactly(ffmpeg.output(), ...);            // as much as is wanted
//   Status st = ffmpeg.finish();                   // exit 0, or its last words
//
// A reader that gives up calls stop() (or lets the object go): the child is
// killed and reaped at once, never waited on to write what nobody reads.
#pragma once

#include <sys/types.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "qel/status.h"

namespace render {

using qel::Status;

class ChildProcess {
 public:
  // Where a standard stream goes: nowhere (/dev/null), a pipe to this
  // process, or a descriptor of ours handed over as it is.
  enum Stream { Null, Pipe, Descriptor };
  struct Streams {
    Stream input = Null, output = Null;
    int input_fd = -1, output_fd = -1;  // for Descriptor
  };

  ChildProcess() = default;
  ChildProcess(const ChildProcess &) = delete;
  ChildProcess &operator=(const ChildProcess &) = delete;
  ~ChildProcess() { stop(); }

  // Runs args[0], found on PATH, with `args`. `what` names the work in
  // messages ("cannot write out.mp4"); a missing program fails naming the
  // Debian package that has ffmpeg's programs.
  Status start(const std::vector<std::string> &args, const Streams &streams, const std::string &what);

  // Our ends of the pipes, -1 where there is none.
  int input() const { return input_; }
  int output() const { return output_; }
  // Closes our end of its standard input: the program sees the end.
  void close_input();

  // Closes the pipes, waits for the program's end and reads the rest of
  // stderr; fails when it did not exit with 0, with its last words.
  Status finish();
  // Kills the program (if it still runs) and reaps it; what it said stays.
  void stop();
  // Only kills it: our ends of the pipes stay open (a thread of ours may be
  // writing to one, and gets EPIPE) until stop() or finish().
  void kill();
  // Its wait status after finish() or stop().
  int wait_status() const { return status_; }

  // Everything it said on stderr (the last 64 KiB), and its last line.
  std::string said() const;
  std::string last_words() const;
  // "what: PROGRAM failed (last words)" in one line.
  Status failure(const std::string &how = "failed") const;

 private:
  void reap();
  std::string what_, program_;
  pid_t pid_ = -1;
  int input_ = -1, output_ = -1;
  int status_ = -1;
  std::thread messages_;
  mutable std::mutex said_lock_;
  std::string said_;
};

// Runs args[0] with `args` for what it writes on its standard output:
// `read_output` is handed that pipe and reads what it needs. When it
// fails, the program is killed rather than waited on, and the failure is
// the program's own when it had already failed (its last words).
Status run_reading(const std::vector<std::string> &args, const std::string &what,
                   const std::function<Status(int fd)> &read_output);

// The executable `program` on PATH, or "" when there is none: the one rule
// by which every external program is found.
std::string find_on_path(const std::string &program);

// Reads exactly `size` bytes; false at an early end.
bool read_exactly(int fd, void *data, size_t size);
// Writes all `size` bytes; false when the reader has gone.
bool write_all(int fd, const void *data, size_t size);

// The last non-blank line of `text`, trimmed.
std::string last_line(const std::string &text);

}  // namespace render
