// Refusal: one error answer of the service (status, code, detail and the
// node as the service holds it), and Outcome<T>: a value or a refusal. The
// model's operations return these; the HTTP layer turns a refusal into an
// error body.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "drive/core/remote_node.h"

namespace drive::fake {

struct Refusal {
  std::uint16_t status = 500;
  std::string code;
  std::string detail;
  std::optional<ApiNode> current;
};

inline Refusal refuse(std::uint16_t status, std::string code, std::string detail = {},
                      std::optional<ApiNode> current = std::nullopt) {
  return Refusal{status, std::move(code), std::move(detail), std::move(current)};
}

struct Done {};

template <class T>
class Outcome {
 public:
  Outcome(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Outcome(Refusal refusal) : v_(std::in_place_index<1>, std::move(refusal)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  T& operator*() { return value(); }
  T* operator->() { return &value(); }
  const Refusal& refusal() const { return std::get<1>(v_); }

 private:
  std::variant<T, Refusal> v_;
};

}  // namespace drive::fake
