// The frame every call to the service stands on: the success decoder, the
// mapping of error bodies to Error::Http, the status names and the
// percent-encoding of query values. Pure functions, callable from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "drive/core/json.h"
#include "drive/core/remote_node.h"
#include "drive/core/result.h"
#include "drive/core/transport.h"

namespace drive::api {

// The service's error body; members absent or null count as absent. A body
// that is not such an object (empty, not JSON, wrong member types, an
// unreadable "current" node, a member given twice) reads as all absent.
struct Problem {
  std::optional<std::string> code;
  std::optional<std::string> detail;
  std::optional<RemoteNode> current;
};

Problem read_problem(std::string_view body);

// The standard name of one of the twenty statuses the service uses
// ("not_found" for 404, ...); none for every other status.
std::optional<std::string_view> status_name(std::uint16_t status);

// Always Error::Http: code = the body's non-empty code, else the status
// name, else "error"; detail = the body's detail or empty; current = the
// body's node.
Error problem(std::uint16_t status, std::string_view body);

inline bool is_success(std::uint16_t status) { return status >= 200 && status <= 299; }

// A 2xx body read whole as one T; Error::Serialization when it does not
// read (empty, invalid JSON, missing member, wrong type); any other status
// goes through `problem`. Consumes the response.
template <class T>
Result<T> json(Response response) {
  Response taken = std::move(response);
  if (!is_success(taken.status)) return problem(taken.status, taken.body);
  return drive::json::read<T>(taken.body);
}

// Percent-encoding of a query value: unreserved ASCII bytes (0-9 A-Z a-z
// - . _ ~) are kept, every other byte becomes %XX with upper-case hex.
std::string urlencode(std::string_view text);

// `base` without its trailing "/" characters (all of them).
std::string trim_base(std::string_view base);

}  // namespace drive::api
