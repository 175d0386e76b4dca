// The wire shape of a type as data, so a command's answer can be described
// from the very type its body returns: "string", "boolean", "u8", "u64",
// "null", "any" (JSON passed through), {"list": shape}, {"optional": shape}
// or {"record": name}. Each record met on the way is described once, with
// its fields in declaration order.
#pragma once

#include <map>
#include <string>
#include <type_traits>

#include "json/record.h"

namespace larkpen::json {

// Record name -> its fields as a JSON array of {"key", "type"}.
using RecordShapes = std::map<std::string, std::string, std::less<>>;

template <typename T>
void write_shape(Writer& w, RecordShapes& records);

namespace detail {

template <typename T>
void write_wrapped_shape(Writer& w, RecordShapes& records, std::string_view wrapper) {
  w.begin_object();
  w.key(wrapper);
  write_shape<T>(w, records);
  w.end_object();
}

template <IsRecord T>
void describe_record(RecordShapes& records) {
  std::string name(RecordInfo<T>::name);
  if (records.contains(name)) return;
  records[name];  // held before the fields, so a record that names itself ends here
  Writer fields;
  fields.begin_array();
  std::apply(
      [&](const auto&... m) {
        ((fields.begin_object(), fields.key("key"), fields.string(m.name), fields.key("type"),
          write_shape<typename std::decay_t<decltype(m)>::type>(fields, records), fields.end_object()),
         ...);
      },
      RecordInfo<T>::members);
  fields.end_array();
  records[name] = std::move(fields).text();
}

}  // namespace detail

template <typename T>
void write_shape(Writer& w, RecordShapes& records) {
  if constexpr (std::is_void_v<T> || std::is_same_v<T, std::nullptr_t>) {
    w.string("null");
  } else if constexpr (std::is_same_v<T, std::string>) {
    w.string("string");
  } else if constexpr (std::is_same_v<T, bool>) {
    w.string("boolean");
  } else if constexpr (std::is_same_v<T, uint8_t>) {
    w.string("u8");
  } else if constexpr (std::is_same_v<T, uint64_t>) {
    w.string("u64");
  } else if constexpr (std::is_same_v<T, Value> || std::is_same_v<T, RawJson>) {
    w.string("any");
  } else if constexpr (IsOptional<T>::value) {
    detail::write_wrapped_shape<typename T::value_type>(w, records, "optional");
  } else if constexpr (IsVector<T>::value) {
    detail::write_wrapped_shape<typename T::value_type>(w, records, "list");
  } else if constexpr (IsRecord<T>) {
    w.begin_object();
    w.key("record");
    w.string(RecordInfo<T>::name);
    w.end_object();
    detail::describe_record<T>(records);
  } else {
    static_assert(sizeof(T) == 0, "a type without a wire shape");
  }
}

}  // namespace larkpen::json
