/*
 * Orders faults from the fake service and compares what the client sees with what the service
 * keeps. inject() queues a fault for one endpoint; requests to that endpoint use up the queue in
 * order, and after it the normal handler answers again. A scripted answer takes the handler's
 * place and changes nothing, while a dropped reply or a late failure comes after the change is
 * made. The last test checks the counters for requests, block bytes and connections.
 */
#include <chrono>

#include "service_fixture.h"

namespace drive::fake::testing {
namespace {

using namespace std::chrono_literals;

class FaultsTest : public ServiceTest {
 protected:
  NodeId root() const { return root_of(seeded.personal); }
  // The caller picks the id, so calling this twice with one id acts as a client's retry.
  Exchange create(const NodeId& id, const std::string& name) {
    return post(drive_path(seeded.personal) + "/folders",
                json::Json{{"id", id.to_string()}, {"parentId", root().to_string()}, {"name", name}});
  }
};

TEST_F(FaultsTest, ScriptedAnswerReplacesTheHandlerOnce) {
  ApiNode current;
  current.id = NodeId();
  current.kind = NodeKind::Folder;
  current.name = "there";
  current.version = 4;
  service->inject(Endpoint::CreateFolder, Fault::reply(Answer{409, "name_taken", "scripted", current}));
  // The second fault waits behind the first: the first create gets 409, the second 503, and the
  // third reaches the handler.
  service->inject(Endpoint::CreateFolder, Fault::reply(Answer{503, "", "", std::nullopt}));
  NodeId id;
  Exchange scripted = create(id, "Docs");
  EXPECT_EQ(scripted.status, 409);
  EXPECT_EQ(scripted.code(), "name_taken");
  EXPECT_EQ(scripted.body["current"]["version"], 4);
  Exchange bare = create(id, "Docs");
  EXPECT_EQ(bare.status, 503);
  EXPECT_EQ(bare.body, json::Json::object());  // no code: the client falls back on the status
  // Neither scripted request reached the handler, so the id is still free and the next create
  // answers 201.
  EXPECT_FALSE(service->node(seeded.personal, id).has_value());
  EXPECT_EQ(create(id, "Docs").status, 201);
}

TEST_F(FaultsTest, DroppedReplyKeepsTheChange) {
  service->inject(Endpoint::CreateFolder, Fault::drop_reply());
  NodeId id;
  Exchange dropped = create(id, "Docs");
  EXPECT_EQ(dropped.status, 0);  // the exchange failed
  ASSERT_TRUE(service->node(seeded.personal, id).has_value());
  EXPECT_EQ(create(id, "Docs").status, 200);  // the retry finds the folder made
  // The retry added no second change, so the cursor stays at 1.
  EXPECT_EQ(service->cursor(seeded.personal), 1);

  // Here the client does get an answer, a 500, but the folder is made all the same: an error
  // status does not prove that nothing happened.
  service->inject(Endpoint::CreateFolder, Fault::fail_after_apply());
  NodeId other;
  Exchange failed = create(other, "Notes");
  EXPECT_EQ(failed.status, 500);
  EXPECT_EQ(failed.code(), "internal_server_error");
  EXPECT_TRUE(service->node(seeded.personal, other).has_value());
}

TEST_F(FaultsTest, DelayedAnswerStillHandles) {
  service->inject(Endpoint::Me, Fault::delayed(20ms));
  EXPECT_EQ(get("/v1/me").status, 200);
  // Three delays are queued and removed before any is used.
  service->inject(Endpoint::Me, Fault::delayed(20ms), 3);
  service->clear_faults();
  EXPECT_EQ(get("/v1/me").status, 200);
}

TEST_F(FaultsTest, CountersCountConnectionsRequestsAndBlockBytes) {
  Counters before = service->counters();
  get("/v1/me");
  get("/v1/me/devices");
  // Eight bytes in 4-byte blocks make two puts and 8 bytes received. Only the first block is
  // fetched below, so 4 bytes are sent.
  Exchange c = upload(seeded.personal, NodeId(), root(), "a.txt", "abcdefgh");
  Exchange m = get(drive_path(seeded.personal) + "/revisions/" + c.body["revision"]["id"].get<std::string>() + "/manifest");
  get_block(seeded.personal, m.body["blocks"][0]["hash"], m.body["transferToken"]);

  Counters after = service->counters();
  EXPECT_EQ(after.requests_to(Endpoint::Me) - before.requests_to(Endpoint::Me), 1u);
  EXPECT_EQ(after.requests_to(Endpoint::PutBlock), 2u);
  EXPECT_EQ(after.requests_to(Endpoint::Commit), 1u);
  EXPECT_EQ(after.block_bytes_received, 8u);
  EXPECT_EQ(after.block_bytes_sent, 4u);
  // One keep-alive client: every request above shared one connection.
  EXPECT_EQ(after.connections, 1u);
  // A separate client opens its own connection, which raises the count to 2.
  httplib::Client second("127.0.0.1", service->port());
  (void)second.Get("/v1/me");
  EXPECT_EQ(service->counters().connections, 2u);
}

}  // namespace
}  // namespace drive::fake::testing
