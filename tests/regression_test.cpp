// regression_test.cpp - one test per fault that fuzzing found, named after
// what went wrong.
#include <gtest/gtest.h>
