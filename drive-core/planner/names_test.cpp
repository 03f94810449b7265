#include <gtest/gtest.h>

#include <set>
#include <string>

#include "drive/core/item_name.h"
#include "drive/planner/names.h"

namespace drive::planner {
namespace {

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
  EXPECT_EQ(conflict_name("a.txt", PlanContext{"my.box.local", "2026-03-05"}),
            "a (conflicted copy, my.box.local, 2026-03-05).txt");
}

TEST(ConflictName, LabelCannotSplitOrBreakThePath) {
  const std::string label = std::string("a/b\\c") + '\0' + "d\n\x7f" + "e\xc2\x85" + "f\xc3\xa9";
  EXPECT_EQ(safe_label(label), "a-b-c-d--e-f\xc3\xa9");
  const auto name = conflict_name("x.txt", PlanContext{label, "2026-03-05"});
  EXPECT_TRUE(valid_name(name));
  EXPECT_EQ(name.find('/'), std::string::npos);
  EXPECT_EQ(name.find('\\'), std::string::npos);
}

// A long label would give a copy the disk cannot hold, and a conflict that
// never resolves: the label gives way, at a character boundary.
TEST(ConflictName, ALongLabelIsCutSoTheNameFits) {
  std::string label;
  for (int i = 0; i < 100; ++i) label += "\xe6\xbc\xa2";  // 300 bytes
  const std::string stem(100, 's');
  const std::string name = conflict_name(stem + ".txt", PlanContext{label, "2026-03-05"});
  EXPECT_LE(name.size(), kMaxNameBytes);
  EXPECT_GT(name.size(), kMaxNameBytes - 3);
  EXPECT_TRUE(valid_name(name));
  const std::string head = stem + " (conflicted copy, ";
  ASSERT_EQ(name.rfind(head, 0), 0u) << name;
  const std::string kept = name.substr(head.size(), name.size() - head.size() - std::string(", 2026-03-05).txt").size());
  EXPECT_EQ(kept.size() % 3, 0u) << "whole characters only";
  EXPECT_EQ(label.rfind(kept, 0), 0u);
  EXPECT_EQ(name.substr(name.size() - 17), ", 2026-03-05).txt");
}

TEST(LowerName, UnicodeDefaultMappingWithFinalSigma) {
  EXPECT_EQ(lower_name("Report.TXT"), "report.txt");
  EXPECT_EQ(lower_name("\xc3\x80" "B"), "\xc3\xa0" "b");                                  // ÀB
  EXPECT_EQ(lower_name("\xce\x9f\xce\x94\xce\x9f\xce\xa3"), "\xce\xbf\xce\xb4\xce\xbf\xcf\x82");  // ΟΔΟΣ -> οδος, final ς
  EXPECT_EQ(lower_name("\xce\xa3\xce\x91"), "\xcf\x83\xce\xb1");                          // ΣΑ -> σα, not final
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
  auto is_taken = [&](const std::string& c) -> Result<bool> { return taken.contains(c); };
  EXPECT_EQ(*free_name("b.txt", is_taken), "b.txt");
  EXPECT_EQ(*free_name("a.txt", is_taken), "a 3.txt");
  EXPECT_EQ(*free_name(".profile", is_taken), ".profile 2");
  EXPECT_EQ(*free_name("README", is_taken), "README 2");
}

TEST(FreeSibling, JoinsTheFolderAndSeesWholePaths) {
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
  EXPECT_EQ(full.error().to_string(), "invalid value: no free name for a.txt");
  EXPECT_EQ(asked, 999);  // the name itself, then 2..999

  auto broken = [](const std::string&) -> Result<bool> { return Error::io(5, "disk gone"); };
  auto failed = free_sibling("docs", "a.txt", broken);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().is(ErrorKind::Io));
}

}  // namespace
}  // namespace drive::planner
