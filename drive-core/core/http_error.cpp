/*
 * Adds the HTTP side of Error: building one from a server's answer, recognizing policy refusals
 * and comparing errors including their HTTP record.
 */
#include "drive/core/http_error.h"

namespace drive {

std::string HttpError::to_string() const {
  std::string s = "http " + std::to_string(status) + " " + code;
  if (!detail.empty()) s += ": " + detail;
  return s;
}

// Error's members that need HttpError whole live here, so that error.cpp
// builds without the remote records.
Error Error::http(HttpError error) {
  // The text must be rendered before the next line moves the record away.
  Error e(ErrorKind::Http, error.to_string());
  e.http_ = std::make_shared<const HttpError>(std::move(error));
  return e;
}

// Both status and code must match; a 422 with "file_infected" is no refusal.
std::optional<std::string_view> Error::policy_refusal() const {
  if (kind_ != ErrorKind::Http || !http_) return std::nullopt;
  if (http_->status == 403 && http_->code == "file_infected") return "infected";
  if (http_->status == 422 && http_->code == "file_type_blocked") return "not_allowed";
  if (http_->status == 422 && http_->code == "file_type_too_large") return "too_large";
  return std::nullopt;
}

bool operator==(const Error& a, const Error& b) {
  if (a.kind_ != b.kind_ || a.text_ != b.text_ || a.found_ != b.found_ || a.io_code_ != b.io_code_) return false;
  // Covers copies sharing one record as well as two errors without any.
  if (a.http_ == b.http_) return true;
  if (!a.http_ || !b.http_) return false;
  return *a.http_ == *b.http_;
}

}  // namespace drive
