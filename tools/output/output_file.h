// output_file.h - a file written under a temporary name beside its final
// place and renamed into place only once every byte of it is known to be
// written.
//
// Every write and the close are checked (a full disk shows at either), so a
// run that reports success has its whole output on disk, and a run that
// fails leaves nothing: the temporary is removed on destruction unless
// commit() renamed it.
//
// Where the output goes is where the user pointed:
//   - a symbolic link (or a chain of them) is followed to the file it names,
//     relative targets from the link's folder; that file is written, through
//     a temporary beside it, and the link stays. A dangling link makes its
//     target; one whose target's folder does not exist is refused.
//   - a FIFO, a character device (/dev/null, a terminal) or "-" (standard
//     output) is written straight through, as cat would: nothing there can
//     be taken back, so a failure midway leaves what was written.
//   - any other kind of file (a socket, a block device) is refused.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "qel/status.h"

namespace render {

using qel::Status;

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile &) = delete;
  OutputFile &operator=(const OutputFile &) = delete;

  // Creates `.NAME.tmp-XXXXXX` in the folder of the file `final_path` names
  // (links followed), or opens the stream it names.
  Status create(const std::string &final_path);
  // Empty for a stream.
  const std::string &temp_path() const { return temp_; }
  // The path as the user gave it, for messages.
  const std::string &final_path() const { return shown_; }
  // The stream's descriptor (another program may write it), or -1 for a file.
  int stream_fd() const { return streamed_ ? fd_ : -1; }
  bool streamed() const { return streamed_; }
  // True for a pipe whose reader has gone (`| head`), and its message: what
  // fails then is the reader, not the program writing.
  bool reader_closed() const;
  Status reader_closed_error() const;

  // Appends bytes; the first failure is kept and reported again by every
  // later write and by close().
  Status write(const void *data, size_t size);
  // Closes the descriptor (checked). For a file that another program fills
  // through temp_path(), close first and let it write.
  Status close();
  // The file's size on disk now (after another program wrote it, say).
  Status size_on_disk(uint64_t &bytes) const;
  // Renames the closed, complete file into place (closes a stream).
  Status commit();
  // Removes a committed file again (a sequence whose later frames failed).
  void uncommit();

 private:
  Status failure(const std::string &what, int error);
  std::string temp_, final_, shown_;
  int fd_ = -1;
  bool committed_ = false, streamed_ = false;
  Status first_error_;
};

// The folder a file output is written in, its temporary beside it (links
// followed; "." for a bare name), or "" for a stream.
std::string output_folder(const std::string &path);

// Writes `size` bytes as the complete file `path` (temporary, checked, renamed).
Status write_whole_file(const std::string &path, const void *data, size_t size);

// True when `path` names a stream (a FIFO, a character device, or "-"):
// written straight through, no temporary, nothing read back.
bool is_stream(const std::string &path);

// True when `a` and `b` name one existing file (same device and inode, links
// followed).
bool same_file(const std::string &a, const std::string &b);

// Bytes as "12.3 KB" or "4.5 MB".
std::string human_bytes(uint64_t bytes);

}  // namespace render
