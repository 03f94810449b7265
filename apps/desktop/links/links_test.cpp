// The billing-return links: every rejection with its rendering, the queue
// of eight, the argument rule, and the handler entry written into the
// run's own XDG folders.
#include <gtest/gtest.h>
#include <glib.h>
#include <sys/stat.h>

#include <cstdlib>

#include "desktop/testing/process.h"
#include "desktop/testing/recording_front.h"
#include "desktop/testing/scratch.h"
#include "desktop/links/deep_links.h"
#include "desktop/links/link_handler.h"
#include "desktop/links/watch_links.h"

namespace drive::links {
namespace {

namespace fs = std::filesystem;
using desktop::testing::read_text;
using desktop::testing::write_text;

// Given in upper case on purpose: the parsed link must hold the lower-case form below.
const std::string kOrg = "0F8FAD5B-D9CB-469F-A165-70867728950E";
const std::string kOrgLower = "0f8fad5b-d9cb-469f-a165-70867728950e";
const std::string kCheckout = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

std::string billing(const std::string& query) { return "ulo-drive://billing?" + query; }
// Gives sixteen distinct links, differing only in the last hex digit of the checkout id: valid(3)
// ends in 3, valid(10) in a, and valid(16) equals valid(0).
std::string valid(int n = 0) {
  std::string checkout = kCheckout;
  // Index 35 is the last character of the 36-byte UUID.
  checkout[35] = "0123456789abcdef"[n % 16];
  return billing("organization=" + kOrg + "&checkout=" + checkout);
}

TEST(ReadLinkTest, AcceptedForms) {
  const DeepLink plain{kOrgLower, kCheckout, false};
  const DeepLink canceled{kOrgLower, kCheckout, true};
  const std::string both = "organization=" + kOrg + "&checkout=" + kCheckout;
  // Parameter order is free, empty pieces between or after `&` are skipped, and any number of
  // slashes may follow the target.
  const std::vector<std::pair<std::string, DeepLink>> cases = {
      {billing(both), plain},
      {billing("checkout=" + kCheckout + "&&organization=" + kOrg + "&"), plain},
      {"ulo-drive://billing/?" + both, plain},
      {"ulo-drive://billing//?" + both, plain},
      {billing(both + "&canceled=1"), canceled},
  };
  for (const auto& [text, link] : cases) {
    auto read = read_link(text);
    ASSERT_TRUE(std::holds_alternative<DeepLink>(read)) << text;
    EXPECT_EQ(std::get<DeepLink>(read), link) << text;
  }
  // Compared as text, so the order of the keys counts too: they must come out as to_json() lists
  // them, not sorted by name.
  EXPECT_EQ(json::Json(canceled).dump(), R"({"kind":"checkoutReturn","organizationId":")" + kOrgLower +
                                             R"(","checkoutId":")" + kCheckout + R"(","canceled":true})");
}

