// A chosen vault for command tests: a sandbox holding the vault folder and an
// "outside" folder beside it, so a test can check that nothing outside the
// vault changed.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "json/reader.h"
#include "json/value.h"
#include "support/call.h"
#include "support/test_app.h"

namespace larkpen::testing {

// {"key": value, ...} as JSON text.
std::string args(std::initializer_list<std::pair<const char*, json::Value>> members);

// A JSON string as text, for comparing with a success answer.
std::string quoted(const std::string& text);

// Every entry below the folder with its kind and content (links as their
// target), sorted, as one text: equal texts mean an unchanged tree.
std::string tree_text(const std::filesystem::path& folder);

// A command's answer that is a JSON array, read as records; an error or a
// malformed answer fails the test and gives an empty list.
template <typename T>
std::vector<T> read_list(const Answer& answer) {
  EXPECT_TRUE(answer.ok) << answer.text;
  auto values = json::read<std::vector<T>>(answer.text);
  EXPECT_TRUE(values.ok()) << answer.text;
  return values.ok() ? std::move(values).value() : std::vector<T>{};
}

void write_text(const std::filesystem::path& path, std::string_view text);
std::string read_text(const std::filesystem::path& path);

class VaultTest : public ::testing::Test {
 protected:
  VaultTest();

  Answer run(const std::string& name, const std::string& arguments_json = "{}") {
    return call(m_app.app(), name, arguments_json);
  }
  App& app() { return m_app.app(); }
  TestApp& test_app() { return m_app; }
  const std::filesystem::path& sandbox() const { return m_sandbox; }
  const std::filesystem::path& vault() const { return m_vault; }
  const std::filesystem::path& outside() const { return m_outside; }

 private:
  TempDir m_dir;
  TestApp m_app;
  std::filesystem::path m_sandbox;
  std::filesystem::path m_vault;
  std::filesystem::path m_outside;
};

}  // namespace larkpen::testing
