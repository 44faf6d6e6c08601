// blend_variants_test.cpp - every mask-blend row variant against the plain one.
#include <gtest/gtest.h>
