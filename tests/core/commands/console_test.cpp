#include <gtest/gtest.h>

#include "support/console.h"
#include "support/test_app.h"

namespace larkpen {
namespace {

TEST(Console, AnswersOneLinePerCallInOrder) {
  testing::TempDir data_home;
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

}  // namespace
}  // namespace larkpen
