// video_join.cpp - a video's parts probed and joined by stream copy.
#include "video_join.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "child_process.h"
#include "output_file.h"
#include "video_check.h"

namespace render {

namespace {

// A y4m part's header: its size, rate and tag, and where its frames start.
struct Y4mHeader {
  int width = 0, height = 0;
  std::string rate, tag;
  size_t length = 0;  // bytes up to and including the header's newline
};

// Takes one byte per read so that the descriptor stops just past the header's newline: join_y4m
// goes on reading from there and gets only frames. A larger read would swallow the start of the
// first frame.
Status read_y4m_header(int fd, const std::string &path, Y4mHeader &out) {
  std::string line;
  char c;
  // Without a newline in the first 1024 bytes the length stays 0 and the file is refused below, so
  // a large file of another kind is not read through.
  while (line.size() < 1024) {
    const ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (c == '\n') {
      // The newline is counted here though it is never put into the line; probe_y4m subtracts this
      // length from the file's size.
      out.length = line.size() + 1;
      break;
    }
    line.push_back(c);
  }
  // A length of 0 covers an early end, a read error and an overlong line alike; rfind from
  // position 0 tests only the prefix.
  if (out.length == 0 || line.rfind("YUV4MPEG2 ", 0) != 0) return Status::error(path + " is not a y4m video");
  std::istringstream fields(line.substr(10));
  std::string f;
  while (fields >> f) {
    // atoi gives 0 for a malformed number, which the size check after the loop refuses together
    // with a missing W or H.
    if (f[0] == 'W') out.width = std::atoi(f.c_str() + 1);
    else if (f[0] == 'H') out.height = std::atoi(f.c_str() + 1);
    else if (f[0] == 'F') out.rate = f.substr(1), std::replace(out.rate.begin(), out.rate.end(), ':', '/');
    else if (f[0] == 'X' && f.rfind("Xqel-part_", 0) == 0) out.tag = f.substr(1), std::replace(out.tag.begin(), out.tag.end(), '_', ' ');
  }
  if (out.width <= 0 || out.height <= 0) return Status::error(path + " is not a y4m video");
  return {};
}

// Chroma sides round up for odd sizes. 5 x 3 has 3 x 2 chroma samples, so a frame takes 6 + 15 + 2
// * 6 = 33 bytes. The frame line is counted as bare "FRAME\n", without parameters.
size_t y4m_frame_bytes(int w, int h) {
  const size_t chroma = static_cast<size_t>((w + 1) / 2) * static_cast<size_t>((h + 1) / 2);
  return 6 + static_cast<size_t>(w) * static_cast<size_t>(h) + 2 * chroma;  // "FRAME\n" and the planes
}

// Counts frames by division, reading nothing past the header: at 640 x 480 a frame is 6 + 307200 +
// 153600 = 460806 bytes, and what follows the header must be a whole multiple of that.
Status probe_y4m(const std::string &path, PartInfo &out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Status::error("cannot read " + path + ": " + std::strerror(errno));
  Y4mHeader h;
  Status st = read_y4m_header(fd, path, h);
  struct stat info;
  // Skipped when the header already failed, so that its message survives; the descriptor is closed
  // on both paths before the error is returned.
  if (st && ::fstat(fd, &info) != 0) st = Status::error("cannot read " + path + ": " + std::strerror(errno));
  ::close(fd);
  if (!st) return st;
  const size_t frame = y4m_frame_bytes(h.width, h.height);
  const size_t body = static_cast<size_t>(info.st_size) - h.length;
  if (body % frame != 0) return Status::error(path + " ends inside a frame: it is cut short");
  out.frames = static_cast<int>(body / frame);
  out.width = h.width, out.height = h.height, out.rate = h.rate, out.tag = h.tag;
  return {};
}

// Gathers all of ffprobe's output first, then parses it as key=value lines. Keys that ffprobe does
// not print leave their fields at the defaults probe_part has set.
Status probe_container(const std::string &path, PartInfo &out) {
  std::string text;
  Status st = run_reading({"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_packets", "-show_entries",
                          "stream=width,height,r_frame_rate,nb_read_packets:format_tags=comment", "-of",
                          "default=noprint_wrappers=1", path},
                         "reading the part " + path, [&](int fd) {
                           char buffer[4096];
                           ssize_t n;
                           while ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
                             if (n > 0) text.append(buffer, static_cast<size_t>(n));
                           return Status{};
                         });
  if (!st) return st;
  std::istringstream lines(text);
  std::string line;
  bool video = false;
  while (std::getline(lines, line)) {
    // Splits at the first '=' only, so a tag whose text contains '=' keeps its whole value.
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    // The width line doubles as proof of a video stream: the comment tag belongs to the container,
    // so output alone would not show that there is one.
    if (key == "width") out.width = std::atoi(value.c_str()), video = true;
    else if (key == "height") out.height = std::atoi(value.c_str());
    else if (key == "r_frame_rate") out.rate = value;
    else if (key == "nb_read_packets") out.frames = std::atoi(value.c_str());
    else if (key == "TAG:comment" || key == "TAG:COMMENT") out.tag = value;  // MP4, Matroska
  }
  if (!video) return Status::error(path + " holds no video");
  return {};
}

// The concat demuxer's list: one quoted line per part, a quote inside a
// name written as the demuxer reads it ('\'').
std::string absolute(const std::string &path) {
  // The concat demuxer resolves a relative name against the list's own folder, not the working
  // directory, so names are made absolute before they go into the list.
  if (!path.empty() && path[0] == '/') return path;
  char here[4096];
  if (!::getcwd(here, sizeof here)) return path;
  return std::string(here) + "/" + path;
}

// A part's lead-in is left out by an in point on its key frame, written a
// microsecond late rather than early (the demuxer starts at the key frame at
// or before it).
std::string concat_list(const std::vector<JoinPart> &parts) {
  std::string list = "ffconcat version 1.0\n";
  for (const JoinPart &p : parts) {
    std::string quoted;
    // A name such as it's comes out as 'it'\''s': close the quote, an escaped quote, open it
    // again.
    for (char c : absolute(p.path)) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    list += "file '" + quoted + "'\n";
    if (p.skip_seconds > 0) {
      char inpoint[64];
      // A key frame at 1/3 s gives 0.333334. Plain rounding would print 0.333333, just before that
      // key frame, and the demuxer would start at the one before it, bringing lead-in frames back.
      std::snprintf(inpoint, sizeof inpoint, "inpoint %.6f\n", std::ceil(p.skip_seconds * 1e6) / 1e6);
      list += inpoint;
    }
  }
  return list;
}

// Writes one header, then copies each part's bytes after its own header unchanged. The output is
// committed only when every part has been copied, and `written` is filled only after that.
Status join_y4m(const std::vector<JoinPart> &parts, const std::string &output, Written &written) {
  OutputFile file;
  if (Status st = file.create(output); !st) return st;
  std::vector<uint8_t> buffer(1 << 20);
  uint64_t bytes = 0;
  int frames = 0;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string &path = parts[i].path;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Status::error("cannot read " + path + ": " + std::strerror(errno));
    Y4mHeader h;
    Status st = read_y4m_header(fd, path, h);
    // The joined file's header is the first part's without the part's tag.
    if (st && i == 0) {
      char header[160];
      // The denominator of 1 stands when the rate has no slash: "30" becomes F30:1, just as "30/1"
      // does.
      long long num = 0, den = 1;
      std::sscanf(h.rate.c_str(), "%lld/%lld", &num, &den);
      // The fixed text and the longest possible numbers stay well below 160 characters, so n is
      // the length really written.
      const int n = std::snprintf(header, sizeof header, "YUV4MPEG2 W%d H%d F%lld:%lld Ip A1:1 C420jpeg XCOLORRANGE=LIMITED\n",
                                  h.width, h.height, num, den);
      st = file.write(header, static_cast<size_t>(n));
      bytes += static_cast<uint64_t>(n);
    }
    uint64_t body = 0;
    // The status is also the loop's condition: a bad header skips the copy, and a failed write
    // ends it. Either way the descriptor is closed before the error is returned.
    while (st) {
      const ssize_t n = ::read(fd, buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) st = Status::error("cannot read " + path + ": " + std::strerror(errno));
      if (n <= 0) break;
      st = file.write(buffer.data(), static_cast<size_t>(n));
      body += static_cast<uint64_t>(n);
    }
    ::close(fd);
    if (!st) return st;
    bytes += body;
    // The body excludes the part's header, so dividing by the frame size gives this part's frames.
    frames += static_cast<int>(body / y4m_frame_bytes(h.width, h.height));
  }
  if (Status st = file.commit(); !st) return st;
  written = {frames, 1, bytes};
  return {};
}

}  // namespace

