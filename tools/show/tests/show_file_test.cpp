// show_file_test.cpp - what a show file's paths mean.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "show_file.h"

namespace {

// Relative paths, the pictures' and the masks', are taken from the show
// file's folder; absolute paths and the built-in masks' names stay as they
// are.
TEST(ShowFile, RelativePathsAreTheFilesFolders) {
  std::vector<show::ShowLine> lines;
  ASSERT_TRUE(show::parse_show_text("a.png effect=MaskFade mask=masks/m.png\n"
                                    "/abs/b.png effect=MaskFade mask=radial\n"
                                    "c.png effect=MaskFade mask=/abs/m.png\n"
                                    "d.png\n",
                                    "/shows", "show.txt", lines)
                  .ok());
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].path, "/shows/a.png");
  EXPECT_EQ(lines[0].next.mask, "/shows/masks/m.png");
  EXPECT_EQ(lines[1].path, "/abs/b.png");
  EXPECT_EQ(lines[1].next.mask, "radial");
  EXPECT_EQ(lines[2].next.mask, "/abs/m.png");
  EXPECT_EQ(lines[3].next.mask, "");
}

}  // namespace
