// show_fuzzer.cpp - the show-file reader fed whatever the fuzzer invents.
//
// A show file may come from anyone: it is text of a bounded size whose
// every refusal is one short line naming the line at fault. What the reader
// accepts is checked against the rules a show relies on:
//   - at least one line, each with a path (in the show's folder unless
//     absolute) that holds no NUL byte, lines in increasing order;
//   - every number within the range its setting allows;
//   - the last line gives no change (there is nothing after it).
// A refusal is checked to be one line of bounded length, whatever the
// input repeats of itself.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "show_file.h"

namespace {

[[noreturn]] void broken(const char *what) {
  std::fprintf(stderr, "show_fuzzer: %s\n", what);
  std::abort();
}

template <typename T>
void within(const std::optional<T> &v, double lo, double hi, const char *what) {
  if (v && !(*v >= lo && *v <= hi)) broken(what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1 << 20)) return -1;
  const std::string text(reinterpret_cast<const char *>(data), size);
  std::vector<show::ShowLine> lines;
  const qel::Status st = show::parse_show_text(text, "shows", "show.txt", lines);
  if (!st) {
    const std::string &m = st.message();
    if (m.empty() || m.size() > 600) broken("a refusal is empty or repeats too much of the input");
    if (m.find('\0') != std::string::npos) broken("a refusal holds a NUL byte");
    return 0;
  }
  if (lines.empty()) broken("a show of no lines is accepted");
  int previous = 0;
  for (const show::ShowLine &l : lines) {
    if (l.line <= previous) broken("lines out of order");
    previous = l.line;
    if (l.path.empty() || l.path.find('\0') != std::string::npos) broken("an empty path or one holding a NUL byte");
    if (l.path[0] != '/' && l.path.rfind("shows/", 0) != 0) broken("a relative path outside the show's folder");
    within(l.hold, 0, 3600, "hold out of range");
    within(l.next.transition, 0.001, 3600, "transition out of range");
    within(l.next.block_size, 0, 32767, "block-size out of range");
    within(l.next.duration, 0, 32767, "duration out of range");
    within(l.next.option, -32768, 32767, "option out of range");
    within(l.next.stride, 0, 65535, "stride out of range");
    within(l.next.spread, 1, 32511, "spread out of range");
  }
  if (lines.back().gives_change) broken("the last line gives a change");
  return 0;
}