Status probe_part(Format format, const std::string &path, PartInfo &out) {
  // Clears results left from an earlier probe, since the probes below set only what they find.
  out = PartInfo{};
  return format == Format::y4m ? probe_y4m(path, out) : probe_container(path, out);
}

Status concat_video(Format format, const std::vector<JoinPart> &parts, const SinkSettings &s, const std::string &path,
                    const std::string &what) {
  // The list beside the output, under a temporary name of its own.
  OutputFile list;
  // The list stays under its temporary name and is never committed; the object lives until this
  // function returns, past the end of ffmpeg's run.
  if (Status st = list.create(path + ".list"); !st) return st;
  const std::string text = concat_list(parts);
  if (Status st = list.write(text.data(), text.size()); !st) return st;
  // Closed before ffmpeg starts, so that it opens a finished list.
  if (Status st = list.close(); !st) return st;
  // "-safe 0" is needed because the demuxer otherwise refuses absolute names, and "-y" because
  // join_video has already created the file that ffmpeg is to write.
  std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
                                   "-f", "concat", "-safe", "0", "-i", list.temp_path()};
  const std::vector<std::string> audio = audio_args(format, s);
  // Without sound only the video is mapped, so audio that a part might carry is not picked up by
  // default.
  if (audio.empty()) args.insert(args.end(), {"-map", "0:v"});
  args.insert(args.end(), audio.begin(), audio.end());
  args.insert(args.end(), {"-c:v", "copy"});
  // Stored as the container's comment, where probe_container finds it again as TAG:comment or
  // TAG:COMMENT.
  if (!s.part_tag.empty()) args.insert(args.end(), {"-metadata", "comment=" + s.part_tag});
  // The format is named outright, so it does not depend on the extension of the path, which may be
  // a temporary name.
  if (format == Format::mp4) args.insert(args.end(), {"-movflags", "+faststart", "-f", "mp4"});
  else args.insert(args.end(), {"-f", "webm"});
  args.push_back(path);
  ChildProcess ffmpeg;
  if (Status st = ffmpeg.start(args, {}, what); !st) return st;
  if (Status st = ffmpeg.finish(); !st) return st;
  if (Status st = check_video_file(format, path); !st) return Status::error(what + ": ffmpeg wrote " + st.message());
  return {};
}

Status join_video(Format format, const std::vector<JoinPart> &parts, const SinkSettings &s,
                  const std::string &output, Written &written) {
  if (format == Format::y4m) return join_y4m(parts, output, written);
  OutputFile file;
  if (Status st = file.create(output); !st) return st;
  // ffmpeg writes to a path and check_video_file reads it back at arbitrary offsets; a stream
  // allows neither.
  if (file.streamed()) return Status::error("a joined show is written to a file, not to a stream");
  // Only the name is needed from here on: ffmpeg opens the temporary itself and fills it.
  if (Status st = file.close(); !st) return st;
  if (Status st = concat_video(format, parts, s, file.temp_path(), "cannot write " + output); !st) return st;
  uint64_t bytes = 0;
  // ffmpeg wrote the bytes, so the size is taken from the disk, before the commit.
  if (Status st = file.size_on_disk(bytes); !st) return st;
  if (Status st = file.commit(); !st) return st;
  // The frame count is the planned one, not counted from the file as join_y4m does.
  written = {s.planned_frames, 1, bytes};
  return {};
}

}  // namespace render
