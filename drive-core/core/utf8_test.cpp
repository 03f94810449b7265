#include "drive/core/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace drive {
namespace {

TEST(Utf8Prefix, NeverEndsInsideACharacter) {
  const std::string e = "\xc3\xa9";          // é, 2 bytes
  const std::string han = "\xe6\xbc\xa2";    // 漢, 3 bytes
  const std::string face = "\xf0\x9f\x98\x80";  // 😀, 4 bytes
  struct Case {
    std::string text;
    std::size_t max;
    std::string want;
  };
  for (const auto& c : {
           Case{"abc", 5, "abc"},
           Case{"abc", 2, "ab"},
           Case{"abc", 0, ""},
           Case{"a" + e, 2, "a"},
           Case{"a" + e, 3, "a" + e},
           Case{han + han, 4, han},
           Case{han + han, 5, han},
           Case{han + han, 6, han + han},
           Case{"a" + face, 4, "a"},
           Case{"a" + face + "b", 5, "a" + face},
           Case{"\xff\xfe\xfd", 2, "\xff\xfe"},     // not UTF-8: byte by byte
           Case{"a\x80\x80\x80\x80", 3, "a\x80\x80"},  // stray continuation bytes
       }) {
    EXPECT_EQ(utf8_prefix(c.text, c.max), c.want) << c.text << " / " << c.max;
  }
}

// Only well-formed text passes; whatever does not is shown byte by byte,
// the well-formed characters around it unchanged.
TEST(Utf8Escaped, WellFormedStaysAndEveryOtherByteIsWrittenOut) {
  struct Case {
    std::string text;
    bool valid;
    std::string shown;
  };
  for (const auto& c : {
           Case{"plain.txt", true, "plain.txt"},
           Case{"na\xc3\xafve \xf0\x9f\x98\x80", true, "na\xc3\xafve \xf0\x9f\x98\x80"},
           Case{"caf\xe9.txt", false, "caf\\x{e9}.txt"},         // Latin-1
           Case{"\xc3", false, "\\x{c3}"},                        // cut short
           Case{"\xc0\xaf", false, "\\x{c0}\\x{af}"},            // overlong "/"
           Case{"\xed\xa0\x80", false, "\\x{ed}\\x{a0}\\x{80}"},  // a surrogate
           Case{"\xf4\x90\x80\x80", false, "\\x{f4}\\x{90}\\x{80}\\x{80}"},  // past U+10FFFF
           Case{"\xff\xc3\xa9", false, "\\x{ff}\xc3\xa9"},
       }) {
    EXPECT_EQ(is_utf8(c.text), c.valid) << c.shown;
    EXPECT_EQ(utf8_escaped(c.text), c.shown);
  }
}

TEST(LossyUtf8, ReplacesEachIllFormedSequenceOnce) {
  struct Case {
    std::string in, out;
  };
  const std::string r = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"plain/ascii", "plain/ascii"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"a\xFF" "b", "a" + r + "b"},
      {"\xC0\x80", r + r},               // overlong
      {"\xED\xA0\x80", r + r + r},       // surrogate
      {"x\xE2\x82", "x" + r},            // cut short at the end
      {"\xE2\x82y", r + "y"},            // cut short before a character
      {"\xF4\x90\x80\x80", r + r + r + r},  // beyond U+10FFFF
  };
  for (const Case& c : cases) EXPECT_EQ(lossy_utf8(c.in), c.out);
}

}  // namespace
}  // namespace drive
