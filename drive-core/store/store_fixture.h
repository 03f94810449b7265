// Shared fixtures of the store tests: a store in a fresh temp folder, ids
// ordered by a number, one-line records, and raw SQL on a second connection.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "drive/store/store.h"
#include "drive/testing/must.h"
#include "drive/testing/temp_dir.h"
#include "drive/store/storage.h"

namespace drive::store_testing {

// Ids whose order follows `n` (the first bytes are fixed).
inline Uuid uuid(std::uint32_t n, std::uint8_t tag = 0x20) {
  Uuid b{};
  b[0] = tag;
  b[6] = 0x70;
  b[8] = 0x80;
  b[12] = static_cast<std::uint8_t>(n >> 24);
  b[13] = static_cast<std::uint8_t>(n >> 16);
  b[14] = static_cast<std::uint8_t>(n >> 8);
  b[15] = static_cast<std::uint8_t>(n);
  return b;
}
inline NodeId nid(std::uint32_t n) { return NodeId::from_bytes(uuid(n)); }
inline OpId oid(std::uint32_t n) { return OpId::from_bytes(uuid(n, 0x30)); }

inline StoreIdentity identity(std::string server = "https://api.example.test") {
  return StoreIdentity{std::move(server), AccountId::from_bytes(uuid(1, 0x40)), NamespaceId::from_bytes(uuid(2, 0x50))};
}

inline NodeState file(std::uint32_t n, std::optional<std::uint32_t> parent = std::nullopt, std::int64_t version = 1,
                      std::string content = "x") {
  NodeState s{nid(n),
              std::nullopt,
              "f" + std::to_string(n),
              NodeKind::File,
              ContentHash::of(content),
              RevisionId::from_bytes(uuid(n, 0x60)),
              version};
  if (parent) s.parent_id = nid(*parent);
  return s;
}

inline NodeState folder(std::uint32_t n, std::optional<std::uint32_t> parent = std::nullopt) {
  NodeState s{nid(n), std::nullopt, "d" + std::to_string(n), NodeKind::Folder, std::nullopt, std::nullopt, 1};
  if (parent) s.parent_id = nid(*parent);
  return s;
}

using drive::testing::must;

// A second connection to a store file, for setting up and inspecting rows.
class Raw {
 public:
  explicit Raw(const std::filesystem::path& path) : db_(storage::Connection::open(path, true).value()) {
    (void)db_.set_busy_timeout(5000);
  }
  void exec(const std::string& sql) {
    auto st = db_.exec(sql);
    ASSERT_TRUE(st.ok()) << sql << ": " << st.error().to_string();
  }
  Status try_exec(const std::string& sql) { return db_.exec(sql); }
  // First column of the first row as integer (or -999 when null/absent).
  std::int64_t integer(const std::string& sql) {
    auto stmt = db_.prepare(sql);
    if (!stmt) return -999;
    auto row = stmt->step();
    if (!row || !*row) return -999;
    auto v = stmt->opt_integer(0);
    return v && *v ? **v : -999;
  }
  std::optional<std::string> text(const std::string& sql) {
    auto stmt = db_.prepare(sql);
    if (!stmt) return std::nullopt;
    auto row = stmt->step();
    if (!row || !*row) return std::nullopt;
    auto v = stmt->opt_text(0);
    return v ? *v : std::nullopt;
  }
  storage::Connection& db() { return db_; }

 private:
  storage::Connection db_;
};

// A store opened in its own temp folder.
struct Fixture {
  testing::TempDir dir;
  std::filesystem::path path = dir / "store.sqlite";
  StoreIdentity id = identity();
  Store store = Store::open(path, id).value();

  // One engine step's worth of changes, committed.
  template <class F>
  void step(bool full, F&& f) {
    auto r = store.transaction(full, [&](Staged& s) -> Status {
      f(s);
      return {};
    });
    ASSERT_TRUE(r.ok()) << r.error().to_string();
  }
};

}  // namespace drive::store_testing
