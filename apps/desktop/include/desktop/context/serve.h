// Answers one request of the webview for the asset origin from the embedded
// assets: resolves the request's path to an entry, decompresses it, and
// names its type and headers. Called by the shell's scheme handler on the
// main thread; pure over the immutable table, so any thread will do.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "desktop/context/asset_table.h"

namespace drive::context {

struct Served {
  int status = 500;
  std::vector<std::pair<std::string, std::string>> headers;  // in this order
  Bytes body;
};

// Resolving `path` (the request address's path): one trailing "/" goes;
// percent-escapes are decoded (ill-formed UTF-8 becomes U+FFFD); the name is
// "index.html" for an empty result, else the result without its leading
// "/"; then "/" + name, "/" + name + ".html", "/" + name + "/index.html" and
// "/index.html" are tried in turn, and the first that decompresses is
// served with status 200, "Access-Control-Allow-Origin" `origin`,
// "Content-Type", and for a served key ending in ".html" the policy header
// built from `policy`. When none decompresses: status 500, "text/plain",
// "asset not found: {name}".
Served serve(const AssetTable& assets, std::string_view policy, std::string_view origin, std::string_view path);

// The request name `path` resolves to (the steps before the lookup).
std::string request_name(std::string_view path);

}  // namespace drive::context
