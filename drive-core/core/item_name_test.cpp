/*
 * Checks which names are accepted at the edges of the rules, and that the notice for a refusal
 * reads back as the same refusal. The `s` literals matter: they keep an embedded NUL, where a
 * plain literal would end at it.
 */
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
  // Only the exact names `.` and `..` are refused, so `...` and `.a` pass. 255 bytes just meets
  // the limit that 256 exceeds above.
  for (const auto& good : {"a"s, "..."s, ".a"s, "a b"s, "na\xc3\xafve"s, std::string(255, 'n')}) {
    EXPECT_TRUE(valid_name(good)) << quoted(good);
  }
}

TEST(ItemName, EachRefusalHasOneNoticeThatReadsBack) {
  struct Case {
    NameRefusal why;
    std::string name;
    std::string text;
  };
  for (const auto& c : {
           Case{NameRefusal::NotAllowed, "", "name not allowed here"},
           Case{NameRefusal::NotUtf8, "", "name is not valid UTF-8"},
           Case{NameRefusal::Unsafe, "a\\b", "unsafe item name \"a\\\\b\""},
           Case{NameRefusal::Unsafe, "x\0"s, "unsafe item name \"x\\0\""},
           Case{NameRefusal::CaseTwin, "Foo.txt", "name differs only in letter case from \"Foo.txt\""},
       }) {
    EXPECT_EQ(name_notice(c.why, c.name), c.text);
    EXPECT_EQ(name_notice_reason(c.text), c.why) << c.text;
  }
  // A prefix with no name after it and a fixed notice with one extra character must both be left
  // unrecognised.
  for (const auto& other : {"unreadable"s, "unsafe item name "s, "name not allowed here!"s, ""s}) {
    EXPECT_EQ(name_notice_reason(other), std::nullopt) << other;
  }
}

}  // namespace
}  // namespace drive
