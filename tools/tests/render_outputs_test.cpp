// render_outputs_test.cpp - what qel-render writes, and what it refuses to write.
#include <gtest/gtest.h>
