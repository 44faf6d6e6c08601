// support.cpp - process and file helpers for the tool tests.
#include "support.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char **environ;

namespace tools_test {

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "qel-tools-XXXXXX").string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed");
  path = buffer.data();
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

std::vector<std::string> ScratchDir::files() const {
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(path)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

namespace {
std::string stderr_path(const std::string &dir) { return dir + ".stderr"; }
}  // namespace

RunResult run_render(const std::vector<std::string> &args, const std::string &dir, const std::string &path_env) {
  return wait_render(spawn_render(args, dir, path_env), dir);
}

int spawn_render(const std::vector<std::string> &args, const std::string &dir, const std::string &path_env) {
  std::vector<std::string> argv_store = {QEL_RENDER_PATH, "--module", QEL_MODULE_PATH};
  argv_store.insert(argv_store.end(), args.begin(), args.end());
  std::vector<char *> argv;
  for (auto &a : argv_store) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> env_store;
  for (char **e = environ; *e; ++e)
    if (path_env.empty() || std::strncmp(*e, "PATH=", 5) != 0) env_store.emplace_back(*e);
  if (!path_env.empty()) env_store.push_back("PATH=" + path_env);
  std::vector<char *> envp;
  for (auto &e : env_store) envp.push_back(e.data());
  envp.push_back(nullptr);

  std::string err_path = stderr_path(dir);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

RunResult wait_render(int pid, const std::string &dir) {
  RunResult r;
  if (pid <= 0) return r;
  std::string err_path = stderr_path(dir);
  int status = 0;
  waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.err = read_text(err_path);
  unlink(err_path.c_str());
  return r;
}

void write_png(const std::string &path, const qel::Picture &p) {
  if (!stbi_write_png(path.c_str(), p.width, p.height, 3, p.rgb.data(), p.width * 3))
    throw std::runtime_error("cannot write " + path);
}

void write_grey_png(const std::string &path, const qel::GreyPicture &p, int channels) {
  std::vector<uint8_t> bytes;
  for (uint8_t g : p.grey)
    for (int c = 0; c < channels; ++c) bytes.push_back(g);
  if (!stbi_write_png(path.c_str(), p.width, p.height, channels, bytes.data(), p.width * channels))
    throw std::runtime_error("cannot write " + path);
}

qel::Picture read_png(const std::string &path) {
  int w = 0, h = 0, n = 0;
  unsigned char *data = stbi_load(path.c_str(), &w, &h, &n, 3);
  if (!data) throw std::runtime_error("cannot read " + path);
  qel::Picture p(w, h);
  std::memcpy(p.rgb.data(), data, p.rgb.size());
  stbi_image_free(data);
  return p;
}

void write_text(const std::string &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

std::string read_text(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

qel::Picture as_depth(const qel::Picture &p, int depth) {
  if (depth != 16) return p;
  qel::Picture out = p;
  for (size_t i = 0; i < out.rgb.size(); i += 3) {
    const unsigned levels[3] = {31, 63, 31};
    for (int c = 0; c < 3; ++c) {
      unsigned q = out.rgb[i + c] * levels[c] / 255;
      out.rgb[i + c] = static_cast<uint8_t>((q * 255 + levels[c] / 2) / levels[c]);
    }
  }
  return out;
}

}  // namespace tools_test
