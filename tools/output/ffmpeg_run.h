// ffmpeg_run.h - an ffmpeg program run to the end, its standard output read
// as it comes, its messages kept for the one line that reports a failure.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "qel/status.h"

namespace render {

using qel::Status;

// Runs `program` with `args` (args[0] is its name), no standard input.
// `read_output` is handed the descriptor of its standard output and reads
// what it needs; whatever it leaves is drained. Fails, naming `what`, when
// the program cannot start, exits other than 0, or read_output fails.
Status run_ffmpeg(const std::string &program, const std::vector<std::string> &args, const std::string &what,
                  const std::function<Status(int fd)> &read_output);

// Reads exactly `size` bytes; false at an early end.
bool read_exactly(int fd, void *data, size_t size);

}  // namespace render
