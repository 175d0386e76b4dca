// The JSON reader on any bytes: a value that reads writes a text that reads
// back to the same value; a record that reads writes back the same text, and
// reading it from the parsed value gives the same record.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "json/reader.h"
#include "json/record.h"
#include "json/writer.h"

namespace larkpen {

// One record with every member type the reader knows.
struct FuzzInner {
  uint8_t level = 0;
  std::vector<std::string> names;
};
struct FuzzRecord {
  std::string text;
  bool flag = false;
  uint64_t count = 0;
  FuzzInner inner;
  json::Value extra;
  std::vector<uint8_t> bytes;
};

template <>
struct json::RecordInfo<FuzzInner> {
  static constexpr std::string_view name = "FuzzInner";
  static constexpr auto members =
      std::make_tuple(json::member("level", &FuzzInner::level), json::member("names", &FuzzInner::names));
};
template <>
struct json::RecordInfo<FuzzRecord> {
  static constexpr std::string_view name = "FuzzRecord";
  static constexpr auto members = std::make_tuple(
      json::member("text", &FuzzRecord::text), json::member("flag", &FuzzRecord::flag),
      json::member("count", &FuzzRecord::count), json::member("inner", &FuzzRecord::inner),
      json::member("extra", &FuzzRecord::extra), json::member("bytes", &FuzzRecord::bytes));
};

}  // namespace larkpen

using larkpen::fuzz::require;
namespace json = larkpen::json;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = larkpen::fuzz::as_text(data, size);

  auto value = json::parse(text);
  if (value.ok()) {
    std::string written = json::write(*value);
    auto again = json::parse(written);
    require(again.ok(), "a written value reads back");
    require(*again == *value, "a written value reads back unchanged");
    require(json::write(*again) == written, "writing a value again gives the same text");
    (void)json::from_value<larkpen::FuzzRecord>(*value);
  }

  auto record = json::read<larkpen::FuzzRecord>(text);
  if (record.ok()) {
    std::string written = json::to_json(*record);
    auto again = json::read<larkpen::FuzzRecord>(written);
    require(again.ok(), "a written record reads back");
    require(json::to_json(*again) == written, "a written record reads back unchanged");
    require(value.ok(), "a record's text is a JSON text");
    auto from_value = json::from_value<larkpen::FuzzRecord>(*value);
    require(from_value.ok(), "a record that reads from bytes reads from its value");
    require(json::to_json(*from_value) == written, "both readers give the same record");
  }
  return 0;
}