TEST(ReadLinkTest, EveryRejectionAndItsRendering) {
  const std::string org = "organization=" + kOrg;
  const std::string checkout = "checkout=" + kCheckout;
  // The first failing check decides, so several texts here have more than one fault. The prefix,
  // target and question mark take 20 bytes, which makes the first text 520 bytes long. Among the
  // bad ids, one has 35 characters, one has 36 but no dashes, and the escaped one has 38.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"ulo-drive://billing?" + std::string(500, 'a'), "TooLong"},
      {"ulo-drive:/", "Scheme"},
      {"other-app://billing?" + org, "Scheme"},
      {"ULO-DRIVE://billing?" + org, "Scheme"},
      {"ulo-drive://Billing?" + org + "&" + checkout, "Target"},
      {"ulo-drive://?" + org, "Target"},
      {"ulo-drive://billing/x?" + org, "Target"},
      {billing(org + "&" + org + "&" + checkout), "Parameter(\"organization\")"},
      {billing(org + "&" + checkout + "&canceled=0"), "Parameter(\"canceled\")"},
      {billing(org + "&" + checkout + "&canceled=1&canceled=1"), "Parameter(\"canceled\")"},
      {billing(org + "&=x&" + checkout), "Parameter(\"\")"},
      {billing(org + "&organization"), "Parameter(\"organization\")"},
      {billing("organization=" + kOrg.substr(1) + "&" + checkout), "Parameter(\"organization\")"},
      {billing("organization=" + std::string(36, 'a') + "&" + checkout), "Parameter(\"organization\")"},
      {billing("organization=%30" + kOrg.substr(1)), "Parameter(\"organization\")"},  // no decoding
      {billing("a\"b\\c\x01\n=1"), "Parameter(\"a\\\"b\\\\c\\u{1}\\n\")"},
      {billing(checkout), "Missing(\"organization\")"},
      {"ulo-drive://billing", "Missing(\"organization\")"},
      {billing(org), "Missing(\"checkout\")"},
  };
  for (const auto& [text, rendering] : cases) {
    auto read = read_link(text);
    ASSERT_TRUE(std::holds_alternative<Rejected>(read)) << text;
    EXPECT_EQ(std::get<Rejected>(read).render(), rendering) << text;
  }
  // 513 is the first length over the limit. The text lacks the prefix as well, which shows that
  // length is checked first.
  EXPECT_EQ(std::get<Rejected>(read_link(std::string(513, 'x'))).render(), "TooLong");
}

using desktop::testing::RecordingFront;

TEST(DeepLinksTest, TheQueueKeepsTheLastEightDistinctLinks) {
  // A temporary file stands in for the error stream so that the log can be read back at the end.
  std::FILE* errors = std::tmpfile();
  DeepLinks links(errors);
  RecordingFront front;
  // Three texts add one link: the second repeats the first and the third has a wrong target. The
  // window is therefore shown once and one event is sent for the whole batch.
  receive_links(links, front, {valid(0), valid(0), "ulo-drive://nope"});
  EXPECT_EQ(front.shown, 1);
  EXPECT_EQ(front.events, std::vector<std::string>{"deep-link://received null"});
  receive_links(links, front, {valid(0)});  // queued already: nothing shown, nothing sent
  EXPECT_EQ(front.shown, 1);
  std::vector<std::string> ten;
  // The queue already holds link 0, so ten more make eleven and the oldest three, 0 to 2, fall
  // out.
  for (int i = 1; i <= 10; ++i) ten.push_back(valid(i));
  // The result counts what was added, not what is left after trimming.
  EXPECT_EQ(links.accept(ten), 10u);
  auto taken = links.take();
  ASSERT_EQ(taken.size(), 8u);
  // Links 3 to 10 remain, oldest first, so the last digits run from 3 to a.
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(taken[i].checkout_id.back(), "0123456789abcdef"[i + 3]);
  EXPECT_TRUE(links.take().empty());
  EXPECT_EQ(links.accept({valid(0)}), 1u);  // taken links may come again

  // A stream that was written to must be repositioned before it is read.
  std::rewind(errors);
  char line[256] = {};
  ASSERT_NE(std::fgets(line, sizeof line, errors), nullptr);
  EXPECT_STREQ(line, "deep link ignored: Target\n");
  // There is no second line: the repeated links were dropped without being logged.
  EXPECT_EQ(std::fgets(line, sizeof line, errors), nullptr);
  std::fclose(errors);
}

TEST(DeepLinksTest, TheTakeRowAnswersTheQueueOldestFirst) {
  auto links = std::make_shared<DeepLinks>();
  ASSERT_EQ(links->accept({valid(1), valid(2)}), 2u);
  // The command is run through its table row, so the row's own handler is tested along with the
  // queue.
  const auto& row = link_rows().at(0);
  auto reply = desktop::run(row, links, nullptr);
  ASSERT_TRUE(reply.resolved());
  ASSERT_EQ(reply.value.size(), 2u);
  EXPECT_EQ(reply.value[0]["checkoutId"], kCheckout.substr(0, 35) + "1");
  // The first run emptied the queue, so the second answers an empty array, not null; the arguments
  // make no difference.
  EXPECT_EQ(desktop::run(row, links, json::Json::object()).value, json::Json::array());
}

