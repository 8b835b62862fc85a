// The error value of the tools, the host and the film library's writers.
//
// An Error says what failed, on which path, and why, in one sentence meant for
// the user (`message`, which already names the path where there is one); its
// kind says what sort of failure it is, and each program turns the kind into
// its exit code in one place. `Result<T>` is a T or an Error, returned upward
// until a caller decides how to tell the user.
//
// The DOS player keeps its own 0/255 results and the film reader its
// `film::Reason`: they are the player's, and the machine's halt is its stop.
#pragma once

#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace kinema {

enum class ErrorKind : uint8_t {
  Usage,     // the command line or a setting is wrong (exit code 2)
  Input,     // something the user gave cannot be read or used
  Output,    // an output cannot be made or written
  Resource,  // the machine ran out of something (memory, threads)
};

class Error {
 public:
  Error(ErrorKind kind, std::string message, std::string path = {})
      : kind_(kind), message_(std::move(message)), path_(std::move(path)) {}

  static Error Usage(std::string message) { return Error(ErrorKind::Usage, std::move(message)); }
  static Error Input(std::string message, std::string path = {}) {
    return Error(ErrorKind::Input, std::move(message), std::move(path));
  }
  static Error Output(std::string message, std::string path = {}) {
    return Error(ErrorKind::Output, std::move(message), std::move(path));
  }
  static Error Resource(std::string message, std::string path = {}) {
    return Error(ErrorKind::Resource, std::move(message), std::move(path));
  }
  // "WHAT PATH: strerror(number)", the usual sentence of a failed system call.
  static Error FromErrno(ErrorKind kind, const std::string& what, const std::string& path, int number = errno);

  ErrorKind kind() const { return kind_; }
  // The whole sentence, as said to the user.
  const std::string& message() const { return message_; }
  // The file or directory it is about, or empty.
  const std::string& path() const { return path_; }

  // The same failure said with a prefix ("Could not convert: " + message).
  Error Prefixed(const std::string& prefix) const { return Error(kind_, prefix + message_, path_); }

 private:
  ErrorKind kind_;
  std::string message_;
  std::string path_;
};

// A value or the error that stopped it.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const Error& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, Error> state_;
};

// Success or the error: what a step that makes nothing returns.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  // Nothing: what KINEMA_TRY gives for a step that makes nothing.
  void value() const {}
  const Error& error() const { return error_; }

 private:
  Error error_{ErrorKind::Input, {}};
  bool failed_ = false;
};

using Status = Result<void>;

// The value of `expr`, a Result, or a return from the calling function with
// its error: `Film film = KINEMA_TRY(OpenFilm(path));`, or `KINEMA_TRY(Write());`
// for a Status. A statement expression (GCC and clang), so it can stand
// where a value is wanted.
#define KINEMA_TRY(expr)                                         \
  ({                                                             \
    auto kinemaTryResult_ = (expr);                              \
    if (!kinemaTryResult_) return kinemaTryResult_.error();      \
    std::move(kinemaTryResult_).value();                         \
  })

}  // namespace kinema
