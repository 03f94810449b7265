/*
 * Reads two kinds of JSON answer inside json::guard, which supplies the Result. An Offer may come
 * as an object with named members or as an array in fixed order, and both forms end in `field`. A
 * Release keeps its url and signature either at the top level or under the entry for kTarget in
 * "platforms".
 */
#include "desktop/update/offer.h"

namespace drive::update {

namespace {

// The position here is the index that `field` switches on and also the element order of the array
// form, so the two must change together.
constexpr const char* kFields[] = {"version", "notes", "required", "rollback", "channel"};

std::optional<desktop::Channel> channel_of(const json::Json& v) {
  // Null is a valid answer meaning no channel; other text must match exactly, so "Beta" fails.
  if (v.is_null()) return std::nullopt;
  const std::string text = json::as_string(v);
  if (text == "stable") return desktop::Channel::Stable;
  if (text == "beta") return desktop::Channel::Beta;
  json::fail("unknown channel: expected \"stable\", \"beta\" or null");
}

// Reads one field from its member (or array element) `v`.
void field(Offer& o, int index, const json::Json& v) {
  switch (index) {
    case 0: o.version = json::as_string(v); break;
    case 1: o.notes = json::as_string(v); break;
    case 2: o.required = json::as_bool(v); break;
    case 3: o.rollback = json::as_bool(v); break;
    // Stands for index 4, since both callers stay below 5.
    default: o.channel = channel_of(v); break;
  }
}

std::string text_member(const json::Object& o, const char* key) { return o.req<std::string>(key); }

}  // namespace

Result<Offer> read_offer(const json::Json& answer) {
  return json::guard([&] {
    Offer o;
    if (answer.is_array()) {
      if (answer.empty()) json::fail("invalid length 0, expected struct Offer with 5 elements");
      if (answer.size() > 5) json::fail("trailing elements, expected struct Offer with 5 elements");
      // A shorter array is accepted: ["1.2.4"] sets the version and leaves the other members at
      // their defaults.
      for (std::size_t i = 0; i < answer.size(); ++i) field(o, static_cast<int>(i), answer[i]);
      return o;
    }
    const json::Object obj(answer, "struct Offer");
    // Only the version is mandatory; the loop skips members that are absent.
    obj.required("version");
    for (int i = 0; i < 5; ++i)
      if (const json::Json* v = obj.find(kFields[i])) field(o, i, *v);
    return o;
  });
}

Result<Release> read_release(const json::Json& answer) {
  return json::guard([&] {
    const json::Object top(answer, "update release");
    Release r;
    r.version = text_member(top, "version");
    r.notes = top.def<std::string>("notes", "");
    r.pub_date = top.opt<std::string>("pub_date");
    const json::Object* where = &top;
    // Declared outside the block because `where` may point at it until the end.
    std::optional<json::Object> platform;
    // A top-level "url" decides for the flat form, and the signature is then expected there too.
    if (top.find("url") == nullptr) {
      const json::Object platforms(top.required("platforms"), "platforms");
      platform.emplace(platforms.required(kTarget), "platform " + std::string(kTarget));
      where = &*platform;
    }
    r.url = text_member(*where, "url");
    r.signature = text_member(*where, "signature");
    return r;
  });
}

}  // namespace drive::update
