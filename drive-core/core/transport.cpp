/*
 * Builds parts of an HTTP request: the method's name, its headers and a JSON body.
 */
#include "drive/core/transport.h"

namespace drive {

std::string_view to_string(Method method) {
  switch (method) {
    case Method::Get: return "GET";
    case Method::Post: return "POST";
    case Method::Put: return "PUT";
    case Method::Patch: return "PATCH";
    case Method::Delete: return "DELETE";
  }
  return "GET";
}

Request& Request::bearer(const std::string& token) {
  headers.emplace_back("Authorization", "Bearer " + token);
  return *this;
}

// The argument is the Content-Type value, not a header name.
Request& Request::header(const std::string& value) {
  headers.emplace_back("Content-Type", value);
  return *this;
}

Status Request::json(const json::Json& value) {
  // Serialising first means a failure leaves headers and body untouched.
  auto text = json::dump(value);
  if (!text) return text.take_error();
  header("application/json");
  body = std::move(*text);
  return {};
}

}  // namespace drive
