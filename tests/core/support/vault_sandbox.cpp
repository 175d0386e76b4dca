/*
 * Turns test data into JSON arguments and files, reads files and whole trees back as text, and
 * sets up the vault that VaultTest's tests start from. The constructor lays out both folders first
 * and then selects the vault through the same command path that run gives the tests.
 */
#include "support/vault_sandbox.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

#include "json/writer.h"

namespace larkpen::testing {

namespace fs = std::filesystem;

std::string args(std::initializer_list<std::pair<const char*, json::Value>> members) {
  json::Object object;
  // A key given twice keeps its last value.
  for (const auto& [key, value] : members) object.insert_or_assign(key, value);
  return json::write(json::Value(std::move(object)));
}

std::string quoted(const std::string& text) { return json::write(json::Value(text)); }

void write_text(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

std::string tree_text(const fs::path& folder) {
  std::vector<std::string> lines;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const auto& entry = *it;
    std::string line = fs::relative(entry.path(), folder).string();
    // Links are tested first because is_directory follows them: a link to a folder would otherwise
    // be shown as a folder.
    if (entry.is_symlink()) {
      line += " -> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      line += "/";
    } else {
      line += " = " + read_text(entry.path());
    }
    lines.push_back(line);
  }
  // Directory iteration has no fixed order, so two texts are only comparable once sorted.
  std::sort(lines.begin(), lines.end());
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

VaultTest::VaultTest() {
  // Resolved because the temporary folder may itself be reached through a link.
  m_sandbox = fs::canonical(m_dir.path());
  m_vault = m_sandbox / "vault";
  m_outside = m_sandbox / "outside";
  fs::create_directories(m_vault);
  fs::create_directories(m_outside / "deep");
  write_text(m_outside / "secret.md", "outside text");
  write_text(m_outside / "deep" / "x.md", "deep outside");
  auto answer = run("choose_vault", args({{"path", m_vault.string()}}));
  // A fatal ASSERT cannot be used in a constructor, so the failure is only recorded.
  if (!answer.ok) ADD_FAILURE() << "choose_vault failed: " << answer.text;
}

}  // namespace larkpen::testing
