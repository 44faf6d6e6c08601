// render_destinations_test.cpp - outputs go where the user pointed: through
// symbolic links to their targets, straight into FIFOs, character devices
// and standard output, and never over a socket.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support.h"

namespace {

using tools_test::read_text;
using tools_test::RunResult;
using tools_test::run_render;
using tools_test::ScratchDir;

const std::vector<std::string> kJob = {"-e", "PercentDot", "--size", "48x30", "--quiet"};

std::vector<std::string> job_to(const std::string &output, std::vector<std::string> more = {}) {
  std::vector<std::string> args = kJob;
  args.insert(args.end(), more.begin(), more.end());
  args.push_back("-o");
  args.push_back(output);
  return args;
}

bool is_link(const std::string &path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Reads a FIFO until its writer closes it (or `keep` bytes, then closes).
std::thread drain(const std::string &fifo, std::string &into, size_t keep = std::string::npos) {
  return std::thread([fifo, &into, keep] {
    const int fd = ::open(fifo.c_str(), O_RDONLY);
    char buffer[4096];
    ssize_t n;
    while (into.size() < keep && (n = ::read(fd, buffer, sizeof buffer)) > 0) into.append(buffer, static_cast<size_t>(n));
    ::close(fd);
  });
}

// Links: the file a link finally names is written (a temporary beside it,
// renamed over it), the link stays; each row's output equals a plain render.
TEST(RenderDestinations, LinksAreFollowedToTheFileTheyName) {
  ScratchDir dir;
  ASSERT_EQ(run_render(job_to(dir / "plain.webp"), dir.path).status, 0);
  const std::string want = read_text(dir / "plain.webp");
  ScratchDir::make(dir / "sub");
  ScratchDir::make(dir / "there");
  tools_test::write_text(dir / "there/old.webp", "old");
  const struct {
    const char *name, *link, *target, *written;  // written: where the bytes land, from dir
  } cases[] = {
      {"to a file", "a.webp", "there/old.webp", "there/old.webp"},
      {"relative, from the link's folder", "sub/b.webp", "../there/old.webp", "there/old.webp"},
      {"a chain", "c.webp", "a.webp", "there/old.webp"},
      {"dangling", "d.webp", "there/new.webp", "there/new.webp"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(::symlink(c.target, (dir / c.link).c_str()), 0);
    const RunResult r = run_render(job_to(dir / c.link), dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(is_link(dir / c.link));
    EXPECT_EQ(read_text(dir / c.written), want);
    tools_test::write_text(dir / "there/old.webp", "old");
  }
  EXPECT_EQ(ScratchDir::files_in(dir / "there"), (std::vector<std::string>{"new.webp", "old.webp"}));
  // A dangling link into a folder that does not exist is refused.
  ASSERT_EQ(::symlink("nowhere/x.webp", (dir / "lost.webp").c_str()), 0);
  const RunResult r = run_render(job_to(dir / "lost.webp"), dir.path);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("output " + (dir / "lost.webp") + " is a link to " + (dir / "nowhere/x.webp") +
                       ", whose folder does not exist"),
            std::string::npos)
      << r.err;
}

// Streams get the very bytes a file would, for every format that needs no
// seeking; MP4 comes fragmented. A FIFO and a device node stay what they are.
TEST(RenderDestinations, StreamsAreWrittenStraightThrough) {
  ScratchDir dir;
  const struct {
    const char *name;
    std::vector<std::string> more;
  } formats[] = {
      {"a.webp", {}}, {"a.gif", {}}, {"s.png", {"--sheet", "4"}}, {"t.png", {"--at", "0.5"}}, {"t.webp", {"--at", "0.5"}},
      {"a.y4m", {}},
  };
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
  for (const auto &f : formats) {
    SCOPED_TRACE(f.name);
    ASSERT_EQ(run_render(job_to(dir / f.name, f.more), dir.path).status, 0);
    const std::string want = read_text(dir / f.name), ext = std::string(f.name).substr(2);
    std::vector<std::string> more = f.more;
    more.insert(more.end(), {"--format", ext});
    // Standard output.
    RunResult r = run_render(job_to("-", more), dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out == want);
    // A FIFO, read as it is written.
    std::string got;
    std::thread reader = drain(dir / "fifo", got);
    r = run_render(job_to(dir / "fifo", more), dir.path);
    reader.join();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(got == want);
  }
  struct stat info;
  EXPECT_TRUE(::stat((dir / "fifo").c_str(), &info) == 0 && S_ISFIFO(info.st_mode));
  // A character device (a null device of our own, where nodes can be made).
  if (::mknod((dir / "null.webp").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
    EXPECT_EQ(run_render(job_to(dir / "null.webp"), dir.path).status, 0);
    EXPECT_TRUE(::stat((dir / "null.webp").c_str(), &info) == 0 && S_ISCHR(info.st_mode));
  }
  // MP4 needs seeking to put its index in front: a stream gets fragments.
  RunResult r = run_render(job_to("-", {"--format", "mp4"}), dir.path);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(4, 4), "ftyp");
  EXPECT_NE(r.out.find("moof"), std::string::npos);
  // Nothing was left beside the streams.
  for (const std::string &name : dir.files()) EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
}

// What a stream cannot take: no format to tell from "-", a socket; and a
// reader that goes away midway (| head) is a failed write, and the message
// says so rather than blame the encoder.
TEST(RenderDestinations, StreamsRefusedAndBroken) {
  ScratchDir dir;
  RunResult r = run_render(job_to("-"), dir.path);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("-o - writes to standard output, which has no name to tell the format by"), std::string::npos)
      << r.err;
  r = run_render(job_to("-", {"--format", "png"}), dir.path);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("-o - is one stream, not a frame sequence"), std::string::npos) << r.err;
  r = run_render(job_to(dir / "a.gif", {"--format", "webp"}), dir.path);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--format webp does not match the output's name"), std::string::npos) << r.err;

  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = dir / "s.webp";
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
  r = run_render(job_to(path), dir.path);
  ::close(sock);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("output " + path + " is a socket"), std::string::npos) << r.err;

  for (const char *format : {"gif", "mp4", "y4m"}) {
    SCOPED_TRACE(format);
    ASSERT_EQ(::mkfifo((dir / format).c_str(), 0644), 0);
    std::string got;
    std::thread reader = drain(dir / format, got, 100);
    r = run_render(job_to(dir / format, {"--format", format, "--size", "320x200"}), dir.path);
    reader.join();
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("cannot write " + (dir / format) + ": its reader closed it before the end"), std::string::npos)
        << r.err;
  }
}

}  // namespace
