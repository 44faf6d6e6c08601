// video_check.h - whether a video file that ffmpeg wrote is whole.
//
// ffmpeg can exit 0 after a write failed (a full disk), leaving a truncated
// file; its exit status alone does not prove the output. These checks read
// the container's top-level structure back: every MP4 box must lie within
// the file and the boxes must tile it exactly, with the movie header and the
// media data present; a WebM's segment must declare its size and end exactly
// at the end of the file, as ffmpeg writes it once the segment is complete.
#pragma once

#include <string>

#include "formats.h"
#include "qel/status.h"

namespace render {

qel::Status check_video_file(Format format, const std::string &path);

}  // namespace render
