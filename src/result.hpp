// Errors as values: every fallible operation returns a Result holding either its value or its
// module's own error. No exception crosses a module border; callers test the result and pass the
// error on (the QM_TRY macros keep that short).
#pragma once

#include <cassert>
#include <type_traits>
#include <utility>
#include <variant>

namespace quillmap {

/// The error half of a Result, made with `err(...)` so a function can `return err(e);`.
template <class E>
struct Err {
  E error;
};

template <class E>
Err<std::decay_t<E>> err(E&& e) {
  return Err<std::decay_t<E>>{std::forward<E>(e)};
}

/// Either a value of T or an error of E. T and E may be the same type.
template <class T, class E>
class [[nodiscard]] Result {
 public:
  using value_type = T;
  using error_type = E;

  template <class U = T, std::enable_if_t<std::is_constructible_v<T, U&&> &&
                                              !std::is_same_v<std::decay_t<U>, Result>,
                                          int> = 0>
  Result(U&& value) : v_(std::in_place_index<0>, std::forward<U>(value)) {}  // NOLINT

  template <class F, std::enable_if_t<std::is_constructible_v<E, F&&>, int> = 0>
  Result(Err<F> e) : v_(std::in_place_index<1>, std::move(e.error)) {}  // NOLINT

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return checked_value(); }
  const T& value() const& { return const_cast<Result*>(this)->checked_value(); }
  T&& value() && { return std::move(checked_value()); }

  E& error() & { return checked_error(); }
  const E& error() const& { return const_cast<Result*>(this)->checked_error(); }
  E&& error() && { return std::move(checked_error()); }

  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

 private:
  T& checked_value() {
    assert(ok() && "value() of a failed Result");
    return std::get<0>(v_);
  }
  E& checked_error() {
    assert(!ok() && "error() of a successful Result");
    return std::get<1>(v_);
  }
  std::variant<T, E> v_;
};

/// A Result without a value: success, or an error of E.
template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  Result() = default;
  template <class F, std::enable_if_t<std::is_constructible_v<E, F&&>, int> = 0>
  Result(Err<F> e) : v_(std::in_place_index<1>, std::move(e.error)) {}  // NOLINT

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  E& error() & { return checked_error(); }
  const E& error() const& { return const_cast<Result*>(this)->checked_error(); }
  E&& error() && { return std::move(checked_error()); }

 private:
  E& checked_error() {
    assert(!ok() && "error() of a successful Result");
    return std::get<1>(v_);
  }
  std::variant<std::monostate, E> v_;
};

}  // namespace quillmap

// Each expansion names its temporary with __COUNTER__, so that two on one line (a macro that
// expands to several, say) never clash.
// clang-format off
#define QM_CONCAT_INNER(a, b) a##b
#define QM_CONCAT(a, b) QM_CONCAT_INNER(a, b)

/// `QM_TRY(auto x, expr);` binds the value of `expr` or returns its error from the function.
#define QM_TRY(decl, expr) QM_TRY_IMPL(QM_CONCAT(qm_try_, __COUNTER__), decl, expr, return)
/// The same inside a coroutine: the error is passed on with co_return.
#define QM_CO_TRY(decl, expr) QM_TRY_IMPL(QM_CONCAT(qm_try_, __COUNTER__), decl, expr, co_return)
#define QM_TRY_IMPL(tmp, decl, expr, ret)                     \
  auto tmp = (expr);                                          \
  if (!tmp.ok()) ret ::quillmap::err(std::move(tmp).error()); \
  decl = std::move(tmp).value()

/// `QM_CHECK(expr);` returns the error of a Result<void, E> (or any Result) when it failed.
#define QM_CHECK(expr) QM_CHECK_IMPL(QM_CONCAT(qm_check_, __COUNTER__), expr, return)
#define QM_CO_CHECK(expr) QM_CHECK_IMPL(QM_CONCAT(qm_check_, __COUNTER__), expr, co_return)
#define QM_CHECK_IMPL(tmp, expr, ret) \
  auto tmp = (expr);                  \
  if (!tmp.ok()) ret ::quillmap::err(std::move(tmp).error())
// clang-format on
