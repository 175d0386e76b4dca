// Records: fixed member lists written in declaration order and read by the
// strict rules (missing, duplicate and extra members; object or array form).
//
// A record type opts in with a specialisation:
//   template <> struct json::RecordInfo<AiUsage> {
//     static constexpr std::string_view name = "AiUsage";
//     static constexpr auto members = std::make_tuple(
//         json::member("quota", &AiUsage::quota), ...);
//   };
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "base/result.h"
#include "json/reader.h"
#include "json/value.h"
#include "json/writer.h"

namespace larkpen::json {

// Maps C++ structs to and from JSON through a compile-time tuple of member names and member
// pointers. Two reading paths mirror each other: read pulls straight from a ByteReader, so its
// failures carry a position, while from_value walks a Value that is already parsed. Both pick a
// branch by member type, recurse for vectors and nested records, and find members through the same
// tuple helpers. Writing goes through to_json and write_any, which walk that tuple in order. Types
// the branches do not know are refused at compile time.
template <typename Class, typename Type>
struct Member {
  std::string_view name;
  Type Class::*pointer;
  using type = Type;
};

template <typename Class, typename Type>
constexpr Member<Class, Type> member(std::string_view name, Type Class::*pointer) {
  return {name, pointer};
}

// Left undefined, so a type without a specialisation fails IsRecord. The specialisation must be
// visible before the first use of IsRecord for that type. The order of `members` matters: it is
// the order of writing and the meaning of each position in the array form.
template <typename T>
struct RecordInfo;

template <typename T>
concept IsRecord = requires {
  RecordInfo<T>::name;
  RecordInfo<T>::members;
};

template <typename T>
struct IsVector : std::false_type {};
template <typename E>
struct IsVector<std::vector<E>> : std::true_type {};
// Only writing knows optionals. The readers have no branch for them, so reading a record with an
// optional member does not compile.
template <typename T>
struct IsOptional : std::false_type {};
template <typename E>
struct IsOptional<std::optional<E>> : std::true_type {};

// JSON text written elsewhere and inserted as one value.
struct RawJson {
  std::string text;
};

namespace detail {

template <IsRecord T>
constexpr size_t member_count() {
  return std::tuple_size_v<std::decay_t<decltype(RecordInfo<T>::members)>>;
}

template <IsRecord T>
std::string record_text() {
  return "struct " + std::string(RecordInfo<T>::name);
}

// Completes the "invalid length" texts, for example "struct AiUsage with 2 elements", or "with 1
// element" for a single member.
template <IsRecord T>
std::string record_array_text() {
  constexpr size_t n = member_count<T>();
  return record_text<T>() + " with " + std::to_string(n) + (n == 1 ? " element" : " elements");
}

// The second half of a type failure. The integer names "u8" and "u64" tell the user the accepted
// range as well as the kind.
template <typename T>
std::string expectation() {
  if constexpr (std::is_same_v<T, std::string>) return "a string";
  else if constexpr (std::is_same_v<T, bool>) return "a boolean";
  else if constexpr (std::is_same_v<T, uint8_t>) return "u8";
  else if constexpr (std::is_same_v<T, uint64_t>) return "u64";
  else if constexpr (IsVector<T>::value) return "a sequence";
  else if constexpr (IsRecord<T>) return record_text<T>();
  else return "any value";
}

inline std::string invalid_type(const std::string& found, const std::string& expected) {
  return "invalid type: " + found + ", expected " + expected;
}
inline std::string invalid_value(const std::string& found, const std::string& expected) {
  return "invalid value: " + found + ", expected " + expected;
}

// The failure text for a number read where an unsigned integer of at most
// `max` was expected, or empty when it fits.
inline std::string unsigned_fault(const Number& n, uint64_t max, const std::string& expected) {
  switch (n.kind) {
    // With a max of 255, 255 gives the empty text and 256 gives "invalid value: integer `256`,
    // expected u8". A negative integer is also a wrong value, but a float such as 1.5 is a wrong
    // type.
    case Number::Kind::PositiveInteger:
      return n.positive <= max ? std::string() : invalid_value(describe_number(n), expected);
    case Number::Kind::NegativeInteger: return invalid_value(describe_number(n), expected);
    case Number::Kind::Float: return invalid_type(describe_number(n), expected);
  }
  return {};
}

// Finds the member whose name matches exactly; -1 for an extra member.
template <IsRecord T>
int member_index(std::string_view name) {
  int found = -1;
  int index = 0;
  // The fold visits members in tuple order, with `index` counting along. The `found < 0` test
  // keeps the first match if two members share a name.
  std::apply([&](const auto&... m) { ((found = (found < 0 && m.name == name) ? index : found, ++index), ...); },
             RecordInfo<T>::members);
  return found;
}

// Calls fn(member) for the member at index i.
template <IsRecord T, typename Fn>
auto with_member(size_t i, Fn&& fn) {
  size_t index = 0;
  Result<void> result;
  std::apply([&](const auto&... m) { ((index++ == i ? (void)(result = fn(m)) : (void)0), ...); },
             RecordInfo<T>::members);
  return result;
}

template <IsRecord T>
std::string_view member_name(size_t i) {
  std::string_view name;
  size_t index = 0;
  std::apply([&](const auto&... m) { ((index++ == i ? (void)(name = m.name) : (void)0), ...); },
             RecordInfo<T>::members);
  return name;
}

// ---- Reading from bytes ----

template <typename T>
Result<T> read_bytes(ByteReader& r, int depth);

template <IsRecord T>
Result<T> read_record_bytes(ByteReader& r, int depth) {
  constexpr size_t n = member_count<T>();
  T record{};
  int c = r.peek_after_whitespace();
  if (c == '{') {
    TRY_VOID(r.check_depth(depth));
    r.advance();
    // Tracks members by tuple index, for both the duplicate check and the missing check after the
    // loop.
    std::array<bool, n> seen{};
    for (bool first = true; TRY(r.object_continues(first)); first = false) {
      auto name = TRY(r.string());
      int index = member_index<T>(name);
      // Checked before the colon and value are read, so the failure points at the repeated name.
      // Extra members have no index, so repeats of them pass.
      if (index >= 0 && seen[static_cast<size_t>(index)]) {
        return r.fail("duplicate field `" + name + "`");
      }
      TRY_VOID(r.object_colon());
      if (index < 0) {
        // The value still has to be consumed, or the next object_continues would start in the
        // middle of it.
        TRY_VOID(r.skip_value(depth + 1));
        continue;
      }
      seen[static_cast<size_t>(index)] = true;
      // TRY inside the lambda returns from the lambda only, so its failure travels out through
      // with_member to the outer TRY_VOID.
      TRY_VOID(with_member<T>(static_cast<size_t>(index), [&](const auto& m) -> Result<void> {
        record.*(m.pointer) = TRY(read_bytes<typename std::decay_t<decltype(m)>::type>(r, depth + 1));
        return {};
      }));
    }
    // Runs in declaration order, so with several members absent the first declared one is named.
    for (size_t i = 0; i < n; ++i) {
      if (!seen[i]) return r.fail("missing field `" + std::string(member_name<T>(i)) + "`");
    }
    return record;
  }
  if (c == '[') {
    TRY_VOID(r.check_depth(depth));
    r.advance();
    for (size_t i = 0; i < n; ++i) {
      // An early end reports how many elements were read: `[1]` for a two-member record gives
      // "invalid length 1". A longer array is left to array_end.
      if (!TRY(r.array_continues(i == 0))) {
        return r.fail("invalid length " + std::to_string(i) + ", expected " + record_array_text<T>());
      }
      TRY_VOID(with_member<T>(i, [&](const auto& m) -> Result<void> {
        record.*(m.pointer) = TRY(read_bytes<typename std::decay_t<decltype(m)>::type>(r, depth + 1));
        return {};
      }));
    }
    TRY_VOID(r.array_end());
    return record;
  }
  auto found = TRY(r.describe_unexpected());
  return r.fail(invalid_type(found, record_text<T>()));
}

template <typename T>
Result<T> read_bytes(ByteReader& r, int depth) {
  if constexpr (std::is_same_v<T, Value>) {
    return r.value(depth);
  } else if constexpr (IsRecord<T>) {
    return read_record_bytes<T>(r, depth);
  } else {
    // Leaves the cursor on the first byte of the value, where string() and number() must start. A
    // byte that fits no branch falls through to the type failure at the end.
    int c = r.peek_after_whitespace();
    if constexpr (std::is_same_v<T, std::string>) {
      if (c == '"') return r.string();
    } else if constexpr (std::is_same_v<T, bool>) {
      if (c == 't' || c == 'f') {
        // The first byte only selects the branch; value() reads and checks the whole word.
        auto v = TRY(r.value(depth));
        return v.as_bool();
      }
    } else if constexpr (std::is_same_v<T, uint8_t> || std::is_same_v<T, uint64_t>) {
      // '-' is let in so that a negative number gets unsigned_fault's "invalid value" text rather
      // than the type failure below.
      if (c == '-' || (c >= '0' && c <= '9')) {
        auto n = TRY(r.number());
        auto fault = unsigned_fault(n, std::numeric_limits<T>::max(), expectation<T>());
        if (!fault.empty()) return r.fail(fault);
        // The fault check has already ruled out negatives, floats and anything above T's maximum,
        // so the cast loses nothing.
        return static_cast<T>(n.positive);
      }
    } else if constexpr (IsVector<T>::value) {
      if (c == '[') {
        TRY_VOID(r.check_depth(depth));
        r.advance();
        T items;
        for (bool first = true; TRY(r.array_continues(first)); first = false) {
          items.push_back(TRY(read_bytes<typename T::value_type>(r, depth + 1)));
        }
        return items;
      }
    } else {
      // The condition depends on T, so it fires only when this branch is instantiated.
      static_assert(sizeof(T) == 0, "unsupported member type");
    }
    auto found = TRY(r.describe_unexpected());
    return r.fail(invalid_type(found, expectation<T>()));
  }
}

// ---- Reading from a value ----

template <typename T>
Result<T> read_value(const Value& v);

template <IsRecord T>
Result<T> read_record_value(const Value& v) {
  constexpr size_t n = member_count<T>();
  T record{};
  if (v.is_object()) {
    // Serves only the missing check here; unlike the byte reader, this path has no duplicate
    // failure.
    std::array<bool, n> seen{};
    // Plain references rather than a structured binding: clang 14 cannot
    // capture a binding in the lambda below.
    for (const auto& entry : v.as_object()) {
      const std::string& name = entry.first;
      const Value& member_value = entry.second;
      int index = member_index<T>(name);
      if (index < 0) continue;
      seen[static_cast<size_t>(index)] = true;
      TRY_VOID(with_member<T>(static_cast<size_t>(index), [&](const auto& m) -> Result<void> {
        record.*(m.pointer) = TRY(read_value<typename std::decay_t<decltype(m)>::type>(member_value));
        return {};
      }));
    }
    for (size_t i = 0; i < n; ++i) {
      if (!seen[i]) return make_error("missing field `" + std::string(member_name<T>(i)) + "`");
    }
    return record;
  }
  if (v.is_array()) {
    const auto& items = v.as_array();
    // Elements are read before the length is judged, so a bad element is reported ahead of a wrong
    // length. The double bound keeps the loop inside both the record and the array.
    for (size_t i = 0; i < n && i < items.size(); ++i) {
      TRY_VOID(with_member<T>(i, [&](const auto& m) -> Result<void> {
        record.*(m.pointer) = TRY(read_value<typename std::decay_t<decltype(m)>::type>(items[i]));
        return {};
      }));
    }
    if (items.size() < n) {
      return make_error("invalid length " + std::to_string(items.size()) + ", expected " + record_array_text<T>());
    }
    if (items.size() > n) {
      return make_error("invalid length " + std::to_string(items.size()) + ", expected fewer elements in array");
    }
    return record;
  }
  return make_error(invalid_type(describe(v), record_text<T>()));
}

template <typename T>
Result<T> read_value(const Value& v) {
  if constexpr (std::is_same_v<T, Value>) {
    return v;
  } else if constexpr (IsRecord<T>) {
    return read_record_value<T>(v);
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (v.is_string()) return v.as_string();
  } else if constexpr (std::is_same_v<T, bool>) {
    if (v.is_bool()) return v.as_bool();
  } else if constexpr (std::is_same_v<T, uint8_t> || std::is_same_v<T, uint64_t>) {
    if (v.is_number()) {
      auto fault = unsigned_fault(v.as_number(), std::numeric_limits<T>::max(), expectation<T>());
      if (!fault.empty()) return make_error(fault);
      return static_cast<T>(v.as_number().positive);
    }
  } else if constexpr (std::is_same_v<T, std::vector<uint8_t>>) {
    if (const auto* bytes = v.packed_bytes()) return *bytes;
    if (v.is_array()) {
      T items;
      items.reserve(v.array_size());
      for (const auto& item : v.as_array()) items.push_back(TRY(read_value<uint8_t>(item)));
      return items;
    }
  } else if constexpr (IsVector<T>::value) {
    if (v.is_array()) {
      T items;
      for (const auto& item : v.as_array()) items.push_back(TRY(read_value<typename T::value_type>(item)));
      return items;
    }
  } else {
    static_assert(sizeof(T) == 0, "unsupported member type");
  }
  return make_error(invalid_type(describe(v), expectation<T>()));
}

// ---- Writing ----

template <typename T>
void write_any(Writer& w, const T& v) {
  if constexpr (std::is_same_v<T, std::string>) {
    w.string(v);
  } else if constexpr (std::is_same_v<T, bool>) {
    w.boolean(v);
  } else if constexpr (std::is_same_v<T, uint8_t> || std::is_same_v<T, uint64_t>) {
    w.unsigned_integer(v);
  } else if constexpr (std::is_same_v<T, Value>) {
    w.value(v);
  } else if constexpr (std::is_same_v<T, RawJson>) {
    w.raw(v.text);
  } else if constexpr (std::is_same_v<T, std::nullptr_t>) {
    w.null();
  } else if constexpr (IsOptional<T>::value) {
    // An empty optional becomes null. As a record member its key is still written, so the set of
    // keys never varies.
    if (v) write_any(w, *v);
    else w.null();
  } else if constexpr (IsVector<T>::value) {
    w.begin_array();
    for (const auto& item : v) write_any(w, item);
    w.end_array();
  } else if constexpr (IsRecord<T>) {
    w.begin_object();
    // The comma operator fixes the order: each key is written before its value, and members follow
    // the tuple.
    std::apply([&](const auto&... m) { ((w.key(m.name), write_any(w, v.*(m.pointer))), ...); },
               RecordInfo<T>::members);
    w.end_object();
  } else {
    static_assert(sizeof(T) == 0, "unsupported type");
  }
}

}  // namespace detail

// Reads a complete text as T (a record, a member type or a Value).
template <typename T>
Result<T> read(std::string_view text) {
  detail::ByteReader reader(text);
  auto value = TRY(detail::read_bytes<T>(reader, 0));
  // read_bytes stops after one value, so without this step trailing text such as the `x` in `1 x`
  // would be accepted.
  TRY_VOID(reader.finish());
  return value;
}

// Reads T from a value already parsed; failure texts carry no position.
template <typename T>
Result<T> from_value(const Value& v) {
  return detail::read_value<T>(v);
}

// The compact text of a record, a member type, a Value, std::nullptr_t or std::optional.
template <typename T>
std::string to_json(const T& v) {
  Writer w;
  detail::write_any(w, v);
  return std::move(w).text();
}

}  // namespace larkpen::json
