// pipe_writer_test.cpp - frames down a pipe on the writer's thread: in
// order, whole, and a reader that goes away is a failure the maker hears of
// rather than a hang.
#include "pipe_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <thread>


namespace {

TEST(PipeWriter, WritesFramesInOrderWhole) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string got;
  std::thread reader([&] {
    char b[4096];
    for (ssize_t n; (n = read(fds[0], b, sizeof b)) > 0;) got.append(b, static_cast<size_t>(n));
  });
  {
    // More frames than slots, each larger than a pipe's buffer.
    const size_t bytes = 100000;
    render::PipeWriter w(fds[1], bytes, 2);
    for (int i = 0; i < 5; ++i) {
      uint8_t *b = w.take();
      ASSERT_NE(b, nullptr);
      std::fill(b, b + bytes, static_cast<uint8_t>('a' + i));
      w.give();
    }
    EXPECT_TRUE(w.finish());
  }
  close(fds[1]);
  reader.join();
  std::string want;
  for (int i = 0; i < 5; ++i) want.append(100000, static_cast<char>('a' + i));
  EXPECT_TRUE(got == want) << got.size() << " bytes";
  close(fds[0]);
}

TEST(PipeWriter, AReaderThatLeavesFailsTheWrites) {
  std::signal(SIGPIPE, SIG_IGN);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);  // nobody reads
  render::PipeWriter w(fds[1], 1000, 2);
  bool failed = false;
  for (int i = 0; i < 10 && !failed; ++i) {  // bounded: a failed write frees its slot at once
    uint8_t *b = w.take();
    if (!b) {
      failed = true;
      break;
    }
    w.give();
  }
  EXPECT_FALSE(w.finish());
  close(fds[1]);
}

}  // namespace
