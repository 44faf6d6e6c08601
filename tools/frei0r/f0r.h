// f0r.h - frei0r.h for C++: the header declares its functions without
// extern "C", so a C++ plugin includes it through here.
#pragma once

extern "C" {
#include <frei0r.h>
}
