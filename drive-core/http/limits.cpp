/*
 * Range-checks a pair of bandwidth limits, writes limits and measured speeds as JSON objects, and
 * reads limits back from JSON in either of two shapes.
 */
#include "drive/http/bandwidth.h"

namespace drive {

namespace {
constexpr std::string_view kLimits = "struct Limits";
}

Result<Limits> Limits::validate(std::int64_t upload, std::int64_t download) {
  // Both ends are inclusive: 0 and kMax pass, -1 fails.
  auto valid = [](std::int64_t v) { return v >= 0 && v <= kMax; };
  if (!valid(upload) || !valid(download)) return Error::invalid_value("invalid bandwidth limit");
  return Limits{upload, download};
}

void to_json(json::Json& j, const Limits& limits) {
  j = json::Json::object();
  j["upload"] = limits.upload;
  j["download"] = limits.download;
}

Limits drive_read(const json::Json& j, std::type_identity<Limits>) {
  if (j.is_array()) {
    // The array form is positional: [5] sets upload to 5 and leaves download at its default, []
    // leaves both, and a third element is an error.
    if (j.size() > 2) json::fail("invalid length " + std::to_string(j.size()) + ", expected " + std::string(kLimits) + " with 2 elements");
    Limits out;
    if (j.size() > 0) out.upload = json::as_i64(j[0]);
    if (j.size() > 1) out.download = json::as_i64(j[1]);
    return out;
  }
  json::Object o(j, kLimits);
  return Limits{o.def<std::int64_t>("upload", 0), o.def<std::int64_t>("download", 0)};
}

void to_json(json::Json& j, const Speed& speed) {
  j = json::Json::object();
  j["upload"] = speed.upload;
  j["download"] = speed.download;
  j["averageUpload"] = speed.average_upload;
  j["averageDownload"] = speed.average_download;
}

}  // namespace drive
