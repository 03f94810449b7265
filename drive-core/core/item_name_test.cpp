#include "drive/core/item_name.h"

#include <gtest/gtest.h>

#include <string>

namespace drive {
namespace {

using namespace std::string_literals;

TEST(ItemName, OneComponentOfAtMost255Bytes) {
  for (const auto& bad : {""s, "."s, ".."s, "a/b"s, "/"s, "a\0b"s, "a\\b"s, "\\"s, std::string(256, 'n')}) {
    EXPECT_FALSE(valid_name(bad)) << quoted(bad);
  }
  for (const auto& good : {"a"s, "..."s, ".a"s, "a b"s, "na\xc3\xafve"s, std::string(255, 'n')}) {
    EXPECT_TRUE(valid_name(good)) << quoted(good);
  }
}

TEST(ItemName, UnsafeNameTextQuotesTheName) {
  EXPECT_EQ(unsafe_name_text("a\\b"), "unsafe item name \"a\\\\b\"");
  EXPECT_EQ(unsafe_name_text(std::string("x\0", 2)), "unsafe item name \"x\\0\"");
  EXPECT_TRUE(is_unsafe_name_text(unsafe_name_text("..")));
  EXPECT_FALSE(is_unsafe_name_text("unreadable"));
}

}  // namespace
}  // namespace drive
