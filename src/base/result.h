#pragma once
// The one shape of a fallible call's answer: a value, or a Failure that says why.
//
// Result<T> is std::expected<T, Failure> where the standard library has it. The
// compilers of this tree's builds (C++20, and clang 14 for the fuzzers) do not, so
// a small stand-in with the same member names serves until they do: callers use
// only has_value / operator bool, value, error, operator* / ->, value_or.

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#if defined(__has_include) && __has_include(<version>)
#include <version>
#endif
#if defined(__cpp_lib_expected) && __cpp_lib_expected >= 202202L
#include <expected>
#define BV_HAVE_STD_EXPECTED 1
#endif

namespace bv {

// What kind of trouble a failure is: what the user is told, and what a caller may
// do about it (try again, log in, free some space), depends on it.
enum class FailureKind {
  Network,          // no usable answer: the connection, a time-out, a broken body
  Site,             // the site answered but gave nothing usable (an unknown shape)
  RiskControl,      // the site's risk control refused (412, -412, -352, a captcha)
  RegionOrPayment,  // a region, membership or payment limit
  Removed,          // the item is gone, hidden or under review
  NotFound,         // no such item or id
  Login,            // the answer needs a login the program does not have
  Disk,             // a local file or folder could not be read or written
  Busy,             // another job holds what this one needs
  MediaTool,        // ffmpeg could not be started, or failed
  NoKeyring,        // no keyring service to keep a secret in; it lasts only for the run
  Keyring,          // the keyring answered with an error, or not in time
  Damaged,          // a stored file of the program's own is unreadable
  Usage,            // the caller asked for something that cannot be
  Stopped,          // the caller asked to stop
  Internal,         // a fault of the program itself
};

// A short English name of the kind ("network", "disk"), for logs and tests.
std::string_view FailureKindName(FailureKind kind);

struct Failure {
  FailureKind kind = FailureKind::Internal;
  std::string message;  // what the user is told, or the cause in a few words
  std::string path;     // the file or folder concerned, when there is one
  int error = 0;        // errno of the failing call, read where it was set; 0 when none
};

#ifdef BV_HAVE_STD_EXPECTED
template <class T>
using Result = std::expected<T, Failure>;
using Unexpected = std::unexpected<Failure>;
#else
// Wraps a Failure on its way into a Result, as std::unexpected does.
class Unexpected {
 public:
  explicit Unexpected(Failure failure) : failure_(std::move(failure)) {}
  Failure& error() & { return failure_; }
  Failure&& error() && { return std::move(failure_); }

 private:
  Failure failure_;
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result()
    requires std::is_default_constructible_v<T>
      : state_(std::in_place_index<0>) {}
  Result(const T& value) : state_(std::in_place_index<0>, value) {}
  Result(T&& value) : state_(std::in_place_index<0>, std::move(value)) {}
  template <class U>
    requires(std::is_constructible_v<T, U &&> && !std::is_same_v<std::decay_t<U>, T> &&
             !std::is_same_v<std::decay_t<U>, Unexpected> &&
             !std::is_same_v<std::decay_t<U>, Result>)
  Result(U&& value) : state_(std::in_place_index<0>, std::forward<U>(value)) {}
  Result(Unexpected failure) : state_(std::in_place_index<1>, std::move(failure).error()) {}

  bool has_value() const { return state_.index() == 0; }
  explicit operator bool() const { return has_value(); }
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  template <class U>
  T value_or(U&& fallback) const& {
    return has_value() ? value() : static_cast<T>(std::forward<U>(fallback));
  }
  Failure& error() & { return std::get<1>(state_); }
  const Failure& error() const& { return std::get<1>(state_); }
  Failure&& error() && { return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, Failure> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Unexpected failure) : failure_(std::move(failure).error()), failed_(true) {}

  bool has_value() const { return !failed_; }
  explicit operator bool() const { return has_value(); }
  void value() const {}
  void operator*() const {}
  Failure& error() & { return failure_; }
  const Failure& error() const& { return failure_; }
  Failure&& error() && { return std::move(failure_); }

 private:
  Failure failure_;
  bool failed_ = false;
};
#endif

// The failure on its way into a Result: `return Fail(FailureKind::Disk, why, path, errno);`.
inline Unexpected Fail(FailureKind kind, std::string message, std::string path = {},
                       int error = 0) {
  return Unexpected(Failure{kind, std::move(message), std::move(path), error});
}
inline Unexpected Fail(Failure failure) { return Unexpected(std::move(failure)); }

}  // namespace bv
