/*
 * Starts a fake service inside the test process, seeds an account and sends it real HTTP requests,
 * turning each response into an Exchange that tests can check. SetUp must succeed first, as the
 * helpers use the clients and the seeded tokens it stores. API calls go through `client` and block
 * transfers through `gateway`, which is the same client unless the service reports a separate
 * gateway address. upload() joins both paths: it plans over the API, sends blocks to the gateway
 * and commits over the API.
 */
#include "service_fixture.h"

namespace drive::fake::testing {

namespace {

// A failed exchange keeps status 0. Parsing is told not to throw, so a body that is not JSON, such
// as block bytes, leaves `body` as a discarded value and the text stays in `raw`.
Exchange answer_of(const httplib::Result& res) {
  Exchange a;
  if (!res) return a;
  a.status = res->status;
  a.raw = res->body;
  if (!res->body.empty()) a.body = json::Json::parse(res->body, nullptr, false);
  return a;
}

httplib::Headers auth(const std::string& token) { return {{"Authorization", "Bearer " + token}}; }

}  // namespace

// `options` is read here, so a derived fixture must change it before calling this. A failed start
// is a fatal failure, and the test body is then skipped.
void ServiceTest::SetUp() {
  auto started = FakeService::start(options);
  ASSERT_TRUE(started.ok()) << started.error();
  service = std::move(*started);
  seeded = service->seed();
  client = std::make_unique<httplib::Client>("127.0.0.1", service->port());
  client->set_read_timeout(30, 0);
  client->set_keep_alive(true);
  client->set_tcp_nodelay(true);
  gateway = client.get();
  if (service->gateway_address() != service->address()) {
    own_gateway = std::make_unique<httplib::Client>(service->gateway_address());
    own_gateway->set_read_timeout(30, 0);
    own_gateway->set_keep_alive(true);
    gateway = own_gateway.get();
  }
}

Exchange ServiceTest::get(const std::string& path, std::optional<std::string> token) {
  return answer_of(client->Get(path.c_str(), auth(token.value_or(seeded.tokens.access_token))));
}

Exchange ServiceTest::post(const std::string& path, const json::Json& body, std::optional<std::string> token) {
  // Only here does an empty token mean no Authorization header at all. The other helpers would
  // send "Bearer " with nothing after it.
  httplib::Headers h = token && token->empty() ? httplib::Headers{} : auth(token.value_or(seeded.tokens.access_token));
  return answer_of(client->Post(path.c_str(), h, body.dump(), "application/json"));
}

Exchange ServiceTest::patch(const std::string& path, const json::Json& body, std::optional<std::string> token) {
  return answer_of(client->Patch(path.c_str(), auth(token.value_or(seeded.tokens.access_token)), body.dump(), "application/json"));
}

Exchange ServiceTest::put(const std::string& path, const json::Json& body, std::optional<std::string> token) {
  return answer_of(client->Put(path.c_str(), auth(token.value_or(seeded.tokens.access_token)), body.dump(), "application/json"));
}

Exchange ServiceTest::del(const std::string& path, std::optional<std::string> token) {
  return answer_of(client->Delete(path.c_str(), auth(token.value_or(seeded.tokens.access_token))));
}

Exchange ServiceTest::put_block(const NamespaceId& ns, const std::string& hash, const std::string& bytes,
                              const std::string& token) {
  std::string path = "/v1/blocks/" + ns.to_string() + "/" + hash;
  return answer_of(gateway->Put(path.c_str(), auth(token), bytes, "application/octet-stream"));
}

Exchange ServiceTest::get_block(const NamespaceId& ns, const std::string& hash, const std::string& token) {
  std::string path = "/v1/blocks/" + ns.to_string() + "/" + hash;
  return answer_of(gateway->Get(path.c_str(), auth(token)));
}

// The caller picks the new folder's id. A refusal is recorded as a failure, yet the body is still
// returned, so reading "id" from it may then fail as well.
json::Json ServiceTest::new_folder(const NamespaceId& ns, const NodeId& parent, const std::string& name) {
  json::Json body{{"id", NodeId().to_string()}, {"parentId", parent.to_string()}, {"name", name}};
  Exchange a = post(drive_path(ns) + "/folders", body);
  EXPECT_EQ(a.status, 201) << a.raw;
  return a.body;
}

// `block_size` must be above 0 or the cutting loop never ends. "first notes" has 11 bytes, so the
// default of 4 cuts it into "firs", "t no" and "tes".
Exchange ServiceTest::upload(const NamespaceId& ns, const NodeId& id, const NodeId& parent, const std::string& name,
                           const std::string& content, std::optional<RevisionId> base, RevisionId revision,
                           std::size_t block_size) {
  json::Json blocks = json::Json::array();
  json::Json hashes = json::Json::array();
  std::map<std::string, std::string> bytes;
  for (std::size_t at = 0; at < content.size(); at += block_size) {
    std::string piece = content.substr(at, block_size);
    std::string hash = ContentHash::of(piece).to_hex();
    blocks.push_back(json::Json{{"hash", hash}, {"size", piece.size()}});
    hashes.push_back(hash);
    // Equal pieces share one entry here, while `blocks` and `hashes` keep each occurrence in file
    // order, as the commit needs them to describe the whole content.
    bytes[hash] = piece;
  }
  Exchange plan = post(drive_path(ns) + "/blocks/missing", json::Json{{"blocks", blocks}});
  EXPECT_EQ(plan.status, 200) << plan.raw;
  // Without a plan there is no session or transfer token to go on with, so the caller gets the
  // plan's answer in place of a commit's.
  if (plan.status != 200) return plan;
  for (const auto& h : plan.body["missing"]) {
    Exchange put = put_block(ns, h.get<std::string>(), bytes[h.get<std::string>()], plan.body["transferToken"]);
    EXPECT_EQ(put.status, 204) << put.raw;
  }
  json::Json commit{{"revisionId", revision.to_string()},
                    {"uploadSessionId", plan.body["uploadSessionId"]},
                    {"nodeId", id.to_string()},
                    {"parentId", parent.to_string()},
                    {"name", name},
                    {"baseRevisionId", base ? json::Json(base->to_string()) : json::Json(nullptr)},
                    {"size", content.size()},
                    {"contentHash", ContentHash::of(content).to_hex()},
                    {"mimeType", "text/plain"},
                    {"blocks", hashes}};
  return post(drive_path(ns) + "/revisions", commit);
}

}  // namespace drive::fake::testing