TEST(LinkHandlerTest, OnlyASingleArgumentOfTheSchemeIsALink) {
  LinkHandler handler({"ulo-drive"});
  EXPECT_EQ(handler.link_of({"prog", valid()}), valid());
  EXPECT_EQ(handler.link_of({"prog", valid(), "--hidden"}), std::nullopt);
  EXPECT_EQ(handler.link_of({"prog"}), std::nullopt);
  EXPECT_EQ(handler.link_of({"prog", "/home/u/file.txt"}), std::nullopt);
  // This one parses well but has a foreign scheme, unlike the next one, whose unclosed bracket
  // makes the URI itself invalid.
  EXPECT_EQ(handler.link_of({"prog", "https://example.com/"}), std::nullopt);
  EXPECT_EQ(handler.link_of({"prog", "ulo-drive://[::1/"}), std::nullopt);
  EXPECT_EQ(handler.link_of({"prog", "plain words"}), std::nullopt);

  std::vector<std::string> payloads;
  handler.listen([&](const std::string& p) { payloads.push_back(p); });
  // Two arguments after the program name are no link, so no listener is called.
  handler.take_arguments({"prog", "a", "b"});
  EXPECT_TRUE(payloads.empty());
  handler.take_arguments({"prog", valid()});
  // Listeners get JSON text, an array with one link, which is the form watch_links() parses.
  EXPECT_EQ(payloads, std::vector<std::string>{json::Json::array({valid()}).dump()});
  EXPECT_EQ(handler.current(), std::vector<std::string>{valid()});
}

TEST(LinkHandlerTest, WatchingTakesTheStartLinkAndLaterAnnouncements) {
  auto links = std::make_shared<DeepLinks>();
  auto front = std::make_shared<RecordingFront>();
  LinkHandler handler({"ulo-drive"});
  ::setenv("APPIMAGE", "/opt/Ulo Drive.AppImage", 1);
  // Nobody listens yet, so this link is only remembered. watch_links() has to fetch it from
  // current().
  handler.take_arguments({"prog", valid(1)});
  ASSERT_TRUE(watch_links(handler, links, front));
  // The start link made one event; the second below arrives through the listener that
  // watch_links() added.
  EXPECT_EQ(front->events.size(), 1u);
  handler.take_arguments({"prog", valid(2)});
  EXPECT_EQ(front->events.size(), 2u);
  // Both links still wait in the queue, because the events carry no link themselves.
  EXPECT_EQ(links->take().size(), 2u);
  ::unsetenv("APPIMAGE");
}

// The image name holds spaces, quotes and a dollar sign, so each entry test also covers the
// escaping. XDG_DATA_HOME must be set before the tests run, since SetUp() builds its paths from
// it.
class EntryTest : public ::testing::Test {
 public:
  void SetUp() override {
    ::setenv("APPIMAGE", "/opt/apps/Ulo \"Drive\" $1.AppImage", 1);
    data = fs::path(std::getenv("XDG_DATA_HOME"));
    entry = data / "applications" / "Ulo \"Drive\" $1.AppImage-handler.desktop";
  }
  void TearDown() override {
    ::unsetenv("APPIMAGE");
    // Also removes the plain file that the last test leaves under this name.
    fs::remove_all(data / "applications");
  }
  fs::path data;
  fs::path entry;
};

