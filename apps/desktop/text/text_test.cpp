// fill, size and isolate, as tables of template, pairs and result.
#include "desktop/text/text.h"

#include <gtest/gtest.h>

#include <limits>

namespace drive::text {
namespace {

const std::string FSI = "\xE2\x81\xA8";
const std::string PDI = "\xE2\x81\xA9";

TEST(Fill, ReplacesEveryPlaceholderOfEachPairInOrder) {
  struct Case {
    std::string text;
    Values values;
    std::string expected;
  };
  const Case cases[] = {
      {"{count} conflicts", {{"count", "3"}}, "3 conflicts"},
      {"{name}: {state}", {{"name", "Docs"}, {"state", "Synced"}}, "Docs: Synced"},
      {"{count} of {count}", {{"count", "2"}}, "2 of 2"},
      {"{total} left", {{"count", "2"}}, "{total} left"},
      {"{{count}}", {{"count", "2"}}, "{2}"},
      {"{ count }", {{"count", "2"}}, "{ count }"},
      {"{Count}", {{"count", "2"}}, "{Count}"},
      {"{count", {{"count", "2"}}, "{count"},
      // A value is searched by the pairs after it, not by its own key.
      {"{drive}", {{"drive", "{count}"}, {"count", "5"}}, "5"},
      {"{count}", {{"count", "{count}"}}, "{count}"},
      {"{a}{a}", {{"a", "{a}{a}"}}, "{a}{a}{a}{a}"},
      {"", {{"count", "2"}}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(fill(c.text, c.values), c.expected) << c.text;
}

TEST(Size, PowersOf1024WithOneRoundedDecimal) {
  constexpr std::int64_t K = 1024;
  const std::pair<std::int64_t, const char*> cases[] = {
      {-5, "0 B"},
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1 KB"},
      {1025, "1 KB"},
      {1280, "1.2 KB"},  // 1.25, the even digit
      {1536, "1.5 KB"},
      {1792, "1.8 KB"},  // 1.75, the even digit
      {1000000, "976.6 KB"},
      {1048575, "1024 KB"},
      {1048576, "1 MB"},
      {10 * K * K, "10 MB"},
      {1000000000000000, "909.5 TB"},
      {K * K * K * K * K, "1 PB"},
      {K * K * K * K * K * K, "1024 PB"},
      {std::numeric_limits<std::int64_t>::max(), "8192 PB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(size(bytes), text) << bytes;
}

TEST(Isolate, WrapsAndDropsOnlyEmbeddingOverrideAndIsolateControls) {
  EXPECT_EQ(isolate("Docs"), FSI + "Docs" + PDI);
  EXPECT_EQ(isolate(""), FSI + PDI);
  EXPECT_EQ(isolate("a\xE2\x80\xAE" "b"), FSI + "ab" + PDI);  // U+202E
  // The nine controls go; the marks U+200E, U+200F and U+061C stay.
  const std::string controls = "\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD\xE2\x80\xAE"
                               "\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9";
  EXPECT_EQ(isolate("x" + controls + "y"), FSI + "xy" + PDI);
  const std::string marks = "\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C";
  EXPECT_EQ(isolate("n" + marks), FSI + "n" + marks + PDI);
  // Neighbours of the removed ranges, and a cut sequence at the end, stay.
  EXPECT_EQ(isolate("\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA\xE2\x80"),
            FSI + "\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA\xE2\x80" + PDI);
}

}  // namespace
}  // namespace drive::text
