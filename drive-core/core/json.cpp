/*
 * A strict reading layer over nlohmann::json. parse turns text into a tree, and the as_ readers
 * and Object then check type and range before giving a value out. Those readers report trouble by
 * throwing ReadError through fail, so they can be nested without handing results upward, while
 * parse and dump catch exceptions themselves and return a Result.
 */
#include "drive/core/json.h"

#include <limits>
#include <set>
#include <vector>

namespace drive::json {

void fail(std::string message) { throw ReadError(std::move(message)); }

Result<Json> parse(std::string_view text) {
  // One set of member names per open object, to refuse members given twice.
  std::vector<std::set<std::string>> open;
  // An object's start pushes a set, its keys go into the top set, and its end pops it. So
  // {"x":{"x":1}} passes, since the two names land in different sets, while {"a":1,"a":3} fails at
  // the second key. Returning true keeps the parsed value in the tree.
  auto callback = [&open](int, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start: open.emplace_back(); break;
      case Json::parse_event_t::object_end: if (!open.empty()) open.pop_back(); break;
      case Json::parse_event_t::key:
        if (!open.empty() && !open.back().insert(parsed.get<std::string>()).second)
          fail("duplicate field `" + parsed.get<std::string>() + "`");
        break;
      default: break;
    }
    return true;
  };
  try {
    return Json::parse(text.begin(), text.end(), callback, /*allow_exceptions=*/true);
  } catch (const ReadError& e) {
    // A duplicate member found by the callback arrives here after leaving the library's parser as
    // an exception.
    return Error::serialization(e.message());
  } catch (const nlohmann::json::parse_error& e) {
    // The library's own text quotes the input; report the position only.
    return Error::serialization("invalid json at byte " + std::to_string(e.byte));
  } catch (const nlohmann::json::exception& e) {
    return Error::serialization("invalid json (" + std::to_string(e.id) + ")");
  }
}

Result<std::string> dump(const Json& value) {
  try {
    // The library's dump throws by default on a string that is not valid UTF-8.
    return value.dump();
  } catch (const nlohmann::json::exception&) {
    return Error::serialization("value holds invalid UTF-8");
  }
}

std::string_view type_name(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "boolean";
    case Json::value_t::string: return "string";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer";
    case Json::value_t::number_float: return "floating point";
    case Json::value_t::object: return "map";
    case Json::value_t::array: return "sequence";
    default: return "value";
  }
}

void wrong_type(const Json& value, std::string_view expected) {
  fail("invalid type: " + std::string(type_name(value)) + ", expected " + std::string(expected));
}

std::string as_string(const Json& v) {
  if (!v.is_string()) wrong_type(v, "a string");
  return v.get_ref<const std::string&>();
}

// Parsed integers are stored as unsigned unless they are negative, so both kinds are handled.
// 9223372036854775808 is one above the i64 maximum and is refused; a bare cast would make it
// negative. A float such as 1.0 falls through to wrong_type, which throws.
std::int64_t as_i64(const Json& v) {
  if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<std::int64_t>();
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      fail("invalid value: integer out of range, expected i64");
    return static_cast<std::int64_t>(u);
  }
  wrong_type(v, "i64");
}

namespace {

// An unsigned integer of at most `max`; values built in memory from signed
// integers count as integers too, not only those parsed from text.
std::uint64_t unsigned_at_most(const Json& v, std::uint64_t max, const char* name) {
  // is_number_integer is true for signed and unsigned storage alike, so Json(5) passes and 1.0
  // stops here.
  if (!v.is_number_integer()) wrong_type(v, name);
  // The sign must be tested before the conversion: -1 as uint64_t is 18446744073709551615, which
  // would pass as a u64.
  if (!v.is_number_unsigned() && v.get<std::int64_t>() < 0)
    fail(std::string("invalid value: integer out of range, expected ") + name);
  auto u = v.get<std::uint64_t>();
  if (u > max) fail(std::string("invalid value: integer out of range, expected ") + name);
  return u;
}

}  // namespace

std::uint64_t as_u64(const Json& v) { return unsigned_at_most(v, std::numeric_limits<std::uint64_t>::max(), "u64"); }

std::uint32_t as_u32(const Json& v) {
  // The bound passed as max guarantees that the narrowing cast loses nothing.
  return static_cast<std::uint32_t>(unsigned_at_most(v, std::numeric_limits<std::uint32_t>::max(), "u32"));
}

std::uint16_t as_u16(const Json& v) {
  return static_cast<std::uint16_t>(unsigned_at_most(v, std::numeric_limits<std::uint16_t>::max(), "u16"));
}

bool as_bool(const Json& v) {
  if (!v.is_boolean()) wrong_type(v, "a boolean");
  return v.get<bool>();
}

double as_f64(const Json& v) {
  // Integers are accepted too, so 2 reads as 2.0; very large ones may be rounded to the nearest
  // double.
  if (!v.is_number()) wrong_type(v, "f64");
  return v.get<double>();
}

Uuid as_uuid(const Json& v) {
  if (!v.is_string()) wrong_type(v, "a formatted UUID string");
  auto parsed = ids::parse(v.get_ref<const std::string&>());
  if (!parsed) fail(parsed.error().to_string());
  return *parsed;
}

ContentHash as_hash(const Json& v) {
  if (!v.is_string()) wrong_type(v, "a content hash string");
  auto parsed = ContentHash::from_hex(v.get_ref<const std::string&>());
  if (!parsed) fail(parsed.error().to_string());
  return *parsed;
}

Object::Object(const Json& value, std::string_view expected) : value_(value) {
  // Checking here reports a wrong shape as such. Without it, the library's find would simply miss
  // on an array, and required would speak of a missing field.
  if (!value.is_object()) wrong_type(value, expected);
}

// Gives nullptr only when the name is absent. A member holding null gives a pointer to that null,
// so required lets it through and the type reader decides.
const Json* Object::find(std::string_view key) const {
  auto it = value_.find(key);
  return it == value_.end() ? nullptr : &*it;
}

const Json& Object::required(std::string_view key) const {
  const Json* v = find(key);
  if (v == nullptr) fail("missing field `" + std::string(key) + "`");
  return *v;
}

}  // namespace drive::json
