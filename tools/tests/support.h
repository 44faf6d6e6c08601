// support.h - running qel-render in a scratch folder and reading what it wrote.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
};

struct RunResult {
  int status = -1;  // exit status, or 128 + signal
  std::string err;  // what it wrote on stderr
};

// Runs qel-render with `args` in `dir`. `path_env` replaces PATH when not empty.
RunResult run_render(const std::vector<std::string> &args, const std::string &dir, const std::string &path_env = "");
// The same in two halves, for a test that signals the running process.
int spawn_render(const std::vector<std::string> &args, const std::string &dir, const std::string &path_env = "");
RunResult wait_render(int pid, const std::string &dir);

void write_png(const std::string &path, const qel::Picture &p);
void write_grey_png(const std::string &path, const qel::GreyPicture &p, int channels = 1);
qel::Picture read_png(const std::string &path);
void write_text(const std::string &path, const std::string &text);
std::string read_text(const std::string &path);

// The picture as the frame of `depth` shows it: at 16 bits each channel
// truncated into 5-6-5 and expanded back; 24 and 32 bits hold it exactly.
qel::Picture as_depth(const qel::Picture &p, int depth);

}  // namespace tools_test
