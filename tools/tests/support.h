// support.h - running qel-render in a scratch folder and reading what it wrote;
// the fixtures' pictures come from picture_files.h, included here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "picture_files.h"
#include "qel/picture.h"

namespace tools_test {

// A fresh folder under the system's temporary folder, removed with its
// contents on destruction.
struct ScratchDir {
  std::string path;
  ScratchDir();
  ~ScratchDir();
  std::string operator/(const std::string &name) const { return path + "/" + name; }
  std::vector<std::string> files() const;  // names, sorted, hidden ones included
  static std::vector<std::string> files_in(const std::string &folder);
  static void make(const std::string &folder);
};

struct RunResult {
  int status = -1;  // exit status, or 128 + signal
  std::string err;  // what it wrote on stderr
  std::string out;  // and on stdout
  uint64_t peak_bytes = 0;  // the process's largest resident set
};

// Sanitizers reserve terabytes of address space and shadow every byte: no
// cap can be set under them, and their memory says nothing of the program's.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Runs qel-render with `args` in `dir`. `path_env` replaces PATH when not empty.
RunResult run_render(const std::vector<std::string> &args, const std::string &dir, const std::string &path_env = "");
// The same with the address space capped at `address_bytes` (ulimit -v).
RunResult run_render_capped(const std::vector<std::string> &args, const std::string &dir, uint64_t address_bytes);
// The same in two halves, for a test that signals the running process.
int spawn_render(const std::vector<std::string> &args, const std::string &dir, const std::string &path_env = "");
RunResult wait_render(int pid, const std::string &dir);

}  // namespace tools_test
