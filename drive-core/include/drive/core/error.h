// The engine's one error type. Every fallible operation of the library returns
// it inside a Result; its text form (to_string) is shown to the user as is, so
// the texts are fixed. Plain value: copy and move freely between threads.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace drive {

struct HttpError;

// Variant index order is part of the contract.
enum class ErrorKind : std::uint8_t {
  Io,
  Database,
  Serialization,
  InvalidHash,
  InvalidId,
  InvalidValue,
  Chunking,
  Remote,
  NotFound,
  IdentityMismatch,
  StoreChanged,
  Offline,
  Http,
  SignedOut,
};

class Error {
 public:
  // An operating-system failure; `code` is the errno value (0 when unknown).
  static Error io(int code, std::string text);
  static Error io_from_errno(int code);  // text from strerror
  static Error database(std::string text);
  static Error serialization(std::string text);
  static Error invalid_hash(std::string input);
  static Error invalid_id(std::string input);
  static Error invalid_value(std::string text);
  static Error chunking(std::string text);
  static Error remote(std::string text);
  static Error not_found(std::string text);
  static Error identity_mismatch(std::string expected, std::string found);
  static Error store_changed();
  static Error offline(std::string text);
  static Error http(HttpError error);
  static Error signed_out(std::string reason);

  ErrorKind kind() const { return kind_; }
  bool is(ErrorKind k) const { return kind_ == k; }

  // The payload text (for IdentityMismatch: the expected identity; for Http:
  // the refusal's display text).
  const std::string& text() const { return text_; }
  // IdentityMismatch only: what the store holds.
  const std::string& found() const { return found_; }
  // Io only: the errno value, 0 when unknown.
  int io_code() const { return io_code_; }
  bool is_not_found_io() const;
  // Http only; nullptr otherwise.
  const HttpError* http() const { return http_.get(); }

  std::string to_string() const;

  // The service's refusal of an upload by content policy: "infected",
  // "not_allowed" or "too_large"; nothing for every other error.
  std::optional<std::string_view> policy_refusal() const;

  friend bool operator==(const Error& a, const Error& b);
  friend std::ostream& operator<<(std::ostream& os, const Error& e) { return os << e.to_string(); }

 private:
  Error(ErrorKind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

  ErrorKind kind_;
  std::string text_;
  std::string found_;
  int io_code_ = 0;
  // Shared and immutable: keeps the error small and copies cheap.
  std::shared_ptr<const HttpError> http_;
};

}  // namespace drive
