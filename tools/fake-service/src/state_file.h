// The service's state file (`fake-service --state FILE`), so that a demo
// run resumes where the last one stopped: the same account, devices and
// drives, every drive's tree, change feed, blocks, revisions and conflicts,
// the open upload sessions and transfer tokens, the service clock, and
// which account the demo seeded.
//
// Format: one JSON object, members in this order:
//   "format"        1
//   "clockOffsetMs" the service clock's offset from the wall clock
//   "seeded"        {"account", "device", "otherDevice", "organization",
//                    "personal", "team", "password"}
//   "accounts"      [{"id", "email", "name", "suspended"}]
//   "devices"       [{"id", "account", "name", "revoked", "wipe"}], "wipe"
//                   one of "none", "ordered", "acknowledged", "done"
//   "organizations" [{"id", "name", "mfaEnrollmentRequired"}]
//   "drives"        [{"id", "kind", "name", "organization",
//                     "roles" {account id: role},
//                     "nodes" [{"id", "parent", "kind", "name", "version",
//                               "revision", "trashedMs", "trashedWith",
//                               "updatedMs"}] parents before children, the
//                               root first,
//                     "feed" {"head", "floor", "entries" [{"seq", "op",
//                             "node" (the wire record), "device"}]},
//                     "blocks" {hash: base64 of the bytes},
//                     "revisions" [{"id", "node", "contentHash", "size",
//                                   "mimeType", "createdMs", "blocks",
//                                   "blockSizes"}],
//                     "conflicts" [{"original", "copy", "id", "reason",
//                                   "device", "createdMs", "originalGone"}],
//                     "creators" {node id: account id}}]
//   "uploads"       {"sessions" [{"id", "ns", "expiresMs"}],
//                    "tokens" [{"token", "ns", "upload", "expiresMs"}]}
// Ids are UUID texts, hashes hex. Sign-in sessions are not kept: every
// start signs the seeded device in anew, and tokens of an earlier run are
// refused. The page's own models (notifications, sharing, settings, lists)
// start empty each run.
//
// Callers hold the state's mutex.
#pragma once

#include <string>
#include <string_view>

#include "drive/core/result.h"
#include "fake_service/controls.h"
#include "state.h"

namespace drive::fake {

struct StateFile {
  static Result<std::string> write(const State& state, const SeededAccount& seeded);
  // Cheap to take and different after any change that the file keeps
  // (every change of a tree enters its feed), so a saver serializes only
  // after a change.
  static std::string fingerprint(const State& state);
  // Fills a state that holds nothing yet; answers the seeded account
  // (without tokens). A malformed file changes nothing.
  static Result<SeededAccount> read(std::string_view text, State& state);
};

}  // namespace drive::fake
