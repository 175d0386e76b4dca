/*
 * Checks the JSON description that write_shape produces for a C++ type: plain names for scalars,
 * nested objects for lists and optionals, and a reference by name for records. The members of a
 * record are not written in place but collected in the RecordShapes that the caller passes in,
 * which may be shared by several calls.
 */
#include "json/shape.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace larkpen {

struct Inner {
  uint64_t size = 0;
};

struct Outer {
  std::string name;
  std::vector<Inner> parts;
  std::optional<Inner> first;
  bool done = false;
};

// Has to come before the first use that needs it, and outside the unnamed namespace, because a
// specialisation must sit in a namespace that encloses its template.
template <>
struct json::RecordInfo<Inner> {
  static constexpr std::string_view name = "Inner";
  static constexpr auto members = std::make_tuple(json::member("size", &Inner::size));
};

template <>
struct json::RecordInfo<Outer> {
  static constexpr std::string_view name = "Outer";
  static constexpr auto members =
      std::make_tuple(json::member("name", &Outer::name), json::member("parts", &Outer::parts),
                      json::member("first", &Outer::first), json::member("done", &Outer::done));
};

namespace {

template <typename T>
std::string shape(json::RecordShapes& records) {
  json::Writer w;
  json::write_shape<T>(w, records);
  return std::move(w).text();
}

TEST(Shape, EachWireTypeHasItsShape) {
  json::RecordShapes records;
  // The initialisers share one records object, so the emptiness check after the loop covers all of
  // these types.
  const std::pair<std::string, std::string> cases[] = {
      {shape<void>(records), R"("null")"},
      {shape<std::string>(records), R"("string")"},
      {shape<bool>(records), R"("boolean")"},
      {shape<uint64_t>(records), R"("u64")"},
      {shape<json::Value>(records), R"("any")"},
      {shape<json::RawJson>(records), R"("any")"},
      {shape<std::vector<std::string>>(records), R"({"list":"string"})"},
      {shape<std::optional<std::vector<uint8_t>>>(records), R"({"optional":{"list":"u8"}})"},
  };
  for (const auto& [got, expected] : cases) EXPECT_EQ(got, expected);
  EXPECT_TRUE(records.empty()) << "no record was named";
}

TEST(Shape, ARecordIsNamedAndDescribedOnceWithTheRecordsItHolds) {
  json::RecordShapes records;
  EXPECT_EQ(shape<std::optional<Outer>>(records), R"({"optional":{"record":"Outer"}})");
  // Outer is already described by now. The size of 2 below shows that this call added nothing, and
  // that Inner, reached through both parts and first, is held once.
  EXPECT_EQ(shape<std::vector<Outer>>(records), R"({"list":{"record":"Outer"}})");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records["Outer"],
            R"([{"key":"name","type":"string"},{"key":"parts","type":{"list":{"record":"Inner"}}},)"
            R"({"key":"first","type":{"optional":{"record":"Inner"}}},{"key":"done","type":"boolean"}])");
  EXPECT_EQ(records["Inner"], R"([{"key":"size","type":"u64"}])");
}

}  // namespace
}  // namespace larkpen
