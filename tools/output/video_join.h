// video_join.h - parts of a video, each encoded on its own, put back into
// one file: the parts' video streams copied one after another (ffmpeg's
// concat demuxer, no re-encoding), the sound laid under the whole.
#pragma once

#include <string>
#include <vector>

#include "formats.h"
#include "qel/status.h"
#include "sink.h"

namespace render {

// What a part holds, read from the file: its frames counted, its size and
// rate, and the tag it was written with ("" for none).
struct PartInfo {
  int frames = 0, width = 0, height = 0;
  std::string rate;  // "30/1", "30000/1001"
  std::string tag;
};

// MP4 and WebM through ffprobe (frames counted from the packets, nothing
// decoded); y4m from its header and its size.
Status probe_part(Format format, const std::string &path, PartInfo &out);

// A part to join: its file, and the seconds at its start that the join
// leaves out (frames encoded only to lead into the part's own).
struct JoinPart {
  std::string path;
  double skip_seconds = 0;
};

// MP4 and WebM files, in order, by stream copy into the file `path` with the
// sound of `s` (audio_args) and its part tag; checked afterwards. `what`
// names the work in messages.
Status concat_video(Format format, const std::vector<JoinPart> &parts, const SinkSettings &s, const std::string &path,
                    const std::string &what);
// The parts, in order, into `output` (through a temporary, checked, renamed):
// MP4 and WebM by stream copy with the sound of `s` (audio_args) encoded
// once over s.planned_frames; y4m frame by frame.
Status join_video(Format format, const std::vector<JoinPart> &parts, const SinkSettings &s,
                  const std::string &output, Written &written);

}  // namespace render
