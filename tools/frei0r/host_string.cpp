// host_string.cpp - telling a char ** from a char * without a fault.
//
// The plugin cannot know which of the two it was given, so it reads the
// bytes at `param` both ways and keeps the reading that gives a text: as a
// char **, the eight bytes must be a user-space address (the top two bytes
// 0) of readable memory holding a text; as a char *, the bytes themselves
// must be one. A text is valid UTF-8 without control characters, ending
// within 4096 bytes. The bytes of a pointer are rarely such a text, and the
// bytes of a text are rarely such an address: a text of seven or more bytes
// never is. Where both readings pass, the one a host normally makes wins
// when its pointer has the alignment every allocator gives.
//
// Every read goes through a pipe: the kernel copies the bytes and answers
// EFAULT where the memory is not readable (unmapped, or a guard page), so a
// wrong guess costs a refusal, never a crash of the host.
#include "host_string.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>

namespace qel_frei0r {

namespace {

constexpr size_t kLongest = 4096;

// Copies `n` bytes from `from` into `to`; false where any is unreadable.
bool copy_readable(void *to, const void *from, size_t n) {
  static std::mutex lock;
  static int ends[2] = {-1, -1};
  std::lock_guard<std::mutex> hold(lock);
  if (ends[0] < 0 && pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  ssize_t wrote;
  do wrote = write(ends[1], from, n);
  while (wrote < 0 && errno == EINTR);
  if (wrote <= 0) return false;
  size_t got = 0;
  while (got < static_cast<size_t>(wrote)) {
    const ssize_t r = read(ends[0], static_cast<char *>(to) + got, static_cast<size_t>(wrote) - got);
    if (r <= 0 && errno != EINTR) return false;  // cannot happen: the bytes are in the pipe
    if (r > 0) got += static_cast<size_t>(r);
  }
  return static_cast<size_t>(wrote) == n;
}

// Well-formed UTF-8 without control characters.
bool is_text(const std::string &s) {
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t more = 0;
    if (c < 0x20 || c == 0x7F) return false;
    if (c < 0x80) more = 0;
    else if (c >= 0xC2 && c <= 0xDF) more = 1;
    else if (c >= 0xE0 && c <= 0xEF) more = 2;
    else if (c >= 0xF0 && c <= 0xF4) more = 3;
    else return false;
    if (i + more >= s.size() && more > 0) return false;
    for (size_t k = 1; k <= more; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += more + 1;
  }
  return true;
}

// The text at `at`, read in pieces that never cross a page it has not
// proven readable; nothing where it is unreadable, unended or not a text.
std::optional<std::string> text_at(const char *at) {
  std::string out;
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  while (out.size() < kLongest) {
    const uintptr_t here = reinterpret_cast<uintptr_t>(at) + out.size();
    const size_t piece = std::min<size_t>(page - (here & (page - 1)), kLongest - out.size());
    char bytes[kLongest];
    if (!copy_readable(bytes, reinterpret_cast<const char *>(here), piece)) return std::nullopt;
    const void *end = std::memchr(bytes, '\0', piece);
    if (end) {
      out.append(bytes, static_cast<size_t>(static_cast<const char *>(end) - bytes));
      return is_text(out) ? std::optional<std::string>(out) : std::nullopt;
    }
    out.append(bytes, piece);
  }
  return std::nullopt;
}

}  // namespace

std::string host_string(const void *param) {
  if (!param) return "";
  std::optional<std::string> pointed;
  uintptr_t address = 0;
  if (copy_readable(&address, param, sizeof address) && address != 0 && (address >> 48) == 0)
    pointed = text_at(reinterpret_cast<const char *>(address));
  std::optional<std::string> itself = text_at(static_cast<const char *>(param));
  if (address == 0 && !itself) return "";  // a null char *: the empty text
  if (pointed && itself) return address % alignof(std::max_align_t) == 0 ? *pointed : *itself;
  if (pointed) return *pointed;
  if (itself) return *itself;
  return "";
}

}  // namespace qel_frei0r
