/*
 * Pins the exact bytes of conflict-copy names, cleaned labels, lower-cased names and numbered
 * names. The length cases compute their expected values from the same byte budget that
 * conflict_name spends on stem, label, frame and extension. The free-name tests replace the real
 * lookup with small lambdas over a set, or with ones that answer "taken" or fail on each call, so
 * that the order and number of candidates can be checked.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "drive/core/item_name.h"
#include "drive/planner/names.h"

namespace drive::planner {
namespace {

// The label is 6 bytes and the date 10; the byte counts in the length tests below depend on both.
const PlanContext kCtx{"Laptop", "2026-03-05"};

TEST(ConflictName, SuffixGoesBeforeTheLastDotUnlessItLeads) {
  struct Case { const char* name; const char* want; };
  for (const auto& c : {
           Case{"report.txt", "report (conflicted copy, Laptop, 2026-03-05).txt"},
           Case{"archive.tar.gz", "archive.tar (conflicted copy, Laptop, 2026-03-05).gz"},
           Case{"README", "README (conflicted copy, Laptop, 2026-03-05)"},
           Case{".profile", ".profile (conflicted copy, Laptop, 2026-03-05)"},
           Case{"notes.", "notes (conflicted copy, Laptop, 2026-03-05)."},
       }) {
    EXPECT_EQ(conflict_name(c.name, kCtx), c.want) << c.name;
  }
  // Dots in the label do not move the split, because only the file name is searched for an
  // extension.
  EXPECT_EQ(conflict_name("a.txt", PlanContext{"my.box.local", "2026-03-05"}),
            "a (conflicted copy, my.box.local, 2026-03-05).txt");
}

TEST(ConflictName, LabelCannotSplitOrBreakThePath) {
  // The NUL is added as a char, since a C string would end there. The literals are split after
  // \x7f and \x85 because a hex escape would otherwise swallow the following e or f as another
  // digit.
  const std::string label = std::string("a/b\\c") + '\0' + "d\n\x7f" + "e\xc2\x85" + "f\xc3\xa9";
  // The newline and 0x7F give two dashes, while the two bytes C2 85 give one.
  EXPECT_EQ(safe_label(label), "a-b-c-d--e-f\xc3\xa9");
  const auto name = conflict_name("x.txt", PlanContext{label, "2026-03-05"});
  EXPECT_TRUE(valid_name(name));
  EXPECT_EQ(name.find('/'), std::string::npos);
  EXPECT_EQ(name.find('\\'), std::string::npos);
}

std::string times(std::string_view text, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += text;
  return out;
}

// A copy the disk cannot hold never resolves its conflict: the stem gives way
// at a character boundary, and the extension and the label stay, unless the
// extension (or the label) is so long that too little of the name would be
// left.
TEST(ConflictName, TheCopyOfALongNameFitsWithItsExtensionAndLabel) {
  const std::string e = "\xc3\xa9";             // 2 bytes
  const std::string han = "\xe6\xbc\xa2";       // 3 bytes
  const std::string face = "\xf0\x9f\x98\x80";  // 4 bytes
  const std::string suffix = " (conflicted copy, Laptop, 2026-03-05)";  // 38 bytes: 217 left for the name
  struct Case {
    std::string what;
    std::string name;
    std::string want;
  };
  // Room for the stem is 255 - 38 minus the extension. With .txt that is 213 bytes: 106 two-byte
  // characters fill 212, and "a" plus 70 three-byte ones fill 211, as one more would need 214.
  // With .md it is 214, so 53 four-byte characters fill 212. The 151-byte extension leaves 66. The
  // 254-byte one cannot leave 32 bytes of stem, so the name is cut as a whole to 217 bytes.
  for (const auto& c : {
           Case{"255 bytes", std::string(251, 'x') + ".txt", std::string(213, 'x') + suffix + ".txt"},
           Case{"just fits", std::string(213, 'x') + ".txt", std::string(213, 'x') + suffix + ".txt"},
           Case{"2-byte stem", times(e, 125) + ".txt", times(e, 106) + suffix + ".txt"},
           Case{"3-byte stem", "a" + times(han, 82) + ".txt", "a" + times(han, 70) + suffix + ".txt"},
           Case{"4-byte stem", times(face, 62) + ".md", times(face, 53) + suffix + ".md"},
           Case{"no extension", std::string(255, 'y'), std::string(217, 'y') + suffix},
           Case{"leading dot only", "." + std::string(254, 'p'), "." + std::string(216, 'p') + suffix},
           Case{"long extension kept", std::string(100, 's') + "." + std::string(150, 'e'),
                std::string(66, 's') + suffix + "." + std::string(150, 'e')},
           Case{"extension too long to keep", "a." + std::string(253, 'e'), "a." + std::string(215, 'e') + suffix},
       }) {
    const std::string got = conflict_name(c.name, kCtx);
    EXPECT_EQ(got, c.want) << c.what;
    EXPECT_LE(got.size(), kMaxNameBytes) << c.what;
    EXPECT_TRUE(valid_name(got)) << c.what;
  }
}

// Only a label that would leave less than kKeptNameBytes of the name is cut,
// at a character boundary.
TEST(ConflictName, AnOverlongLabelLeavesPartOfTheName) {
  const std::string label = times("\xe6\xbc\xa2", 100);  // 300 bytes
  const std::string name = conflict_name(std::string(100, 's') + ".txt", PlanContext{label, "2026-03-05"});
  // 255 - 32 (the frame) - 4 (".txt") - 32 (kept): 187, whole characters 186.
  EXPECT_EQ(name, std::string(33, 's') + " (conflicted copy, " + label.substr(0, 186) + ", 2026-03-05).txt");
  // A one-byte stem reserves one byte, so the label has 255 - 32 - 4 - 1 = 218 and fills 216 with
  // 72 characters. The stem has nothing more to give, which leaves the name 2 bytes short of the
  // limit.
  EXPECT_EQ(conflict_name("a.txt", PlanContext{label, "2026-03-05"}).size(), kMaxNameBytes - 2);
}

TEST(LowerName, UnicodeDefaultMappingWithFinalSigma) {
  EXPECT_EQ(lower_name("Report.TXT"), "report.txt");
  EXPECT_EQ(lower_name("\xc3\x80" "B"), "\xc3\xa0" "b");                                  // ÀB
  // Final sigma depends on the neighbouring letters, so a name has to be lowered in one call
  // rather than character by character.
  EXPECT_EQ(lower_name("\xce\x9f\xce\x94\xce\x9f\xce\xa3"), "\xce\xbf\xce\xb4\xce\xbf\xcf\x82");  // ΟΔΟΣ -> οδος, final ς
  EXPECT_EQ(lower_name("\xce\xa3\xce\x91"), "\xcf\x83\xce\xb1");                          // ΣΑ -> σα, not final
  // The result grows from 2 bytes to 3 and still fits the first buffer of 10.
  EXPECT_EQ(lower_name("\xc4\xb0"), "i\xcc\x87");                                         // İ, root locale
  EXPECT_EQ(lower_name("A\xff" "B"), "a\xff" "b");                                        // bad bytes stay
  EXPECT_EQ(lower_name(""), "");
}

TEST(FreeName, NumbersFromTwoBeforeTheExtension) {
  EXPECT_EQ(numbered_name("report.pdf", 2), "report 2.pdf");
  EXPECT_EQ(numbered_name("archive.tar.gz", 2), "archive.tar 2.gz");
  EXPECT_EQ(numbered_name(".profile", 2), ".profile 2");
  EXPECT_EQ(numbered_name("README", 12), "README 12");

  std::set<std::string> taken{"a.txt", "a 2.txt", ".profile", "README"};
  // The return type is spelled out because contains yields a plain bool, while the callback must
  // be able to carry an error.
  auto is_taken = [&](const std::string& c) -> Result<bool> { return taken.contains(c); };
  EXPECT_EQ(*free_name("b.txt", is_taken), "b.txt");
  EXPECT_EQ(*free_name("a.txt", is_taken), "a 3.txt");
  EXPECT_EQ(*free_name(".profile", is_taken), ".profile 2");
  EXPECT_EQ(*free_name("README", is_taken), "README 2");
}

TEST(FreeSibling, JoinsTheFolderAndSeesWholePaths) {
  // The root and docs both hold an a.txt, but only docs holds "a 2.txt", so the two searches below
  // end at different numbers.
  std::set<std::string> taken{"docs/a.txt", "docs/a 2.txt", "a.txt"};
  auto is_taken = [&](const std::string& c) -> Result<bool> { return taken.contains(c); };
  EXPECT_EQ(*free_sibling("docs", "a.txt", is_taken), "docs/a 3.txt");
  EXPECT_EQ(*free_sibling("", "a.txt", is_taken), "a 2.txt");
  EXPECT_EQ(*free_sibling("", "new.txt", is_taken), "new.txt");
}

TEST(FreeSibling, ExhaustedAndFailingChecks) {
  int asked = 0;
  auto everything = [&](const std::string&) -> Result<bool> { ++asked; return true; };
  auto full = free_sibling("docs", "a.txt", everything);
  ASSERT_FALSE(full);
  // The message names the file without its folder.
  EXPECT_EQ(full.error().to_string(), "invalid value: no free name for a.txt");
  EXPECT_EQ(asked, 999);  // the name itself, then 2..999

  // The first check already fails, and its error must come back with its kind intact rather than
  // as "no free name".
  auto broken = [](const std::string&) -> Result<bool> { return Error::io(5, "disk gone"); };
  auto failed = free_sibling("docs", "a.txt", broken);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().is(ErrorKind::Io));
}

}  // namespace
}  // namespace drive::planner
