/*
 * Checks how an offered name is cut down to one usable component, and how a name is reserved in a
 * real temporary folder when it is free, when it is taken and when the folder cannot be made.
 */
#include "shell/downloads.h"

#include <gtest/gtest.h>

#include <fstream>

#include "drive/testing/temp_dir.h"

namespace drive::shell {
namespace {

namespace fs = std::filesystem;

TEST(DownloadNameTest, OnlyTheFinalComponentWithoutNulIsKept) {
  // Names holding NUL are built with an explicit length, 9 for "na", NUL, "me.txt"; without it the
  // string would stop at the NUL and the case would test nothing.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"report.pdf", "report.pdf"},
      {"../../.bashrc", ".bashrc"},
      {"/etc/passwd", "passwd"},
      {"a/b/", std::nullopt},
      {std::string("na\0me.txt", 9), "name.txt"},
      {"..", std::nullopt},
      {".", std::nullopt},
      {"x/..", std::nullopt},
      {"", std::nullopt},
      {std::string("\0", 1), std::nullopt},
      {"..hidden", "..hidden"},
  };
  for (const auto& [offered, expected] : cases) EXPECT_EQ(download_name(offered), expected) << offered;
}

TEST(ReserveDownloadTest, TakenNamesAndLinksGetAFreeNumberedName) {
  testing::TempDir dir;
  const fs::path folder = dir / "Downloads";  // made on first use
  auto first = reserve_download(folder, "report.pdf");
  ASSERT_TRUE(first) << first.error().to_string();
  EXPECT_EQ(*first, folder / "report.pdf");
  EXPECT_TRUE(fs::is_regular_file(*first));
  EXPECT_EQ(fs::file_size(*first), 0u);

  // The reservation itself counts as taken; so does a link, even dangling.
  fs::create_symlink(dir / "outside.pdf", folder / "report 2.pdf");
  // "report.pdf" is taken by the first reservation and "report 2.pdf" by the link, so the search
  // goes on to 3.
  auto second = reserve_download(folder, "report.pdf");
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, folder / "report 3.pdf");
  // Creating through the dangling link would have made this file.
  EXPECT_FALSE(fs::exists(dir / "outside.pdf"));
}

TEST(ReserveDownloadTest, AFolderThatCannotBeMadeFails) {
  testing::TempDir dir;
  std::ofstream(dir / "file") << "x";
  // The parent is a regular file, so making the folder fails before any name is tried.
  const auto reserved = reserve_download(dir / "file" / "Downloads", "a.txt");
  ASSERT_FALSE(reserved);
  EXPECT_NE(reserved.error().to_string().find("download folder"), std::string::npos) << reserved.error().to_string();
}

}  // namespace
}  // namespace drive::shell
