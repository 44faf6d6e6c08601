// host_string.cpp - telling a char ** from a char * without a fault.
//
// The plugin cannot know which of the two it was given, so it reads the
// bytes at `param` both ways and keeps the reading that gives a text: as a
// char **, the eight bytes must be a user-space address (the top two bytes
// 0) of readable memory holding a text; as a char *, the bytes themselves
// must be one. A text is valid UTF-8 without control characters, ending
// within 4096 bytes. The bytes of a pointer are rarely such a text, and the
// bytes of a text are rarely such an address: a text of seven or more bytes
// never is. Where both readings pass, the length of the text tells them
// apart (below).
//
// Before the first byte of a page is read, one byte of it goes through a
// pipe: the kernel copies it, or answers EFAULT where the memory is not
// readable (unmapped, or a guard page), so a wrong guess costs a refusal,
// never a crash of the host. A text is read up to its end and no further.
#include "host_string.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>

namespace qel_frei0r {

namespace {

constexpr size_t kLongest = 4096;

// True where the byte at `at` can be read: the kernel copies it into a
// pipe, or answers EFAULT. Memory is readable page by page, so one byte
// vouches for its whole page.
bool readable(const void *at) {
  static std::mutex lock;
  static int ends[2] = {-1, -1};
  std::lock_guard<std::mutex> hold(lock);
  if (ends[0] < 0 && pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  ssize_t wrote;
  do wrote = write(ends[1], at, 1);
  while (wrote < 0 && errno == EINTR);
  if (wrote != 1) return false;
  char byte;
  while (read(ends[0], &byte, 1) < 0 && errno == EINTR) {
  }
  return true;
}

uintptr_t page_of(const void *at) {
  static const uintptr_t size = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  return reinterpret_cast<uintptr_t>(at) & ~(size - 1);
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

// The text at `at`, read up to its end and no further, each page proven
// readable before its first byte is read; nothing where it is unreadable,
// unended or not a text.
std::optional<std::string> text_at(const char *at) {
  std::string out;
  uintptr_t proven = 0;
  for (const char *c = at; out.size() < kLongest; ++c) {
    if (c == at || page_of(c) != proven) {
      if (!readable(c)) return std::nullopt;
      proven = page_of(c);
    }
    if (*c == '\0') return is_text(out) ? std::optional<std::string>(out) : std::nullopt;
    out += *c;
  }
  return std::nullopt;
}

}  // namespace

std::string host_string(const void *param, bool (*meaningful)(const std::string &)) {
  if (!param) return "";
  std::optional<std::string> pointed;
  uintptr_t address = 0;
  const char *bytes = static_cast<const char *>(param);
  if (readable(bytes) && readable(bytes + sizeof address - 1)) std::memcpy(&address, bytes, sizeof address);
  if (address != 0 && (address >> 48) == 0)
    pointed = text_at(reinterpret_cast<const char *>(address));
  std::optional<std::string> itself = text_at(static_cast<const char *>(param));
  if (address == 0 && !itself) return "";  // a null char *: the empty text
  if (pointed && itself) {
    // Both read as texts: the one that means something for the parameter.
    const bool pointed_means = meaningful(*pointed), itself_means = meaningful(*itself);
    if (pointed_means != itself_means) return pointed_means ? *pointed : *itself;
    // Otherwise the bytes decide. A user-space address has its first zero
    // byte at 6 or later (byte 5 is never 0 where programs live) unless it
    // is aligned to 256 (byte 0 is 0), so a pointer's bytes read as an
    // empty text or one of six or more characters; a text of one to five
    // was the text itself, leftovers of its allocation after its end.
    return itself->empty() || itself->size() >= 6 ? *pointed : *itself;
  }
  if (pointed) return *pointed;
  if (itself) return *itself;
  return "";
}

}  // namespace qel_frei0r
