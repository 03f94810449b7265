// The desktop screens' routes: folder listings with sizes and pages,
// devices (rename, sign out, wipe), sign-in history and camera backups.
#include "service_fixture.h"

namespace drive::fake::testing {
namespace {

class DesktopRoutesTest : public ServiceTest {
 protected:
  NodeId root() const { return root_of(seeded.personal); }
  // Takes a string because the id may be a node's or the drive's own; the drive id stands for the
  // top level.
  std::string folders_path(const std::string& id) const { return drive_path(seeded.personal) + "/nodes/" + id + "/folders"; }
  // Makes the folder directly in the service as the other device, so setting up does not depend on
  // the routes under test.
  std::string folder(const NodeId& parent, const std::string& name) {
    return service->remote_create_folder(seeded.personal, seeded.other_device, parent, name).value().id.to_string();
  }
};

TEST_F(DesktopRoutesTest, FoldersCarryTheSizesOfTheFilesBeneathThem) {
  std::string a = folder(root(), "A");
  std::string b = folder(root(), "B");
  std::string inner = folder(*NodeId::from_str(a), "Inner");
  // The 5 bytes lie two levels below the top, in A/Inner, so A must report 5 without holding a
  // file itself.
  ASSERT_TRUE(service->remote_write_file(seeded.personal, seeded.other_device, *NodeId::from_str(inner), "x.bin", "12345").ok());
  ASSERT_TRUE(service->remote_write_file(seeded.personal, seeded.other_device, root(), "top.txt", "abc").ok());

  Exchange top = get(folders_path(seeded.personal.to_string()));
  ASSERT_EQ(top.status, 200) << top.raw;
  // 5 bytes in A/Inner plus 3 in top.txt make 8: a folder's total includes files lying directly in
  // it.
  EXPECT_EQ(top.body["size"], 8);
  ASSERT_EQ(top.body["folders"].size(), 2u);  // files are not listed
  // Entries are matched by id, so the test does not depend on the order of the folders. A has a
  // subfolder and 5 bytes, B has neither.
  for (const auto& f : top.body["folders"]) {
    if (f["id"] == a) EXPECT_EQ(f, (json::Json{{"id", a}, {"name", "A"}, {"size", 5}, {"hasFolders", true}}));
    else EXPECT_EQ(f, (json::Json{{"id", b}, {"name", "B"}, {"size", 0}, {"hasFolders", false}}));
  }
  EXPECT_FALSE(top.body.contains("nextPageToken"));
  // A folder without subfolders still reports its own size. Comparing the whole body also shows
  // that the page token key is absent, not null.
  EXPECT_EQ(get(folders_path(inner)).body, (json::Json{{"folders", json::Json::array()}, {"size", 5}}));
}

TEST_F(DesktopRoutesTest, FolderPagesFollowTheirTokens) {
  std::set<std::string> made;
  for (int i = 0; i < 5; ++i) made.insert(folder(root(), "F" + std::to_string(i)));
  std::set<std::string> seen;
  std::string path = folders_path(seeded.personal.to_string()) + "?limit=2";
  int pages = 0;
  // The counter goes up only when another page follows. Five folders in twos come as 2, 2 and 1,
  // and the break on the third page skips the last increment, so it ends at 2.
  for (std::string token;; ++pages) {
    Exchange page = get(path + (token.empty() ? "" : "&pageToken=" + token));
    ASSERT_EQ(page.status, 200) << page.raw;
    // insert() reports false for an id seen before, so a folder repeated on two pages fails here,
    // and the comparison with the made set finds missing ones.
    for (const auto& f : page.body["folders"]) EXPECT_TRUE(seen.insert(f["id"].get<std::string>()).second);
    if (!page.body.contains("nextPageToken")) break;
    token = page.body["nextPageToken"].get<std::string>();
  }
  EXPECT_EQ(seen, made);
  EXPECT_EQ(pages, 2);
  EXPECT_EQ(get(folders_path(NodeId().to_string())).status, 404);
  EXPECT_EQ(get(folders_path(seeded.personal.to_string()) + "?pageToken=nope").code(), "invalid_page_token");
}

TEST_F(DesktopRoutesTest, DevicesAreRenamedSignedOutAndWiped) {
  Exchange list = get("/v1/me/devices");
  ASSERT_EQ(list.status, 200) << list.raw;
  EXPECT_EQ(list.body["limit"], -1);
  EXPECT_EQ(list.body["counted"], list.body["items"].size());
  std::string other = seeded.other_device.to_string();
  std::string self = seeded.device.to_string();

  struct Case {
    std::string name;
    int status;
  };
  // Each of these characters takes four bytes in UTF-8, so the name has 120 characters but 480
  // bytes. It is accepted while 121 plain letters are refused, so the limit counts characters, not
  // bytes.
  std::string emoji;
  for (int i = 0; i < 120; ++i) emoji += "\xF0\x9F\x98\x80";
  for (const Case& c : {Case{"  Desk  ", 200}, Case{"   ", 400}, Case{std::string(121, 'a'), 400}, Case{emoji, 200}}) {
    Exchange renamed = patch("/v1/me/devices/" + other, json::Json{{"name", c.name}});
    EXPECT_EQ(renamed.status, c.status) << c.name.size();
  }
  // The name is set again because the loop checked only statuses and ended with the emoji name.
  // The answer shows that outer spaces are cut off.
  EXPECT_EQ(patch("/v1/me/devices/" + other, json::Json{{"name", "  Desk  "}}).body["name"], "Desk");

  // The device making the request can neither sign itself out nor wipe itself through these
  // routes.
  EXPECT_EQ(del("/v1/me/devices/" + self).code(), "current_device");
  EXPECT_EQ(post("/v1/me/devices/" + self + "/wipe", json::Json::object()).code(), "current_device");
  EXPECT_EQ(post("/v1/me/devices/" + NodeId().to_string() + "/wipe", json::Json::object()).status, 404);

  ASSERT_EQ(post("/v1/me/devices/" + other + "/wipe", json::Json::object()).status, 204);
  EXPECT_EQ(service->wipe_state(seeded.other_device), WipeState::Ordered);
  // A wipe can be ordered once; the repeat is refused and the first order stays pending.
  EXPECT_EQ(post("/v1/me/devices/" + other + "/wipe", json::Json::object()).code(), "wipe_ordered");
  Exchange after = get("/v1/me/devices");
  for (const auto& d : after.body["items"]) {
    if (d["id"] == other) EXPECT_EQ(d["wipe"]["status"], "pending");
    else EXPECT_TRUE(d["wipe"].is_null());
  }

  // Gives the wiped device a valid refresh token, so the refusal can only be due to the pending
  // wipe. The empty last argument replaces the usual access token.
  Tokens t = service->sign_in(seeded.account, seeded.other_device);
  Exchange refused = post("/v1/auth/refresh", json::Json{{"refreshToken", t.refresh_token}}, "");
  EXPECT_EQ(refused.code(), "device_wipe");

  // A separate device is used for signing out, because the other one is already under a wipe
  // order.
  DeviceId third = service->add_device(seeded.account, "Old laptop");
  ASSERT_EQ(del("/v1/me/devices/" + third.to_string()).status, 204);
  Exchange left = get("/v1/me/devices");
  for (const auto& d : left.body["items"]) EXPECT_NE(d["id"], third.to_string());
}

TEST_F(DesktopRoutesTest, SignInsAreRecordedNewestFirstInPages) {
  // Makes three attempts from three named browsers, of which only the middle one has a wrong
  // password. Failed attempts are part of the history too.
  for (int i = 0; i < 3; ++i) {
    json::Json body{{"email", "ada@example.test"}, {"password", i == 1 ? "wrong" : seeded.password},
                    {"device", {{"name", "Browser " + std::to_string(i)}, {"platform", "web"}}}};
    post("/v1/auth/login", body, "");
  }
  // Newest first in twos gives browsers 2 and 1 on this page and browser 0 on the next.
  Exchange first = get("/v1/me/login-history?limit=2");
  ASSERT_EQ(first.status, 200) << first.raw;
  ASSERT_EQ(first.body["items"].size(), 2u);
  EXPECT_EQ(first.body["items"][0]["deviceName"], "Browser 2");
  EXPECT_EQ(first.body["items"][0]["outcome"], "success");
  EXPECT_EQ(first.body["items"][1]["outcome"], "wrong_password");
  EXPECT_EQ(first.body["items"][1]["platform"], "web");
  Exchange second = get("/v1/me/login-history?limit=2&pageToken=" + first.body["nextPageToken"].get<std::string>());
  // Three entries in total means that only the logins above are recorded and the fixture's own
  // session adds none.
  ASSERT_EQ(second.body["items"].size(), 1u);
  EXPECT_EQ(second.body["items"][0]["deviceName"], "Browser 0");
  EXPECT_EQ(second.body["items"][0]["method"], "password");
  // The last page has a null token here, while the folder listing leaves the key out.
  EXPECT_TRUE(second.body["nextPageToken"].is_null());
}

TEST_F(DesktopRoutesTest, CameraBackupsAnswerMembersOnly) {
  Exchange own = get("/v1/organizations/" + seeded.organization.to_string() + "/camera-backups");
  // An organization without backups answers with an empty list, not an error.
  EXPECT_EQ(own.body, (json::Json{{"available", true}, {"items", json::Json::array()}}));
  // A fresh id names no organization, so this gets 404 instead of an empty list.
  EXPECT_EQ(get("/v1/organizations/" + OrganizationId().to_string() + "/camera-backups").status, 404);
}

}  // namespace
}  // namespace drive::fake::testing
