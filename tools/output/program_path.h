// program_path.h - finding a helper program the way a shell would.
#pragma once

#include <string>

namespace render {

// The executable `program` on PATH, or "" when there is none.
std::string find_on_path(const std::string &program);

}  // namespace render
