// The update downloader's one request: GET over libcurl, the body held in
// memory or written to a file, and never more than `cap` bytes of it: a
// larger body (announced or received) fails the request. The time limit
// covers every hop from connecting to the last byte of the body.
//
// Redirects are followed here, not by curl: each target must itself be
// `secure`, and at most five are followed. A refused target fails the
// request with a text that names its scheme and host only, never its path
// or query (the query carries the installation id).
//
// Blocking; any thread. Failures are Error::Offline (transport),
// Error::InvalidValue (a refused redirect, a body over the cap) or
// Error::Io (the file) with a short text.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "drive/core/result.h"

namespace drive::update {

inline constexpr int kMaxRedirects = 5;

struct Fetched {
  long status = 0;
  std::string body;  // empty when the body went to a file
  std::string url;   // the address that answered, after redirects
};

Result<Fetched> fetch(const std::string& url, std::chrono::milliseconds limit, std::size_t cap);
// The body is written to `fd` (from its start; a redirect's own body is
// discarded), which stays open.
Result<Fetched> fetch_to(int fd, const std::string& url, std::chrono::milliseconds limit, std::size_t cap);

}  // namespace drive::update
