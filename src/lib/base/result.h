// Result<T>: a value or the error text a command answers with.
#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace larkpen {

// The command interface has no error codes, only texts, so an error is its message.
struct Error {
  std::string message;
};

inline Error make_error(std::string message) { return Error{std::move(message)}; }

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : m_storage(std::in_place_index<0>, std::move(value)) {}  // NOLINT(google-explicit-constructor)
  Result(Error error) : m_storage(std::in_place_index<1>, std::move(error)) {}  // NOLINT(google-explicit-constructor)

  bool ok() const { return m_storage.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(m_storage); }
  const T& value() const& { return std::get<0>(m_storage); }
  T&& value() && { return std::get<0>(std::move(m_storage)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const Error& error() const& { return std::get<1>(m_storage); }
  Error&& error() && { return std::get<1>(std::move(m_storage)); }

 private:
  std::variant<T, Error> m_storage;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : m_error(std::move(error)), m_failed(true) {}  // NOLINT(google-explicit-constructor)

  bool ok() const { return !m_failed; }
  explicit operator bool() const { return ok(); }
  const Error& error() const& { return m_error; }
  Error&& error() && { return std::move(m_error); }

 private:
  Error m_error;
  bool m_failed = false;
};

// Prefixes a lower failure with this layer's words, as the error texts do ("…失败: " + cause).
inline Error with_prefix(std::string_view prefix, const Error& cause) {
  return Error{std::string(prefix) + cause.message};
}

}  // namespace larkpen

// Propagates an error out of the enclosing function, otherwise yields the value.
#define LARKPEN_TRY_CONCAT2(a, b) a##b
#define LARKPEN_TRY_CONCAT(a, b) LARKPEN_TRY_CONCAT2(a, b)
#define TRY(expr)                                                              \
  ({                                                                           \
    auto&& LARKPEN_TRY_CONCAT(try_result_, __LINE__) = (expr);                 \
    if (!LARKPEN_TRY_CONCAT(try_result_, __LINE__).ok())                       \
      return std::move(LARKPEN_TRY_CONCAT(try_result_, __LINE__)).error();     \
    std::move(LARKPEN_TRY_CONCAT(try_result_, __LINE__)).value();              \
  })
// For Result<void>, where there is no value to yield.
#define TRY_VOID(expr)                                                         \
  do {                                                                         \
    auto&& LARKPEN_TRY_CONCAT(try_result_, __LINE__) = (expr);                 \
    if (!LARKPEN_TRY_CONCAT(try_result_, __LINE__).ok())                       \
      return std::move(LARKPEN_TRY_CONCAT(try_result_, __LINE__)).error();     \
  } while (false)
