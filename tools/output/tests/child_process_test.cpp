// The child-process type's failure paths, with the shell as the program:
// a reader that gives up on a program that would write forever, a program
// that fails with a message, one that is missing, one left running.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>

#include "child_process.h"

namespace {

using render::ChildProcess;

std::string read_all(int fd) {
  std::string text;
  char buffer[256];
  while (render::read_exactly(fd, buffer, 1)) text.push_back(buffer[0]);
  return text;
}

TEST(ChildProcess, AReaderThatGivesUpEndsTheProgramInsteadOfWaitingOnIt) {
  // `yes` never ends by itself: waiting for the rest of its output would
  // hang; the reader's own reason is what is reported.
  char some[64];
  const qel::Status st = render::run_reading({"yes"}, "reading", [&](int fd) -> qel::Status {
    if (!render::read_exactly(fd, some, sizeof some)) return qel::Status::error("too short");
    return qel::Status::error("seen enough");
  });
  EXPECT_EQ(st.message(), "seen enough");

  // Dropped while it still runs and reads its input: killed and reaped.
  ChildProcess cat;
  ChildProcess::Streams both;
  both.input = both.output = ChildProcess::Pipe;
  ASSERT_TRUE(cat.start({"cat"}, both, "echoing"));
  ASSERT_TRUE(render::write_all(cat.input(), "x", 1));
  ASSERT_TRUE(render::read_exactly(cat.output(), some, 1));
  cat.stop();
  EXPECT_TRUE(WIFSIGNALED(cat.wait_status()));
}

TEST(ChildProcess, AFailureCarriesTheProgramsLastWords) {
  struct Case {
    const char *script;
    size_t wanted;  // bytes the reader asks for
    const char *message;
  } cases[] = {
      // Read to its end, then it fails: its last line, trimmed, names why.
      {"echo frames; echo 'first try' >&2; printf '  broken encoder \\n\\n' >&2; exit 3", 0,
       "writing x: sh failed (broken encoder)"},
      // It ends before the reader has its bytes: its failure, not the
      // reader's "too short".
      {"echo 'x.mp4: Invalid data' >&2; exit 1", 100, "writing x: sh failed (x.mp4: Invalid data)"},
      // It ends early but exits 0: the reader's reason stands.
      {"printf ab", 100, "too short"},
      // Silent failure: no parentheses.
      {"exit 2", 0, "writing x: sh failed"},
  };
  for (const Case &c : cases) {
    const qel::Status st = render::run_reading({"sh", "-c", c.script}, "writing x", [&](int fd) -> qel::Status {
      if (c.wanted == 0) return read_all(fd), qel::Status{};
      std::string buffer(c.wanted, '\0');
      return render::read_exactly(fd, buffer.data(), c.wanted) ? qel::Status{} : qel::Status::error("too short");
    });
    EXPECT_EQ(st.message(), c.message) << c.script;
  }
}

TEST(ChildProcess, KeepsTheEndOfALongStderrAndNamesAMissingProgram) {
  ChildProcess chatty;
  ASSERT_TRUE(chatty.start({"sh", "-c", "yes said | head -n 100000 >&2; echo 'the end' >&2; exit 1"}, {}, "asking"));
  EXPECT_EQ(chatty.finish().message(), "asking: sh failed (the end)");
  EXPECT_LE(chatty.said().size(), 64u * 1024);
  EXPECT_EQ(chatty.said().substr(chatty.said().size() - 13), "said\nthe end\n");

  ChildProcess none;
  const qel::Status st = none.start({"no-such-program-anywhere"}, {}, "reading the clip a.mp4");
  EXPECT_NE(st.message().find("reading the clip a.mp4: there is no no-such-program-anywhere program on PATH"),
            std::string::npos)
      << st.message();
  EXPECT_NE(st.message().find("Debian package ffmpeg"), std::string::npos);
}

}  // namespace
