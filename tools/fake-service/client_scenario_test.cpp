// The engine's own client, over its real HTTP transport, against the
// service: the road of one file from folder to trash, and the refusals the
// executor and the runner decide on.
#include <memory>

#include <gtest/gtest.h>

#include "drive/core/http_error.h"
#include "drive/http/http_transport.h"
#include "drive/remote/api_remote.h"
#include "drive/remote/session.h"
#include "drive/testing/static_credentials.h"
#include "fake_service/service.h"

namespace drive::fake {
namespace {

// Gives each test its own running service, one seeded account and a client signed in as that
// account's device. Tests act through `remote` and use `service` to cause faults or to play
// another device.
class ClientScenario : public ::testing::Test {
 protected:
  // The order matters: the seed needs a running service, the credentials need the seeded access
  // token, and the client needs both the address and the credentials.
  void SetUp() override {
    auto started = FakeService::start();
    ASSERT_TRUE(started.ok()) << started.error();
    service = std::move(*started);
    seeded = service->seed();
    ns = seeded.personal;
    credentials = std::make_shared<drive::testing::StaticCredentials>(seeded.tokens.access_token);
    remote = std::make_unique<ApiRemote>(connect(credentials));
  }

  // Takes the credentials as an argument so that a test can build a second client with a token of
  // its own against the same service.
  ApiRemote connect(std::shared_ptr<Credentials> creds) {
    auto transport = HttpTransport::make();
    EXPECT_TRUE(transport.ok());
    return ApiRemote::with_transport(service->address() + "/", std::make_shared<HttpTransport>(std::move(*transport)),
                                     std::move(creds));
  }

  // Uploads `content` as 4-byte blocks through a plan; the committed node.
  Result<RemoteNode> upload(const NodeId& id, const NodeId& parent, const std::string& name, const std::string& content,
                            std::optional<RevisionId> base = std::nullopt, RevisionId revision = RevisionId()) {
    std::vector<BlockDeclaration> declared;
    CommitRevision commit;
    std::map<ContentHash, std::string> bytes;
    // The last piece may be shorter than 4 bytes. Each distinct piece is declared once, but the
    // commit lists every piece in file order: "abcdabcd" gives one declaration and two entries in
    // `commit.blocks`. Empty content gives neither.
    for (std::size_t at = 0; at < content.size(); at += 4) {
      std::string piece = content.substr(at, 4);
      ContentHash h = ContentHash::of(piece);
      if (bytes.emplace(h, piece).second) declared.push_back({h, static_cast<std::uint32_t>(piece.size())});
      commit.blocks.push_back(h);
    }
    // A new file does not exist on the service yet, so its parent is named; with a base revision
    // the file itself is.
    DRIVE_ASSIGN(UploadPlan plan, remote->find_missing_blocks(ns, declared, base ? id : parent));
    // Sends only what the service lacks, and the first failed block ends the upload before any
    // commit.
    for (const ContentHash& h : plan.missing) DRIVE_TRY(remote->put_block(plan.gateway, ns, h, bytes[h]));
    // A caller that leaves `revision` out gets a new one per call; passing the same one again
    // marks the commit as a repeat.
    commit.revision_id = revision;
    commit.upload_session_id = plan.upload_session_id;
    commit.node_id = id;
    commit.parent_id = parent;
    commit.name = name;
    commit.base_revision_id = base;
    commit.size = content.size();
    commit.content_hash = ContentHash::of(content);
    commit.mime_type = "text/plain";
    return remote->commit_revision(ns, commit);
  }

  // An error without an HTTP part yields an empty value, so a test fails on a plain mismatch
  // instead of a null pointer. It is static because a reference is returned.
  static const HttpError& http(const Error& e) {
    static const HttpError none;
    return e.http() != nullptr ? *e.http() : none;
  }

