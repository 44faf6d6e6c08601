// status.h - the result of a host-library call that can fail.
//
// The host library reports every failure as a Status carrying one line of
// text meant for a person, in the host library's own words ("stride 2
// divides the block size 8; ..."). A front end that calls a setting by a
// name of its own (qel-render's --stride, a frei0r parameter) puts that
// name in front: "--stride: stride 2 divides ...".
// Nothing throws, so the library links into targets built without
// exceptions.
#pragma once

#include <string>
#include <utility>

namespace qel {

class [[nodiscard]] Status {
 public:
  Status() = default;  // success
  static Status error(std::string message) { return Status(std::move(message)); }

  bool ok() const { return message_.empty(); }
  explicit operator bool() const { return ok(); }
  const std::string &message() const { return message_; }

 private:
  explicit Status(std::string message)
      : message_(message.empty() ? std::string("failed") : std::move(message)) {}
  std::string message_;
};

}  // namespace qel
