// local_input.h - files given to ffmpeg and ffprobe as files.
//
// Both programs open a name as a URL of any protocol they know: "http://",
// "concat:a.mp4|b.mp4", "pipe:", devices. A clip or sound named in a show
// file from elsewhere must not make the renderer fetch a URL or block on a
// FIFO, so every input is checked to be a local regular file, then handed
// over with the file protocol alone allowed.
#pragma once

#include <string>
#include <vector>

#include "qel/status.h"

namespace render {

using qel::Status;

// Refuses all but a local regular file (links followed); `role` names it in
// messages ("the clip", "the audio track").
Status check_local_file(const std::string &path, const std::string &role);

// The input arguments for `path` as a file: the protocol whitelist set to
// local files, then -i file:PATH.
std::vector<std::string> local_input(const std::string &path);

}  // namespace render
