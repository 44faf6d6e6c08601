// support.cpp - scratch folders and running qel-render for the tool tests.
#include "support.h"

#include <dirent.h>
#include <fcntl.h>
#include <gif_lib.h>
#include <png.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webp/demux.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include "decode.h"
#include "encode.h"

// Gives the tests a temporary folder and runs the renderer as a child process whose stdout and
// stderr go to files. The spawning code builds the arguments and redirections, and wait_render
// reaps the child, then reads and deletes both files. The capped run spawns through a shell but
// ends in the same wait. The file names derive from `dir` alone, so both halves of a run need the
// same `dir`, and runs that overlap need different ones.
extern char **environ;

namespace tools_test {

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "qel-tools-XXXXXX").string();
  // mkdtemp writes the final name over the X's, so it gets a writable copy with its own
  // terminating null.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed");
  path = buffer.data();
}

ScratchDir::~ScratchDir() {
  // With an error_code, remove_all reports a file system failure there instead of throwing out of
  // the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

std::vector<std::string> ScratchDir::files() const { return files_in(path); }

std::vector<std::string> ScratchDir::files_in(const std::string &folder) {
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // directory_iterator promises no order; sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

void ScratchDir::make(const std::string &folder) { std::filesystem::create_directories(folder); }

namespace {
// For /tmp/a this is /tmp/a.stderr, beside the folder and not in it, so files() doesn't list the
// captured output.
std::string stderr_path(const std::string &dir) { return dir + ".stderr"; }
std::string stdout_path(const std::string &dir) { return dir + ".stdout"; }
}  // namespace

RunResult run_render(const std::vector<std::string> &args, const std::string &dir, const std::string &path_env) {
  return wait_render(spawn_render(args, dir, path_env), dir);
}

// The first word after the script becomes $0, here the renderer's path, and the rest become "$@",
// so no argument is parsed again by the shell. ulimit -v counts units of 1024 bytes: 1073741824
// bytes give 1048576. exec keeps the pid, so the status and peak memory are the renderer's own.
RunResult run_render_capped(const std::vector<std::string> &args, const std::string &dir, uint64_t address_bytes) {
  // A shell sets the cap for the program it becomes: posix_spawn sets no limits.
  std::vector<std::string> shell_args = {"-c", "ulimit -v " + std::to_string(address_bytes / 1024) + " && exec \"$0\" \"$@\"",
                                         QEL_RENDER_PATH, "--module", QEL_MODULE_PATH};
  shell_args.insert(shell_args.end(), args.begin(), args.end());
  std::vector<char *> argv = {const_cast<char *>("/bin/sh")};
  for (auto &a : shell_args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string err_path = stderr_path(dir), out_path = stdout_path(dir);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Actions run in the order added: the files are opened before the change of folder, so a
  // relative `dir` names the same files here and in wait_render.
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  pid_t pid = -1;
  if (posix_spawn(&pid, "/bin/sh", &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return wait_render(pid, dir);
}

int spawn_render(const std::vector<std::string> &args, const std::string &dir, const std::string &path_env) {
  std::vector<std::string> argv_store = {QEL_RENDER_PATH, "--module", QEL_MODULE_PATH};
  argv_store.insert(argv_store.end(), args.begin(), args.end());
  std::vector<char *> argv;
  for (auto &a : argv_store) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> env_store;
  // The inherited PATH is dropped when a replacement is given, so the child never sees both.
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
  const std::string out_path = stdout_path(dir);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  pid_t pid = -1;
  // posix_spawn does not search PATH, so `path_env` affects just what the renderer itself looks
  // up.
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

RunResult wait_render(int pid, const std::string &dir) {
  RunResult r;
  // A failed spawn keeps the default status of -1. Passing -1 on to wait4 would wait for any child
  // at all.
  if (pid <= 0) return r;
  std::string err_path = stderr_path(dir);
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  r.peak_bytes = static_cast<uint64_t>(usage.ru_maxrss) * 1024;  // Linux counts kilobytes
  // A child killed by SIGKILL (9) gives 137, as a shell would report it.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.err = read_text(err_path);
  unlink(err_path.c_str());
  r.out = read_text(stdout_path(dir));
  unlink(stdout_path(dir).c_str());
  return r;
}

}  // namespace tools_test
