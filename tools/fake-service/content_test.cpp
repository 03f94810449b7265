/*
 * Takes content through the fake service over HTTP: planning, block upload, commit, manifest and
 * block download, checking status codes, error codes and the state left behind. A plan answers
 * which declared blocks the drive lacks and gives a transfer token and an upload session id.
 * Blocks are then put under their hash with that token, and the commit names blocks and session,
 * so the order is plan, put, commit. Downloads start from a revision's manifest, which carries its
 * own token. Some tests reach into the service directly to lose or corrupt blocks.
 */
#include "service_fixture.h"

namespace drive::fake::testing {
namespace {

class ContentTest : public ServiceTest {
 protected:
  NodeId root() const { return root_of(seeded.personal); }
  // Sends the list as given and leaves the status to the caller, so a test can also declare
  // malformed hashes or oversized blocks.
  Exchange plan(const json::Json& blocks) {
    return post(drive_path(seeded.personal) + "/blocks/missing", json::Json{{"blocks", blocks}});
  }
  // Hash and size come from the same bytes, so an entry made here agrees with itself: "abcd" gives
  // its hash and size 4. Tests of bad declarations build the JSON by hand.
  static json::Json declare(const std::string& bytes) {
    return json::Json{{"hash", ContentHash::of(bytes).to_hex()}, {"size", bytes.size()}};
  }
};

TEST_F(ContentTest, GatewayStoresOnlyBytesThatHashToTheirName) {
  Exchange p = plan(json::Json::array({declare("abcd")}));
  // Stops here on failure, because the token read next exists only in a successful plan.
  ASSERT_EQ(p.status, 200) << p.raw;
  std::string token = p.body["transferToken"];
  std::string hash = ContentHash::of("abcd").to_hex();
  EXPECT_EQ(p.body["gatewayUrl"], service->address());

  // "abce" is as long as "abcd", so a length check could not tell them apart; only hashing the
  // received bytes can.
  Exchange wrong = put_block(seeded.personal, hash, "abce", token);
  EXPECT_EQ(wrong.status, 400);
  EXPECT_EQ(wrong.code(), "hash_mismatch");
  // The refusal must also store nothing, or a later plan would take the block as present.
  EXPECT_FALSE(service->has_block(seeded.personal, ContentHash::of("abcd")));
  EXPECT_EQ(put_block(seeded.personal, hash, "abcd", "tu_forged").status, 401);
  EXPECT_EQ(put_block(seeded.team, hash, "abcd", token).status, 401);  // token of another drive
  // The token is good here, so the 400 comes from the malformed name alone.
  EXPECT_EQ(put_block(seeded.personal, "not-a-hash", "abcd", token).status, 400);

  // The same token still works after the failed attempts above: a refused put does not use it up.
  EXPECT_EQ(put_block(seeded.personal, hash, "abcd", token).status, 204);
  EXPECT_TRUE(service->has_block(seeded.personal, ContentHash::of("abcd")));
  EXPECT_EQ(plan(json::Json::array({declare("abcd")})).body["missing"].size(), 0u);
}

TEST_F(ContentTest, PlanListsEachMissingBlockOnce) {
  // Three declarations hold two distinct blocks, so the answer has two hashes, in the order they
  // were first declared.
  Exchange p = plan(json::Json::array({declare("a"), declare("b"), declare("a")}));
  ASSERT_EQ(p.status, 200);
  EXPECT_EQ(p.body["missing"], json::Json::array({ContentHash::of("a").to_hex(), ContentHash::of("b").to_hex()}));
  EXPECT_EQ(plan(json::Json::array({json::Json{{"hash", "zz"}, {"size", 1}}})).status, 400);
  // 4 << 20 is 4194304 bytes, so this declares one byte more than 4 MiB. The hash is well formed,
  // which leaves the size as the reason for refusal.
  Exchange too_big = plan(json::Json::array({json::Json{{"hash", ContentHash::of("a").to_hex()}, {"size", (4 << 20) + 1}}}));
  EXPECT_EQ(too_big.code(), "block_too_large");
  // With no blocks to object to, the 404 can only come from targetId, a fresh id that names no
  // node.
  Exchange target = post(drive_path(seeded.personal) + "/blocks/missing",
                       json::Json{{"blocks", json::Json::array()}, {"targetId", NodeId().to_string()}});
  EXPECT_EQ(target.status, 404);
}

TEST_F(ContentTest, CommitManifestAndDownloadRoundTrip) {
  NodeId id;
  std::string content = "hello, world";  // three 4-byte blocks
  Exchange committed = upload(seeded.personal, id, root(), "a.txt", content);
  ASSERT_EQ(committed.status, 201) << committed.raw;
  EXPECT_EQ(committed.body["version"], 1);
  EXPECT_EQ(committed.body["revision"]["size"], content.size());
  EXPECT_EQ(committed.body["revision"]["contentHash"], ContentHash::of(content).to_hex());
  std::string revision = committed.body["revision"]["id"];

  Exchange m = get(drive_path(seeded.personal) + "/revisions/" + revision + "/manifest?nodeId=" + id.to_string());
  ASSERT_EQ(m.status, 200) << m.raw;
  EXPECT_EQ(m.body["size"], content.size());
  std::string joined;
  // Joining the blocks in manifest order is what rebuilds the file. They are fetched with the
  // manifest's token, not the one used for the upload.
  for (const auto& b : m.body["blocks"]) {
    Exchange block = get_block(seeded.personal, b["hash"], m.body["transferToken"]);
    ASSERT_EQ(block.status, 200);
    EXPECT_EQ(block.raw.size(), b["size"].get<std::size_t>());
    joined += block.raw;
  }
  EXPECT_EQ(joined, content);
  // A download token cannot upload.
  EXPECT_EQ(put_block(seeded.personal, ContentHash::of("x").to_hex(), "x", m.body["transferToken"]).status, 403);
  // The revision exists but belongs to another node than the one in the query, which is answered
  // like a missing revision. The next call leaves nodeId out and asks for an unknown revision.
  EXPECT_EQ(get(drive_path(seeded.personal) + "/revisions/" + revision + "/manifest?nodeId=" + NodeId().to_string()).status, 404);
  EXPECT_EQ(get(drive_path(seeded.personal) + "/revisions/" + RevisionId().to_string() + "/manifest").status, 404);
}

TEST_F(ContentTest, RepeatedCommitOfOneRevisionIdChangesNothing) {
  NodeId id;
  RevisionId revision;
  // Both the node id and the revision id are fixed by the caller, so the second upload repeats the
  // first commit exactly, as a client would after losing the answer.
  Exchange first = upload(seeded.personal, id, root(), "a.txt", "one", std::nullopt, revision);
  ASSERT_EQ(first.status, 201);
  Exchange again = upload(seeded.personal, id, root(), "a.txt", "one", std::nullopt, revision);
  // 200 instead of 201 tells a repeat from a creation, while the body stays the same.
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.body, first.body);
  // One change was recorded in the drive; a second one would have moved the cursor to 2.
  EXPECT_EQ(service->cursor(seeded.personal), 1);
  // A repeat is accepted only for the same commit. Using the revision id for another node and name
  // is an error, even with equal content.
  Exchange other = upload(seeded.personal, NodeId(), root(), "b.txt", "one", std::nullopt, revision);
  EXPECT_EQ(other.code(), "revision_id_taken");
}

TEST_F(ContentTest, NewRevisionNeedsTheCurrentBase) {
  NodeId id;
  Exchange first = upload(seeded.personal, id, root(), "a.txt", "one");
  // Keeps the first revision's id: it is the right base for the next upload and a stale one after
  // that.
  RevisionId base = RevisionId::from_str(first.body["revision"]["id"].get<std::string>()).value();
  Exchange second = upload(seeded.personal, id, root(), "a.txt", "two", base);
  ASSERT_EQ(second.status, 200) << second.raw;
  EXPECT_EQ(second.body["version"], 2);

  // The current revision is now "two", so the first one no longer fits as base. The refusal
  // carries the current node, version 2, which tells the client what it has to catch up with.
  Exchange stale = upload(seeded.personal, id, root(), "a.txt", "three", base);
  EXPECT_EQ(stale.status, 409);
  EXPECT_EQ(stale.code(), "stale_base");
  EXPECT_EQ(stale.body["current"]["version"], 2);
  // Leaving out the base means a new file, so it is stale as well when the node already exists.
  EXPECT_EQ(upload(seeded.personal, id, root(), "a.txt", "three").code(), "stale_base");
  EXPECT_EQ(upload(seeded.personal, NodeId(), root(), "a.txt", "x").code(), "name_taken");
  // A base needs an existing node: a fresh node id together with a base is 404, although the name
  // is free.
  EXPECT_EQ(upload(seeded.personal, NodeId(), root(), "b.txt", "x", base).status, 404);
  // The second NodeId() is the parent, a folder that does not exist.
  EXPECT_EQ(upload(seeded.personal, NodeId(), NodeId(), "b.txt", "x").code(), "parent_not_found");
}

TEST_F(ContentTest, CommitChecksTheBlocksItNames) {
  // The next put loses its block, so the commit names a block the drive does not have and the
  // client is told to upload again.
  service->lose_next_block_puts(1);
  Exchange lost = upload(seeded.personal, NodeId(), root(), "a.txt", "abcd");
  EXPECT_EQ(lost.status, 409);
  EXPECT_EQ(lost.code(), "retry_upload");
  // Reusing the name "a.txt" with another node id works, which shows that the failed commit left
  // no node behind.
  Exchange retried = upload(seeded.personal, NodeId(), root(), "a.txt", "abcd");
  EXPECT_EQ(retried.status, 201) << retried.raw;

  // This loses a block that a committed file already uses; the plan must then ask for it again.
  service->lose_block(seeded.personal, ContentHash::of("abcd"));
  EXPECT_EQ(plan(json::Json::array({declare("abcd")})).body["missing"].size(), 1u);
  // The last argument cuts the content into 2-byte blocks, "ab" and "cd", so the lost "abcd" block
  // is not needed. It also leaves "ab" stored for the hand-made commit below.
  EXPECT_EQ(upload(seeded.personal, NodeId(), root(), "b.txt", "abcd", std::nullopt, RevisionId(), 2).status, 201);

  // Blocks that are there but do not make the declared file.
  Exchange p = plan(json::Json::array());
  // Built by hand to contradict itself: it declares 4 bytes and the hash of "abcd" but names only
  // the stored 2-byte block "ab". The empty plan supplies a valid session.
  json::Json commit{{"revisionId", RevisionId().to_string()}, {"uploadSessionId", p.body["uploadSessionId"]},
                    {"nodeId", NodeId().to_string()},         {"parentId", root().to_string()},
                    {"name", "c.txt"},                       {"baseRevisionId", nullptr},
                    {"size", 4},                             {"contentHash", ContentHash::of("abcd").to_hex()},
                    {"mimeType", "text/plain"},              {"blocks", json::Json::array({ContentHash::of("ab").to_hex()})}};
  EXPECT_EQ(post(drive_path(seeded.personal) + "/revisions", commit).code(), "size_mismatch");
  // With the size now true, the check gets past it and finds that the hash of "ab" is not the
  // declared one.
  commit["size"] = 2;
  EXPECT_EQ(post(drive_path(seeded.personal) + "/revisions", commit).code(), "content_hash_mismatch");
  // The content hash is still wrong, yet the answer is retry_upload: an unknown session is noticed
  // before the content is compared.
  commit["uploadSessionId"] = RevisionId().to_string();
  EXPECT_EQ(post(drive_path(seeded.personal) + "/revisions", commit).code(), "retry_upload");
}

TEST_F(ContentTest, CorruptedDownloadIsOneByteOff) {
  Exchange c = upload(seeded.personal, NodeId(), root(), "a.txt", "abcd");
  Exchange m = get(drive_path(seeded.personal) + "/revisions/" + c.body["revision"]["id"].get<std::string>() + "/manifest");
  // Four bytes fit in one block, so the first block is the whole file.
  std::string hash = m.body["blocks"][0]["hash"];
  service->corrupt_next_block_gets(1);
  Exchange bad = get_block(seeded.personal, hash, m.body["transferToken"]);
  // The corrupted answer still looks like a success; a client can notice it only by hashing the
  // bytes.
  EXPECT_EQ(bad.status, 200);
  EXPECT_NE(ContentHash::of(bad.raw).to_hex(), hash);
  // One corrupted answer was ordered and is used up. The stored block was never changed, so the
  // same request now gives the right bytes.
  EXPECT_EQ(get_block(seeded.personal, hash, m.body["transferToken"]).raw, "abcd");
}

TEST_F(ContentTest, ConflictedCopiesStayListedWhileBothLive) {
  NodeId original;
  upload(seeded.personal, original, root(), "a.txt", "mine");
  NodeId copy;
  // Plan, put and commit are done step by step here because the commit has to carry conflictOf,
  // which links the copy to the original node.
  Exchange p = plan(json::Json::array({declare("theirs")}));
  put_block(seeded.personal, ContentHash::of("theirs").to_hex(), "theirs", p.body["transferToken"]);
  json::Json commit{{"revisionId", RevisionId().to_string()}, {"uploadSessionId", p.body["uploadSessionId"]},
                    {"nodeId", copy.to_string()},            {"parentId", root().to_string()},
                    {"name", "a (conflicted copy).txt"},      {"baseRevisionId", nullptr},
                    {"size", 6},                              {"contentHash", ContentHash::of("theirs").to_hex()},
                    {"mimeType", "text/plain"},               {"blocks", json::Json::array({ContentHash::of("theirs").to_hex()})},
                    {"conflictOf", {{"nodeId", original.to_string()}, {"reason", "edit"}}}};
  ASSERT_EQ(post(drive_path(seeded.personal) + "/revisions", commit).status, 201);

  Exchange listed = get(drive_path(seeded.personal) + "/conflicts");
  ASSERT_EQ(listed.body["items"].size(), 1u);
  EXPECT_EQ(listed.body["items"][0]["originalId"], original.to_string());
  EXPECT_EQ(listed.body["items"][0]["copy"]["id"], copy.to_string());
  // Trashing only the copy is enough to end the conflict, though the original is still there.
  ASSERT_TRUE(service->remote_trash(seeded.personal, seeded.other_device, copy).ok());
  EXPECT_EQ(get(drive_path(seeded.personal) + "/conflicts").body["items"].size(), 0u);
}

}  // namespace
}  // namespace drive::fake::testing
