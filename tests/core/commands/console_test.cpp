/*
 * Runs the command console as a separate program and checks its answers and its description of the
 * command table. One test feeds it calls line by line through the support helper; the others start
 * it with --describe and read its output through a pipe. That output is compared with
 * command_table() and describe_commands() in this process, and with the copy kept for the front
 * end. A change to a command's name, arguments or result therefore shows up here.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "assembly/command_table.h"
#include "commands/describe.h"
#include "json/reader.h"
#include "support/console.h"
#include "support/test_app.h"

namespace larkpen {
namespace {

TEST(Console, AnswersOneLinePerCallInOrder) {
  testing::TempDir data_home;
  // A bad line does not end the run: each gets its own error line and the exit code stays 0. The
  // last call has no arguments element and still reaches the name lookup, which is case-sensitive.
  auto run = testing::run_console(data_home.path(), {
                                                        R"(["no_such_command", {}])",
                                                        R"(not json)",
                                                        R"({"name":"x"})",
                                                        R"(["Read_note"])",
                                                    });
  EXPECT_EQ(run.exit_code, 0);
  ASSERT_EQ(run.lines.size(), 4u);
  EXPECT_EQ(run.lines[0], R"({"error":"Command no_such_command not found"})");
  EXPECT_EQ(run.lines[1], R"({"error":"expected ident at line 1 column 2"})");
  EXPECT_EQ(run.lines[2], R"({"error":"expected [\"command_name\", {arguments}]"})");
  EXPECT_EQ(run.lines[3], R"({"error":"Command Read_note not found"})");
}

std::string console_output(const std::string& arguments) {
  // popen hands the text to a shell, so the path is quoted, while the arguments go in as they are
  // and the shell splits them.
  std::string command = "'" LARKPEN_INVOKE_PATH "' " + arguments;
  // The deleter runs pclose on return and drops the exit status, so callers judge the program by
  // its text alone.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), &pclose);
  std::string out;
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe.get())) out.append(buffer, n);
  return out;
}

TEST(Console, DescribesEveryCommandWithItsKeysKindsResultAndMessages) {
  auto described = json::parse(console_output("--describe"));
  ASSERT_TRUE(described.ok()) << described.error().message;
  const auto& commands = described->find("commands")->as_array();
  const auto table = command_table();
  // The sizes must agree first, because the loop indexes both lists with the same i. It also fixes
  // the order of the commands, not only their presence.
  ASSERT_EQ(commands.size(), table.size());
  for (size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(commands[i].find("name")->as_string(), table[i].name);
    EXPECT_EQ(commands[i].find("runs")->as_string(), table[i].runs == Runs::Sync ? "sync" : "async") << table[i].name;
  }
  // Writes one command back as JSON for a whole-text comparison. An unknown name gives an empty
  // string, so a missing command fails the comparison instead of stopping the test.
  auto row = [&](std::string_view name) {
    for (const auto& command : commands) {
      if (command.find("name")->as_string() == name) return json::write(command);
    }
    return std::string();
  };
  EXPECT_EQ(row("write_note_checked"),
            R"({"arguments":[{"key":"path","kind":"string"},{"key":"content","kind":"string"},)"
            R"({"key":"expectedModifiedAt","kind":"optional-u64"},{"key":"force","kind":"boolean"}],)"
            R"("framework":["VaultState"],"name":"write_note_checked","result":{"record":"WriteNoteResult"},)"
            R"("runs":"sync"})");
  // A channel argument lists each message type it can carry with that message's fields, so a new
  // or changed event alters this text.
  EXPECT_EQ(row("stream_ai_response"),
            R"({"arguments":[{"key":"requestId","kind":"string"},{"key":"request","kind":"record","type":"AiRequest"},)"
            R"({"key":"onEvent","kind":"channel","messages":[{"fields":[],"type":"started"},)"
            R"({"fields":[{"key":"text","type":"string"}],"type":"delta"},)"
            R"({"fields":[{"key":"text","type":"string"}],"type":"thinking"},)"
            R"({"fields":[{"key":"response","type":"any"}],"type":"completed"},)"
            R"({"fields":[{"key":"message","type":"string"}],"type":"error"}],"type":"AiStreamEvent"}],)"
            R"("framework":["app","AiRequestState"],"name":"stream_ai_response","result":"null","runs":"async"})");
  EXPECT_EQ(row("restore_vault"),
            R"({"arguments":[],"framework":["app","VaultState"],"name":"restore_vault",)"
            R"("result":{"optional":{"record":"VaultInfo"}},"runs":"sync"})");
  const auto& records = described->find("records")->as_array();
  // Only the field list is written back, without the record's name.
  auto record = [&](std::string_view name) {
    for (const auto& entry : records) {
      if (entry.find("name")->as_string() == name) return json::write(*entry.find("fields"));
    }
    return std::string();
  };
  EXPECT_EQ(record("WriteNoteResult"), R"([{"key":"status","type":"string"},{"key":"modifiedAt","type":"u64"}])");
  // A nested record appears by name and is not expanded in place.
  EXPECT_EQ(record("AccountSnapshot"),
            R"([{"key":"user","type":{"record":"SkyfolioUser"}},{"key":"usage","type":{"record":"AiUsage"}}])");
}

// The page's facades are checked against this copy of the description
// (ui/src/api/commands.json); it must be the console's output exactly.
TEST(Console, TheFrontEndsCopyOfTheDescriptionIsCurrent) {
  // A file that cannot be opened leaves the fixture empty, which fails the comparison below.
  std::ifstream file(LARKPEN_SOURCE_DIR "/ui/src/api/commands.json");
  std::stringstream fixture;
  fixture << file.rdbuf();
  EXPECT_EQ(fixture.str(), describe_commands(command_table()))
      << "regenerate it: ninja -C build commands-json";
  EXPECT_EQ(console_output("--describe"), describe_commands(command_table()));
}

}  // namespace
}  // namespace larkpen
