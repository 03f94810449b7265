// The one strict JSON layer of the engine, over nlohmann-json.
//
// Reading rules for every record the engine reads (API bodies, store
// payloads, marker files): unknown members are ignored; a missing required
// member, a member of the wrong type and a member given twice all fail; a
// default applies only to a missing member (null there is a wrong type).
// Error messages name the kind of failure, the member or the expected record,
// and the byte position for syntax errors, but never quote the body: a body
// can hold a token.
//
// Readers throw json::ReadError internally; `json::read` and `json::guard`
// turn it into Error::Serialization at the module edge. Writers build
// ordered_json so members appear in the record's field order.
//
// Records plug in with two free functions found by argument-dependent lookup:
//   void to_json(json::Json&, const T&);                       // writing
//   T drive_read(const json::Json&, std::type_identity<T>);    // reading
#pragma once

#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "drive/core/hash.h"
#include "drive/core/ids.h"
#include "drive/core/result.h"

namespace drive::json {

using Json = nlohmann::ordered_json;

class ReadError : public std::exception {
 public:
  explicit ReadError(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

[[noreturn]] void fail(std::string message);

// Parses exactly one JSON value followed only by white space; members given
// twice in one object fail.
Result<Json> parse(std::string_view text);

// Compact text; invalid UTF-8 in a string gives Error::Serialization.
Result<std::string> dump(const Json& value);

// "string", "integer", "object", ... for messages.
std::string_view type_name(const Json& value);
[[noreturn]] void wrong_type(const Json& value, std::string_view expected);

std::string as_string(const Json& value);
std::int64_t as_i64(const Json& value);
std::uint64_t as_u64(const Json& value);
std::uint32_t as_u32(const Json& value);
std::uint16_t as_u16(const Json& value);
bool as_bool(const Json& value);
double as_f64(const Json& value);
Uuid as_uuid(const Json& value);
ContentHash as_hash(const Json& value);

template <class T>
T get(const Json& value);

// A JSON object read as one record: `expected` names the record in messages
// ("struct NodeState").
class Object {
 public:
  Object(const Json& value, std::string_view expected);

  // Missing member: nullptr.
  const Json* find(std::string_view key) const;
  const Json& required(std::string_view key) const;

  template <class T>
  T req(std::string_view key) const { return get<T>(required(key)); }

  // Missing or null: no value.
  template <class T>
  std::optional<T> opt(std::string_view key) const {
    const Json* v = find(key);
    if (v == nullptr || v->is_null()) return std::nullopt;
    return get<T>(*v);
  }

  // Missing: the default; null is a wrong type like any other.
  template <class T>
  T def(std::string_view key, T fallback) const {
    const Json* v = find(key);
    return v == nullptr ? std::move(fallback) : get<T>(*v);
  }

  const Json& value() const { return value_; }

 private:
  const Json& value_;
};

namespace detail {
template <class T> struct is_vector : std::false_type {};
template <class T, class A> struct is_vector<std::vector<T, A>> : std::true_type {};
template <class T> struct is_optional : std::false_type {};
template <class T> struct is_optional<std::optional<T>> : std::true_type {};
template <class T> struct is_id : std::false_type {};
template <class Tag> struct is_id<BasicId<Tag>> : std::true_type {};
}  // namespace detail

template <class T>
T get(const Json& value) {
  if constexpr (std::is_same_v<T, std::string>) {
    return as_string(value);
  } else if constexpr (std::is_same_v<T, bool>) {
    return as_bool(value);
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    return as_i64(value);
  } else if constexpr (std::is_same_v<T, std::uint64_t>) {
    return as_u64(value);
  } else if constexpr (std::is_same_v<T, std::uint32_t>) {
    return as_u32(value);
  } else if constexpr (std::is_same_v<T, std::uint16_t>) {
    return as_u16(value);
  } else if constexpr (std::is_same_v<T, double>) {
    return as_f64(value);
  } else if constexpr (std::is_same_v<T, ContentHash>) {
    return as_hash(value);
  } else if constexpr (detail::is_id<T>::value) {
    return T::from_bytes(as_uuid(value));
  } else if constexpr (std::is_same_v<T, Json>) {
    return value;
  } else if constexpr (detail::is_optional<T>::value) {
    if (value.is_null()) return T{};
    return T{get<typename T::value_type>(value)};
  } else if constexpr (detail::is_vector<T>::value) {
    if (!value.is_array()) wrong_type(value, "a sequence");
    T out;
    out.reserve(value.size());
    for (const auto& item : value) out.push_back(get<typename T::value_type>(item));
    return out;
  } else {
    return drive_read(value, std::type_identity<T>{});
  }
}

// Runs a reader; a ReadError or a library exception becomes
// Error::Serialization with the reader's message.
template <class F>
auto guard(F&& f) -> Result<std::invoke_result_t<F>> {
  try {
    if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
      f();
      return {};
    } else {
      return f();
    }
  } catch (const ReadError& e) {
    return Error::serialization(e.message());
  } catch (const nlohmann::json::exception& e) {
    return Error::serialization(std::string("invalid json value (") + std::to_string(e.id) + ")");
  } catch (const std::bad_alloc&) {
    return Error::serialization("out of memory");
  }
}

// Parses `text` and reads one T from it.
template <class T>
Result<T> read(std::string_view text) {
  auto parsed = parse(text);
  if (!parsed) return parsed.take_error();
  return guard([&] { return get<T>(*parsed); });
}

// Writes one record compactly.
template <class T>
Result<std::string> write(const T& record) {
  try {
    Json j = record;
    return dump(j);
  } catch (const nlohmann::json::exception& e) {
    return Error::serialization(std::string("cannot write value (") + std::to_string(e.id) + ")");
  }
}

}  // namespace drive::json

namespace nlohmann {
// Ids and hashes are written as their text forms.
template <class Tag>
struct adl_serializer<drive::BasicId<Tag>> {
  template <class J>
  static void to_json(J& j, const drive::BasicId<Tag>& id) { j = id.to_string(); }
};
template <>
struct adl_serializer<drive::ContentHash> {
  template <class J>
  static void to_json(J& j, const drive::ContentHash& h) { j = h.to_hex(); }
};
template <class T>
struct adl_serializer<std::optional<T>> {
  template <class J>
  static void to_json(J& j, const std::optional<T>& v) {
    if (v) j = *v; else j = nullptr;
  }
};
}  // namespace nlohmann