  // Declared first and so destroyed last: the client goes before the service it talks to.
  std::unique_ptr<FakeService> service;
  SeededAccount seeded;
  NamespaceId ns;
  std::shared_ptr<drive::testing::StaticCredentials> credentials;
  std::unique_ptr<ApiRemote> remote;
};

TEST_F(ClientScenario, FolderFileMoveAndTrashThroughTheFeed) {
  auto device = remote->current_device();
  ASSERT_TRUE(device.ok()) << device.error();
  ASSERT_TRUE(device->has_value());
  EXPECT_EQ((*device)->id, seeded.device);
  ASSERT_EQ(remote->list_namespaces()->size(), 2u);

  // The caller chooses the ids of new nodes, which lets the feed entries below be matched to them.
  NodeId folder;
  auto made = remote->create_folder(ns, NewFolder{folder, root_of(ns), "Docs"});
  ASSERT_TRUE(made.ok()) << made.error();
  EXPECT_EQ(made->node.version, 1);

  // These 23 bytes make six pieces, the last of 3 bytes, of which five are distinct.
  const std::string content = "abcdabcd-block-by-block";  // a repeated first block
  NodeId file;
  auto committed = upload(file, folder, "a.txt", content);
  ASSERT_TRUE(committed.ok()) << committed.error();
  EXPECT_EQ(committed->node.version, 1);
  EXPECT_EQ(committed->node.content_hash, ContentHash::of(content));
  EXPECT_EQ(committed->size, static_cast<std::int64_t>(content.size()));

  // Reads from the start of the feed: creating the folder and committing the file are the two
  // changes, which leaves the cursor at 2.
  auto page = remote->list_changes(ns, 0, 500);
  ASSERT_TRUE(page.ok()) << page.error();
  ASSERT_EQ(page->changes.size(), 2u);
  EXPECT_EQ(page->changes[0].op, ChangeOp::Create);
  EXPECT_EQ(page->changes[0].node.node.id, folder);
  EXPECT_EQ(page->changes[1].node.node.id, file);
  EXPECT_EQ(page->changes[1].device_id, seeded.device);
  EXPECT_EQ(page->cursor, 2);
  EXPECT_FALSE(page->has_more);

  auto manifest = remote->get_manifest(ns, *committed->node.revision_id, file);
  ASSERT_TRUE(manifest.ok()) << manifest.error();
  EXPECT_EQ(manifest->size, content.size());
  // Joining in manifest order gives the content back only if the repeated block is listed twice.
  std::string joined;
  for (const ManifestBlock& b : manifest->blocks) {
    auto bytes = remote->get_block(manifest->gateway, ns, b.hash);
    ASSERT_TRUE(bytes.ok()) << bytes.error();
    EXPECT_EQ(ContentHash::of(*bytes), b.hash);
    joined += *bytes;
  }
  EXPECT_EQ(joined, content);

  // Expects version 1 and raises it to 2. The file leaves the folder before the folder is trashed,
  // which is why it is still in the snapshot at the end.
  auto moved = remote->update_node(ns, file, NodeUpdate{1, "b.txt", root_of(ns)});
  ASSERT_TRUE(moved.ok()) << moved.error();
  EXPECT_EQ(moved->node.version, 2);
  // The folder is still at version 1, since adding a file to it and moving that file out do not
  // count as changes to the folder. Trashing it gives version 2.
  ASSERT_TRUE(remote->trash_node(ns, folder, 1).ok());

  auto later = remote->list_changes(ns, page->cursor, 500);
  ASSERT_TRUE(later.ok()) << later.error();
  ASSERT_EQ(later->changes.size(), 2u);
  EXPECT_EQ(later->changes[0].op, ChangeOp::Move);
  EXPECT_EQ(later->changes[0].node.node.name, "b.txt");
  EXPECT_EQ(later->changes[1].op, ChangeOp::Trash);
  EXPECT_TRUE(later->changes[1].node.trashed);
  EXPECT_EQ(later->changes[1].node.node.version, 2);

  // The move and the trash brought the cursor from 2 to 4 and nothing has followed, so the wait
  // reports no change.
  auto waited = remote->wait_for_changes(ns, later->cursor, 0);
  ASSERT_TRUE(waited.ok()) << waited.error();
  EXPECT_FALSE(waited->changed);
  EXPECT_EQ(waited->cursor, 4);
  auto snapshot = remote->snapshot(ns, std::nullopt, 1000);
  ASSERT_TRUE(snapshot.ok());
  EXPECT_EQ(snapshot->cursor, 4);
  EXPECT_EQ(snapshot->nodes.size(), 2u);  // the root and b.txt
}

TEST_F(ClientScenario, RefusalsArriveWithTheirStatusCodeAndCurrentNode) {
  NodeId folder;
  ASSERT_TRUE(remote->create_folder(ns, NewFolder{folder, root_of(ns), "Docs"}).ok());
  // The other device renames the folder, which makes the version 1 used by the next update out of
  // date.
  ASSERT_TRUE(service->remote_move(ns, seeded.other_device, folder, std::nullopt, "Notes").ok());

  auto stale = remote->update_node(ns, folder, NodeUpdate{1, "Mine", std::nullopt});
  ASSERT_FALSE(stale.ok());
  EXPECT_EQ(http(stale.error()).status, 412);
  // The refusal brings the node as it now stands, so the caller sees the new name without asking
  // again.
  ASSERT_TRUE(http(stale.error()).current.has_value());
  EXPECT_EQ(http(stale.error()).current->node.name, "Notes");

  auto taken = remote->create_folder(ns, NewFolder{NodeId(), root_of(ns), "Notes"});
  ASSERT_FALSE(taken.ok());
  EXPECT_EQ(http(taken.error()).code, "name_taken");

  // The content is a single 4-byte block, so one lost put is enough to fail the upload.
  service->lose_next_block_puts(1);
  auto lost = upload(NodeId(), root_of(ns), "a.txt", "abcd");
  ASSERT_FALSE(lost.ok());
  EXPECT_EQ(http(lost.error()).code, "retry_upload");

  // The create and the rename have taken the feed to 2; after this a reader starting at 0 gets 410
  // and not a partial list.
  service->expire_cursors(ns, 2);
  auto gone = remote->list_changes(ns, 0, 500);
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(http(gone.error()).status, 410);

  service->revoke_device(seeded.device);
  auto revoked = remote->list_namespaces();
  ASSERT_FALSE(revoked.ok());
  EXPECT_TRUE(revoked.error().is(ErrorKind::SignedOut));
  EXPECT_EQ(revoked.error().text(), "device_revoked");
  // A revoked device is final: the client reports the sign-out without trying to renew the token.
  EXPECT_EQ(credentials->refreshes(), 0u);
}

TEST_F(ClientScenario, ARefusedTokenIsRefreshedOnceAndTheCallGoesThrough) {
  // Starts with a token the service does not know and holds the good one ready as the next.
  auto creds = std::make_shared<drive::testing::StaticCredentials>(
      "at_stale", std::vector<std::string>{seeded.tokens.access_token});
  ApiRemote client = connect(creds);
  auto drives = client.list_namespaces();
  ASSERT_TRUE(drives.ok()) << drives.error();
  EXPECT_EQ(drives->size(), 2u);
  // Exactly one entry: the stale token was rejected once and the renewed one was accepted.
  EXPECT_EQ(creds->rejected(), std::vector<std::string>{"at_stale"});
}

TEST_F(ClientScenario, ARepeatedCommitAfterADroppedAnswerGivesTheSameNode) {
  // The commit reaches the service but its answer is lost, so the client cannot tell whether it
  // took effect and sees itself as offline.
  service->inject(Endpoint::Commit, Fault::drop_reply());
  NodeId file;
  RevisionId revision;
  // The same file and revision ids go into both attempts; with the default argument the second
  // would be a different revision.
  auto dropped = upload(file, root_of(ns), "a.txt", "abcdefgh", std::nullopt, revision);
  ASSERT_FALSE(dropped.ok());
  EXPECT_TRUE(dropped.error().is(ErrorKind::Offline)) << dropped.error();
  auto again = upload(file, root_of(ns), "a.txt", "abcdefgh", std::nullopt, revision);
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(again->node.version, 1);
  // One change in the feed for two commits, so the repeat was recognised and not recorded again.
  EXPECT_EQ(service->cursor(ns), 1);
}

TEST_F(ClientScenario, SessionCallsRotateRevokeAndConfirmAWipe) {
  // The session calls take the transport, address and token directly and need neither `ApiRemote`
  // nor credentials.
  auto transport = HttpTransport::make();
  ASSERT_TRUE(transport.ok());
  const std::string base = service->address();

  auto renewed = api::refresh_session_with(*transport, base, seeded.tokens.refresh_token, "1.0.0");
  ASSERT_TRUE(renewed.ok()) << renewed.error();
  EXPECT_EQ(renewed->device_id, seeded.device);
  EXPECT_NE(renewed->refresh_token, seeded.tokens.refresh_token);
  // The renewal above used this token up, so presenting it again is refused and ends the session,
  // the renewed tokens included.
  auto reused = api::refresh_session_with(*transport, base, seeded.tokens.refresh_token, std::nullopt);
  ASSERT_FALSE(reused.ok());
  EXPECT_EQ(http(reused.error()).status, 401);
  EXPECT_EQ(http(reused.error()).code, "refresh_token_reused");
  // A revoked session is no sign-out reason of its own.
  EXPECT_EQ(api::revocation_with(*transport, base, renewed->access_token), std::nullopt);

  // A second account is needed because the reuse above has ended the first one's session.
  SeededAccount wiped = service->seed("wiped@example.test");
  service->order_wipe(wiped.device);
  EXPECT_EQ(api::revocation_with(*transport, base, wiped.tokens.access_token), "device_wipe");
  auto refused = api::refresh_session_with(*transport, base, wiped.tokens.refresh_token, "1.0.0");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(http(refused.error()).code, "device_wipe");
  // The refresh token no longer renews the session but still confirms the wipe, first as
  // acknowledged and then as done.
  ASSERT_TRUE(api::confirm_wipe_with(*transport, base, wiped.tokens.refresh_token, "acknowledged").ok());
  ASSERT_TRUE(api::confirm_wipe_with(*transport, base, wiped.tokens.refresh_token, "done").ok());
  EXPECT_EQ(service->wipe_state(wiped.device), WipeState::Done);
}

}  // namespace
}  // namespace drive::fake
