#pragma once

#include <type_traits>
#include <utility>
#include <variant>

#include "common/command_error.h"

namespace corvanta {

// Wraps an error so that Result<T, E> can be built from it even when T and E are alike.
template <class E>
struct Err {
  E error;
};
template <class E>
Err(E) -> Err<E>;

// A value or an error. Errors are values: command bodies return these, they never throw. When T and
// E are the same type a plain value is the value; errors are then built with Err{...}.
template <class T, class E = CommandError>
class [[nodiscard]] Result {
 public:
  using value_type = T;
  using error_type = E;

  template <class U = T,
            std::enable_if_t<std::is_constructible_v<T, U&&> &&
                                 !std::is_same_v<std::decay_t<U>, Result> &&
                                 !std::is_same_v<std::decay_t<U>, Err<E>> &&
                                 (std::is_same_v<T, E> || !std::is_same_v<std::decay_t<U>, E>),
                             int> = 0>
  Result(U&& value) : state_(std::in_place_index<0>, std::forward<U>(value)) {}

  template <class F = E, std::enable_if_t<!std::is_same_v<F, T>, int> = 0>
  Result(E error) : state_(std::in_place_index<1>, std::move(error)) {}

  template <class F>
  Result(Err<F> error) : state_(std::in_place_index<1>, std::move(error.error)) {}

  bool ok() const noexcept { return state_.index() == 0; }
  explicit operator bool() const noexcept { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const E& error() const& { return std::get<1>(state_); }
  E&& error() && { return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, E> state_;
};

// Success without a value.
struct Unit {
  friend bool operator==(Unit, Unit) noexcept { return true; }
};

template <class E = CommandError>
using Status = Result<Unit, E>;

inline Status<> ok_status() { return Unit{}; }

}  // namespace corvanta
