// The update downloader's one request: GET over libcurl with the whole
// answer held in memory. The limit covers every hop from connecting to the
// last byte of the body.
//
// Redirects are followed here, not by curl: each target must itself be
// `secure`, and at most five are followed. A refused target fails the
// request with a text that names its scheme and host only, never its path
// or query (the query carries the installation id).
//
// Blocking; any thread. Failures are Error::Offline (transport) or
// Error::InvalidValue (a refused redirect) with a short text.
#pragma once

#include <chrono>
#include <string>

#include "drive/core/result.h"

namespace drive::update {

inline constexpr int kMaxRedirects = 5;

struct Fetched {
  long status = 0;
  std::string body;
  std::string url;  // the address that answered, after redirects
};

Result<Fetched> fetch(const std::string& url, std::chrono::milliseconds limit);

}  // namespace drive::update
