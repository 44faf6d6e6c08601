// command_line.cpp - reading a command line.
#include "qel/command_line.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace qel {

// Walks the arguments one at a time: next() moves to an option, then value(), whole(), real(),
// size() or word() takes what belongs to it. The typed readers fetch text through value() and
// check it with parse_whole or parse_real, whose errors name the option. next_ is the shared
// cursor, so the readers are to be called after next().
Status parse_whole(const std::string &name, const std::string &text, long lo, long hi, int &out) {
  long value = 0;
  const char *first = text.data(), *last = first + text.size();
  auto [end, err] = std::from_chars(first, last, value);
  // from_chars stops at the first character it cannot use, so "12x" leaves end short of last and
  // is refused, as are a leading space or "+".
  if (text.empty() || err == std::errc::invalid_argument || end != last)
    return Status::error(name + " expects a whole number, got '" + text + "'");
  if (err == std::errc::result_out_of_range || value < lo || value > hi)
    return Status::error(name + " must be " + std::to_string(lo) + " ... " + std::to_string(hi) + ", got " + text);
  out = static_cast<int>(value);
  return {};
}

Status parse_real(const std::string &name, const std::string &text, double lo, double hi, double &out) {
  char *end = nullptr;
  double value = std::strtod(text.c_str(), &end);
  // "inf" passes here, since strtod reads it, and is refused by the range check.
  if (text.empty() || *end != '\0' || std::isnan(value)) return Status::error(name + " expects a number, got '" + text + "'");
  // strtod says ERANGE both for a number too large (then infinite) and for
  // one too small to hold at full precision (then denormal or 0): the
  // former is out of range below, the latter a number like any other.
  if (!std::isfinite(value) || value < lo || value > hi) {
    char range[96];
    std::snprintf(range, sizeof range, " must be %g ... %g, got ", lo, hi);
    return Status::error(name + range + text);
  }
  out = value;
  return {};
}

bool CommandLine::next() {
  if (next_ >= args_.size()) return false;
  arg_ = args_[next_++];
  // "--size=4x3" splits into "--size" and "4x3"; an argument without the leading dashes stays
  // whole.
  has_inline_ = arg_.rfind("--", 0) == 0 && arg_.find('=') != std::string::npos;
  if (has_inline_) {
    // Taken before arg_ is cut, as the cut drops the value. Only the first "=" splits.
    inline_value_ = arg_.substr(arg_.find('=') + 1);
    arg_ = arg_.substr(0, arg_.find('='));
  }
  return true;
}

Status CommandLine::value(std::string &into) {
  if (has_inline_) {
    into = inline_value_;
    return {};
  }
  if (next_ >= args_.size()) return Status::error(arg_ + " needs a value");
  // Taken even if it starts with "-", so negative numbers can be given.
  into = args_[next_++];
  return {};
}

Status CommandLine::whole(std::optional<int> &into, long lo, long hi) {
  std::string text;
  if (Status st = value(text); !st) return st;
  int v = 0;
  if (Status st = parse_whole(arg_, text, lo, hi, v); !st) return st;
  // Set only after a successful parse; on failure into keeps its earlier state.
  into = v;
  return {};
}

Status CommandLine::real(double &into, double lo, double hi) {
  std::string text;
  if (Status st = value(text); !st) return st;
  return parse_real(arg_, text, lo, hi, into);
}

Status CommandLine::size(int &width, int &height, int lo, int hi) {
  std::string text;
  if (Status st = value(text); !st) return st;
  const size_t x = text.find('x');
  if (x == std::string::npos) return Status::error(arg_ + " expects WxH, got '" + text + "'");
  // width is already written if the height then fails.
  if (Status st = parse_whole(arg_ + " width", text.substr(0, x), lo, hi, width); !st) return st;
  return parse_whole(arg_ + " height", text.substr(x + 1), lo, hi, height);
}

// Takes an optional word: false, with the cursor unmoved, at the end or before an argument
// starting with "-".
bool CommandLine::word(std::string &into) {
  if (next_ >= args_.size() || (!args_[next_].empty() && args_[next_][0] == '-')) return false;
  into = args_[next_++];
  return true;
}

}  // namespace qel
