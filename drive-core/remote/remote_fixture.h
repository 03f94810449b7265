// Test support for this folder's tests: fixed ids, a node body and a client
// over a recording transport.
#pragma once

#include <memory>
#include <string>

#include "drive/core/http_error.h"
#include "drive/remote/api_frame.h"
#include "drive/remote/http_remote.h"
#include "drive/testing/static_credentials.h"
#include "recording_transport.h"

namespace drive::testing {

// Supplies the ids, hashes, node body and client that the remote tests share. The strings are
// spliced into reply bodies and urls, and the typed helpers parse the same strings, so a test can
// compare what it sent with what was read back. Client joins an HttpRemote to a transport and
// credentials that the test can still script and inspect.
inline const std::string kNs = "0190a000-0000-7000-8000-000000000001";
inline const std::string kNode = "0190a000-0000-7000-8000-000000000002";
inline const std::string kParent = "0190a000-0000-7000-8000-000000000003";
inline const std::string kRev = "0190a000-0000-7000-8000-000000000004";
inline const std::string kOther = "0190a000-0000-7000-8000-000000000005";
// Sixty-four hex digits, the text form of a 32-byte hash.
inline const std::string kHash(64, 'a');
inline const std::string kHash2(64, 'b');

// The text must be a valid id, because the result is dereferenced without a check.
template <class Id>
Id id(const std::string& text) { return *Id::from_str(text); }

inline NamespaceId ns() { return id<NamespaceId>(kNs); }
inline NodeId node() { return id<NodeId>(kNode); }
inline ContentHash hash(const std::string& hex = kHash) { return *ContentHash::from_hex(hex); }

// A file node with a revision, as the server writes it.
inline std::string node_body(const std::string& node_id = kNode) {
  return R"({"id":")" + node_id + R"(","parentId":")" + kParent +
         R"(","kind":"file","name":"a.txt","version":3,"revision":{"id":")" + kRev +
         R"(","contentHash":")" + kHash + R"(","size":5}})";
}

// Members are initialised in declaration order, so remote has to stay last: its initialiser uses
// the two pointers above.
struct Client {
  std::shared_ptr<RecordingTransport> transport = std::make_shared<RecordingTransport>();
  std::shared_ptr<StaticCredentials> credentials;
  HttpRemote remote;

  explicit Client(std::string base = "https://api.test", std::string token = "tok-1",
                  std::vector<std::string> refreshed = {"tok-2"})
      : credentials(std::make_shared<StaticCredentials>(std::move(token), std::move(refreshed))),
        remote(HttpRemote::with_transport(std::move(base), transport, credentials)) {}
};

}  // namespace drive::testing
