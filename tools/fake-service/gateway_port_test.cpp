// The block gateway on a port of its own: the service hands out its address
// for blocks, archives and previews, answers the page's origin there, and
// the API server no longer serves the gateway's routes.
#include "service_fixture.h"

namespace drive::fake::testing {
namespace {

// Runs the fake service with its block gateway on a separate port and checks which server answers
// what. The API hands out the gateway's address and tokens, and the tests then take these to the
// gateway client for blocks, archives and previews. Files are made by a real upload over HTTP, so
// the setup already passes through both servers. The last test covers the cross-origin headers a
// browser page needs to reach the second origin.
class GatewayPortTest : public ServiceTest {
 protected:
  // This has to be set before the service starts. Zero asks for any free port, whereas an unset
  // value would make the API server the gateway again.
  GatewayPortTest() { options.gateway_port = 0; }
  NodeId write(const std::string& name, const std::string& content) {
    NodeId id;
    Exchange committed = upload(seeded.personal, id, root_of(seeded.personal), name, content);
    EXPECT_EQ(committed.status, 201) << committed.raw;
    return id;
  }
  static std::string path_of(const std::string& url, const std::string& origin) {
    // Checks that the address was handed out for the expected server before cutting the origin
    // off, leaving a path the client can request.
    EXPECT_EQ(url.rfind(origin, 0), 0u) << url;
    return url.substr(origin.size());
  }
};

TEST_F(GatewayPortTest, TransfersGoToTheGatewayAndNotToTheApi) {
  ASSERT_NE(service->gateway_address(), service->address());
  std::string bytes = "abcd";
  std::string hash = ContentHash::of(bytes).to_hex();
  Exchange plan = post(drive_path(seeded.personal) + "/blocks/missing",
                       json::Json{{"blocks", json::Json::array({{{"hash", hash}, {"size", 4}}})}});
  ASSERT_EQ(plan.status, 200) << plan.raw;
  EXPECT_EQ(plan.body["gatewayUrl"], service->gateway_address());
  std::string token = plan.body["transferToken"];

  std::string path = "/v1/blocks/" + seeded.personal.to_string() + "/" + hash;
  httplib::Headers auth{{"Authorization", "Bearer " + token}};
  // Path, token and bytes are the same ones the gateway accepts below, so the 501 is due to the
  // server asked and not to the request.
  auto on_api = client->Put(path, auth, bytes, "application/octet-stream");
  ASSERT_TRUE(on_api);
  EXPECT_EQ(on_api->status, 501);
  EXPECT_EQ(put_block(seeded.personal, hash, bytes, token).status, 204);
  EXPECT_TRUE(service->has_block(seeded.personal, ContentHash::of(bytes)));
}

TEST_F(GatewayPortTest, ArchivesAndPreviewsAreServedByTheGateway) {
  NodeId a = write("a.txt", "first");
  NodeId b = write("b.txt", "second");
  Exchange archive = post(drive_path(seeded.personal) + "/archives",
                          json::Json{{"nodeIds", {a.to_string(), b.to_string()}}, {"name", "pair"}});
  ASSERT_EQ(archive.status, 200) << archive.raw;
  std::string token = archive.body["token"];
  std::string form = path_of(archive.body["url"], service->gateway_address());
  // The download is a form post with the token in the body, the way a page's form submits it,
  // rather than a GET with a header.
  auto zip = gateway->Post(form, "token=" + token, "application/x-www-form-urlencoded");
  ASSERT_TRUE(zip);
  EXPECT_EQ(zip->status, 200);
  EXPECT_EQ(zip->get_header_value("Content-Disposition"), "attachment; filename=\"pair.zip\"");
  // Zip files begin with the letters "PK".
  EXPECT_EQ(zip->body.substr(0, 2), "PK");

  Exchange record = get(drive_path(seeded.personal) + "/nodes/" + a.to_string() + "/preview");
  ASSERT_EQ(record.status, 200) << record.raw;
  EXPECT_EQ(record.body["gatewayUrl"], service->gateway_address());
  auto bytes = gateway->Get(path_of(record.body["previewUrl"], service->gateway_address()));
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->body, "first");
}

TEST_F(GatewayPortTest, GatewayAnswersOnlyThePageOrigins) {
  const std::string page = "http://127.0.0.1:17800";
  auto preflight = gateway->Options("/v1/blocks/x/y", {{"Origin", page}, {"Access-Control-Request-Method", "PUT"}});
  ASSERT_TRUE(preflight);
  EXPECT_EQ(preflight->status, 204);
  // Block transfers carry a bearer token, and a browser sends that header across origins only if
  // the preflight answer allows it.
  EXPECT_NE(preflight->get_header_value("Access-Control-Allow-Headers").find("Authorization"), std::string::npos);

  // This request has no token, yet its answer must still name the page's origin, or the page could
  // not read the error.
  auto refused = gateway->Get("/v1/blocks/x/y", {{"Origin", page}});
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->get_header_value("Access-Control-Allow-Origin"), page);
  auto foreign = gateway->Get("/v1/blocks/x/y", {{"Origin", "http://evil.test"}});
  ASSERT_TRUE(foreign);
  EXPECT_EQ(foreign->get_header_value("Access-Control-Allow-Origin"), "");
}

}  // namespace
}  // namespace drive::fake::testing