TEST_F(EntryTest, TheEntryStartsTheImageWithTheLink) {
  ASSERT_TRUE(LinkHandler({"ulo-drive"}).register_schemes());
  // Two layers of escaping meet in the Exec line. Quoting the argument puts a backslash before `"`
  // and `$`, then the key-file format doubles each backslash, so `$1` is stored as `\\$1`. The
  // Name line needs neither for these characters.
  EXPECT_EQ(read_text(entry),
            "[Desktop Entry]\nType=Application\nName=Ulo \"Drive\" $1.AppImage\n"
            "Exec=\"/opt/apps/Ulo \\\\\"Drive\\\\\" \\\\$1.AppImage\" %u\nTerminal=false\n"
            "MimeType=x-scheme-handler/ulo-drive;\nNoDisplay=true\n");
  // What a launcher reads back: the image's path as one argument, then the link.
  GKeyFile* file = g_key_file_new();
  ASSERT_TRUE(g_key_file_load_from_file(file, entry.c_str(), G_KEY_FILE_NONE, nullptr));
  // Reading the value undoes the key-file layer, turning `\\$1` into `\$1`; the shell parser below
  // then removes the quoting.
  gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
  gint argc = 0;
  gchar** argv = nullptr;
  ASSERT_TRUE(g_shell_parse_argv(exec, &argc, &argv, nullptr));
  ASSERT_EQ(argc, 2);
  EXPECT_STREQ(argv[0], "/opt/apps/Ulo \"Drive\" $1.AppImage");
  // The shell parser knows no field codes, so the placeholder stays as it is; a launcher would put
  // the link there.
  EXPECT_STREQ(argv[1], "%u");
  g_strfreev(argv);
  g_free(exec);
  g_key_file_free(file);
  // xdg-mime made it the scheme's default in the run's own configuration.
  EXPECT_NE(read_text(fs::path(std::getenv("XDG_CONFIG_HOME")) / "mimeapps.list")
                .find("x-scheme-handler/ulo-drive=Ulo \"Drive\" $1.AppImage-handler.desktop"),
            std::string::npos);
}

TEST_F(EntryTest, AnExistingEntryGetsTheTypeAndTheExecLineOnly) {
  fs::create_directories(entry.parent_path());
  // The type list has no closing semicolon, so the update must add a separator before its own
  // type. The name and the unknown key have to stay untouched.
  write_text(entry, "[Desktop Entry]\nType=Application\nName=Mine\nExec=old %f\nMimeType=text/plain\nX-Keep=1\n");
  ASSERT_TRUE(LinkHandler({"ulo-drive"}).register_schemes());
  ASSERT_TRUE(LinkHandler({"ulo-drive"}).register_schemes());  // twice: the type is there once
  EXPECT_EQ(read_text(entry),
            "[Desktop Entry]\nType=Application\nName=Mine\n"
            "Exec=\"/opt/apps/Ulo \\\\\"Drive\\\\\" \\\\$1.AppImage\" %u\n"
            "MimeType=text/plain;x-scheme-handler/ulo-drive;\nX-Keep=1\n");
}

TEST_F(EntryTest, MissingDesktopProgramsDoNotFailButAnUnwritableEntryDoes) {
  // Kept so that PATH can be put back before the assertion, which would leave the test at once on
  // failure.
  const std::string path = std::getenv("PATH");
  ::setenv("PATH", (data / "no-programs").c_str(), 1);
  // With PATH naming a folder that does not exist, neither desktop tool is found, yet the entry
  // must still be written.
  auto registered = LinkHandler({"ulo-drive"}).register_schemes();
  ::setenv("PATH", path.c_str(), 1);
  ASSERT_TRUE(registered) << registered.error();
  EXPECT_TRUE(fs::exists(entry));

  fs::remove_all(data / "applications");
  // A plain file where the folder belongs blocks the entry whatever rights the user has, so this
  // also fails for root.
  write_text(data / "applications", "not a folder");
  EXPECT_FALSE(LinkHandler({"ulo-drive"}).register_schemes());
}

}  // namespace
}  // namespace drive::links
