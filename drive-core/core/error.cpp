/*
 * Builds errors of each kind and renders them as display text. The factories store a kind and one
 * main string, and to_string() puts the kind's prefix before it. I/O errors also carry an errno
 * value, and identity mismatches a second string.
 */
#include "drive/core/error.h"

#include <cerrno>
#include <cstring>

namespace drive {

Error Error::io(int code, std::string text) {
  Error e(ErrorKind::Io, std::move(text));
  e.io_code_ = code;
  return e;
}

Error Error::io_from_errno(int code) {
  // On Linux, ENOENT gives "No such file or directory (os error 2)", to which to_string() adds
  // "io: ".
  return io(code, std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")");
}

Error Error::database(std::string text) { return Error(ErrorKind::Database, std::move(text)); }
Error Error::serialization(std::string text) { return Error(ErrorKind::Serialization, std::move(text)); }
Error Error::invalid_hash(std::string input) { return Error(ErrorKind::InvalidHash, std::move(input)); }
Error Error::invalid_id(std::string input) { return Error(ErrorKind::InvalidId, std::move(input)); }
Error Error::invalid_value(std::string text) { return Error(ErrorKind::InvalidValue, std::move(text)); }
Error Error::chunking(std::string text) { return Error(ErrorKind::Chunking, std::move(text)); }
Error Error::remote(std::string text) { return Error(ErrorKind::Remote, std::move(text)); }
Error Error::not_found(std::string text) { return Error(ErrorKind::NotFound, std::move(text)); }
// Carries no text, since its display text is fixed.
Error Error::store_changed() { return Error(ErrorKind::StoreChanged, {}); }
Error Error::offline(std::string text) { return Error(ErrorKind::Offline, std::move(text)); }
Error Error::signed_out(std::string reason) { return Error(ErrorKind::SignedOut, std::move(reason)); }

Error Error::identity_mismatch(std::string expected, std::string found) {
  // The expected identity goes into text_ and the found one into found_; to_string() names them in
  // the opposite order.
  Error e(ErrorKind::IdentityMismatch, std::move(expected));
  e.found_ = std::move(found);
  return e;
}

// Needs both the Io kind and ENOENT, so an error made by not_found() does not count.
bool Error::is_not_found_io() const { return kind_ == ErrorKind::Io && io_code_ == ENOENT; }

std::string Error::to_string() const {
  switch (kind_) {
    case ErrorKind::Io: return "io: " + text_;
    case ErrorKind::Database: return "database: " + text_;
    case ErrorKind::Serialization: return "serialization: " + text_;
    case ErrorKind::InvalidHash: return "invalid hash: " + text_;
    case ErrorKind::InvalidId: return "invalid id: " + text_;
    case ErrorKind::InvalidValue: return "invalid value: " + text_;
    case ErrorKind::Chunking: return "chunking: " + text_;
    case ErrorKind::Remote: return "remote: " + text_;
    case ErrorKind::NotFound: return "not found: " + text_;
    case ErrorKind::IdentityMismatch: return "store belongs to " + found_ + ", not " + text_;
    case ErrorKind::StoreChanged: return "store changed since it was read";
    case ErrorKind::Offline: return "offline: " + text_;
    // The stored text already begins with "http" and the status, so no prefix is added.
    case ErrorKind::Http: return text_.empty() ? "http" : text_;
    case ErrorKind::SignedOut: return "signed out: " + text_;
  }
  // Reached only by a kind without a case above; leaving out a default lets compilers warn when a
  // new kind is not handled.
  return text_;
}

}  // namespace drive
