// Result<T>: a value or the engine's Error. Failures are values in this
// library; exceptions never cross a module border.
#pragma once

#include <cassert>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "drive/core/error.h"

namespace drive {

// Holds either a value or an Error, so a call's failure travels back as a return value. A function
// returns a plain value or an Error and the constructors wrap it; the caller tests ok() before
// reading either side. The macros at the end do that test and hand the Error to the enclosing
// function, whose own Result may carry a different type.
template <class T>
class [[nodiscard]] Result {
 public:
  using value_type = T;

  Result(const T& value) : v_(std::in_place_index<0>, value) {}
  Result(T&& value) : v_(std::in_place_index<0>, std::move(value)) {}
  // Lets a function return anything T can be built from. Error, T and Result itself are excluded
  // so that those go to their own constructors.
  template <class U,
            std::enable_if_t<std::is_constructible_v<T, U&&> && !std::is_same_v<std::decay_t<U>, T> &&
                                 !std::is_same_v<std::decay_t<U>, Error> &&
                                 !std::is_same_v<std::decay_t<U>, Result>,
                             int> = 0>
  Result(U&& value) : v_(std::in_place_index<0>, std::forward<U>(value)) {}
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { assert(ok()); return std::get<0>(v_); }
  const T& value() const& { assert(ok()); return std::get<0>(v_); }
  // Refers into this Result, so move it into an object before a temporary Result ends.
  T&& value() && { assert(ok()); return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const Error& error() const { assert(!ok()); return std::get<1>(v_); }
  // Moves the Error out but leaves the failed state: ok() stays false afterwards.
  Error take_error() { assert(!ok()); return std::get<1>(std::move(v_)); }

  // The fallback argument is evaluated even on success, and the stored value is copied, not moved.
  template <class U>
  T value_or(U&& fallback) const& { return ok() ? value() : static_cast<T>(std::forward<U>(fallback)); }

 private:
  std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  using value_type = void;

  Result() = default;
  Result(Error error) : error_(std::move(error)) {}

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  void value() const { assert(ok()); }

  const Error& error() const { assert(!ok()); return *error_; }
  Error take_error() { assert(!ok()); return std::move(*error_); }

 private:
  // Empty means success, so a default-constructed Status, or `return {};`, reports no failure.
  std::optional<Error> error_;
};

using Status = Result<void>;

inline Status ok() { return {}; }

}  // namespace drive

#define DRIVE_CONCAT_INNER(a, b) a##b
#define DRIVE_CONCAT(a, b) DRIVE_CONCAT_INNER(a, b)

// Return the error of a failed Result from the enclosing function.
#define DRIVE_TRY(expr)                                           \
  do {                                                            \
    auto&& drive_try_result_ = (expr);                            \
    if (!drive_try_result_.ok()) return drive_try_result_.take_error(); \
  } while (0)

// `DRIVE_ASSIGN(auto x, f());` declares x from the value of f() or returns its error.
#define DRIVE_ASSIGN(decl, expr) DRIVE_ASSIGN_IMPL(DRIVE_CONCAT(drive_assign_, __LINE__), decl, expr)
// Expands to several statements so that `decl` stays visible afterwards; it therefore needs a
// braced block, not a bare `if` branch.
#define DRIVE_ASSIGN_IMPL(tmp, decl, expr)         \
  auto tmp = (expr);                               \
  if (!tmp.ok()) return tmp.take_error();          \
  decl = std::move(tmp).value()
