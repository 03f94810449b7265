/*
 * Pins down what callers can observe of an Error: its display text, the numeric values of its
 * kinds, the errno it keeps, which HTTP answers count as policy refusals, and equality. Most tests
 * build errors through the public factories and compare them with literal expectations, so a
 * change of wording or order shows up here.
 */
#include "drive/core/error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "drive/core/http_error.h"

namespace drive {
namespace {

// Fills only the three fields these tests depend on; an empty detail makes to_string() leave out
// the colon part.
HttpError http_error(std::uint16_t status, std::string code, std::string detail = {}) {
  HttpError h;
  h.status = status;
  h.code = std::move(code);
  h.detail = std::move(detail);
  return h;
}

TEST(Error, DisplayTextOfEveryVariant) {
  struct Case {
    Error error;
    ErrorKind kind;
    std::string text;
  };
  // A new kind needs a row here, as nothing checks that the table covers the whole enum.
  const std::vector<Case> cases = {
      {Error::io(EACCES, "permission denied"), ErrorKind::Io, "io: permission denied"},
      {Error::database("disk I/O error"), ErrorKind::Database, "database: disk I/O error"},
      {Error::serialization("missing field `id`"), ErrorKind::Serialization, "serialization: missing field `id`"},
      {Error::invalid_hash("xyz"), ErrorKind::InvalidHash, "invalid hash: xyz"},
      {Error::invalid_id("nope"), ErrorKind::InvalidId, "invalid id: nope"},
      {Error::invalid_value("bad limit"), ErrorKind::InvalidValue, "invalid value: bad limit"},
      {Error::chunking("short read"), ErrorKind::Chunking, "chunking: short read"},
      {Error::remote("upload keeps failing"), ErrorKind::Remote, "remote: upload keeps failing"},
      {Error::not_found("node"), ErrorKind::NotFound, "not found: node"},
      {Error::identity_mismatch("E", "F"), ErrorKind::IdentityMismatch, "store belongs to F, not E"},
      {Error::store_changed(), ErrorKind::StoreChanged, "store changed since it was read"},
      {Error::offline("connection refused"), ErrorKind::Offline, "offline: connection refused"},
      {Error::http(http_error(404, "not_found")), ErrorKind::Http, "http 404 not_found"},
      {Error::http(http_error(409, "conflict", "D")), ErrorKind::Http, "http 409 conflict: D"},
      {Error::signed_out("device_wipe"), ErrorKind::SignedOut, "signed out: device_wipe"},
      // Payloads are carried whole, never trimmed.
      {Error::invalid_value(std::string(5000, 'x')), ErrorKind::InvalidValue, "invalid value: " + std::string(5000, 'x')},
  };
  for (const auto& c : cases) {
    // The expected text is streamed as well, to tell which row failed.
    EXPECT_EQ(c.error.kind(), c.kind) << c.text;
    EXPECT_EQ(c.error.to_string(), c.text);
  }
}

// Inserting or reordering kinds shifts these numbers. The checks are samples, so a swap between
// two unchecked neighbours, such as 1 and 2, would pass.
TEST(Error, VariantIndexOrder) {
  EXPECT_EQ(static_cast<int>(ErrorKind::Io), 0);
  EXPECT_EQ(static_cast<int>(ErrorKind::InvalidId), 4);
  EXPECT_EQ(static_cast<int>(ErrorKind::IdentityMismatch), 9);
  EXPECT_EQ(static_cast<int>(ErrorKind::Http), 12);
  EXPECT_EQ(static_cast<int>(ErrorKind::SignedOut), 13);
}

TEST(Error, IoFromErrnoKeepsTheCode) {
  Error e = Error::io_from_errno(ENOENT);
  EXPECT_EQ(e.io_code(), ENOENT);
  EXPECT_TRUE(e.is_not_found_io());
  // rfind with position 0 tests for a prefix only; the rest comes from strerror and varies by
  // platform.
  EXPECT_EQ(e.to_string().rfind("io: ", 0), 0u) << e;
  EXPECT_FALSE(Error::io(EACCES, "x").is_not_found_io());
  EXPECT_FALSE(Error::not_found("x").is_not_found_io());
}

TEST(Error, PolicyRefusal) {
  struct Case {
    Error error;
    std::optional<std::string_view> refusal;
  };
  // A refusal needs the Http kind, the exact status and the exact code together. The first three
  // rows match, the third showing that a detail changes nothing. The others each break one
  // condition: a known code under another status, different letter case, or the same word as the
  // text of another kind.
  const std::vector<Case> cases = {
      {Error::http(http_error(403, "file_infected")), "infected"},
      {Error::http(http_error(422, "file_type_blocked")), "not_allowed"},
      {Error::http(http_error(422, "file_type_too_large", "over 5 GB")), "too_large"},
      {Error::http(http_error(422, "file_infected")), std::nullopt},
      {Error::http(http_error(403, "file_type_blocked")), std::nullopt},
      {Error::http(http_error(403, "File_Infected")), std::nullopt},
      {Error::http(http_error(413, "file_type_too_large")), std::nullopt},
      {Error::remote("file_infected"), std::nullopt},
      {Error::serialization("file_type_blocked"), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.policy_refusal(), c.refusal) << c.error;
}

TEST(Error, CopiesCompareEqualAndHttpDetailsCount) {
  Error a = Error::http(http_error(409, "conflict", "D"));
  Error b = a;
  EXPECT_EQ(a, b);
  // Status and code agree here, so the detail alone makes the difference.
  EXPECT_NE(a, Error::http(http_error(409, "conflict", "E")));
  // Both have the same main text "E"; only the found identity tells them apart.
  EXPECT_NE(Error::identity_mismatch("E", "F"), Error::identity_mismatch("E", "G"));
  ASSERT_NE(b.http(), nullptr);
  EXPECT_EQ(b.http()->status, 409);
  // Kinds other than Http carry no HTTP record, so callers must check for null.
  EXPECT_EQ(Error::remote("x").http(), nullptr);
}

}  // namespace
}  // namespace drive
