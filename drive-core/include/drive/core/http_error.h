// HttpError: one refused HTTP exchange with the API server, carried by
// Error::Http. Plain value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "drive/core/remote_node.h"

namespace drive {

struct HttpError {
  std::uint16_t status = 0;
  // The body's error code; else the status's standard name; else "error".
  std::string code;
  // The body's detail text; empty when there is none.
  std::string detail;
  // The node as the service holds it now, when the body carries it.
  std::optional<RemoteNode> current;

  // "http {status} {code}: {detail}", or without ": {detail}" when empty.
  std::string to_string() const;
  friend bool operator==(const HttpError&, const HttpError&) = default;
};

}  // namespace drive
