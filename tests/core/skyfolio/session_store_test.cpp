/*
 * Exercises the session file directly: loading, storing, clearing and clearing by token, with real
 * files in the fixture's app data folder. The file holds a version and a token, and a load either
 * yields a well-formed token, reports none and deletes bad content, or fails when the file cannot
 * be read. Storing writes a temporary file beside the target and renames it, so several tests look
 * for a leftover `.tmp`. The last test breaks the lock that guards these operations.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "skyfolio/session_store.h"
#include "support/cloud_fixture.h"

namespace larkpen::skyfolio {
namespace {

using testing::token_of;

class SessionStoreTest : public testing::CloudTest {
 protected:
  std::filesystem::path path() { return session_file_path(app()).value(); }
};

// Signing in is what creates the folder. Loading and clearing must leave the disk untouched, and
// clearing a missing file counts as success.
TEST_F(SessionStoreTest, NoFileReadsAsNoneAndCreatesNothing) {
  auto token = load_session_token(path());
  ASSERT_TRUE(token.ok());
  EXPECT_FALSE(token->has_value());
  EXPECT_FALSE(std::filesystem::exists(path().parent_path()));
  EXPECT_TRUE(clear_session(path()).ok());
  EXPECT_TRUE(clear_session_if_token(path(), token_of('a')).ok());
}

TEST_F(SessionStoreTest, StoresTheCompactRecordWithOwnerOnlyRights) {
  ASSERT_TRUE(store_session(path(), token_of('a')).ok());
  EXPECT_EQ(session_text(), R"({"version":1,"token":")" + token_of('a') + "\"}");
  struct stat info {};
  ASSERT_EQ(stat(path().c_str(), &info), 0);
  // The mask drops the file type bits that `st_mode` also carries, leaving the permissions.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_FALSE(std::filesystem::exists(path().string() + ".tmp"));
  EXPECT_EQ(load_session_token(path()).value().value_or(""), token_of('a'));
}

// A rename keeps the mode of the file being moved. If the leftover 0644 file were simply reopened
// and written, the token would end up readable by other users.
TEST_F(SessionStoreTest, AnOldTemporaryFileDoesNotLendItsRights) {
  std::filesystem::create_directories(path().parent_path());
  std::ofstream(path().string() + ".tmp") << "old";
  chmod((path().string() + ".tmp").c_str(), 0644);
  ASSERT_TRUE(store_session(path(), token_of('b')).ok());
  struct stat info {};
  ASSERT_EQ(stat(path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(SessionStoreTest, RefusesATokenOfTheWrongForm) {
  ASSERT_TRUE(store_session(path(), token_of('a')).ok());
  // The accepted form fits 64 lowercase hexadecimal characters: uppercase A, the letter g and
  // lengths 63 and 65 fail. The check comes before any write, so the earlier token is still there
  // afterwards.
  for (const std::string& bad : {token_of('A'), std::string(63, 'a'), std::string(65, 'a'), token_of('g')}) {
    auto stored = store_session(path(), bad);
    ASSERT_FALSE(stored.ok());
    EXPECT_EQ(stored.error().message, "账号服务返回了无效的会话凭据");
  }
  EXPECT_EQ(load_session_token(path()).value().value_or(""), token_of('a'));
}

TEST_F(SessionStoreTest, InvalidContentIsDeletedAndReadsAsNone) {
  const std::string t = token_of('c');
  // A braced list in a range loop needs elements of one type, hence the explicit `std::string`
  // around the two plain texts. The rows vary one thing at a time, such as version 2, `1.0`
  // instead of `1`, text after the object, a repeated version and no version.
  for (const std::string& content :
       {R"({"version":2,"token":")" + t + "\"}", R"({"version":1,"token":")" + token_of('C') + "\"}",
        R"({"version":1,"token":")" + std::string(63, 'c') + "\"}", R"({"version":1.0,"token":")" + t + "\"}",
        std::string(), std::string("not json"), R"({"version":1,"token":")" + t + "\"} x",
        R"({"version":1,"version":1,"token":")" + t + "\"}", R"({"token":")" + t + "\"}"}) {
    write_session_text(content);
    auto token = load_session_token(path());
    ASSERT_TRUE(token.ok()) << content;
    EXPECT_FALSE(token->has_value()) << content;
    EXPECT_FALSE(session_exists()) << content;
  }
}

// These variants are read but not rewritten, so the file stays as it was found.
TEST_F(SessionStoreTest, AcceptsExtraMembersTrailingBreaksAndTheArrayForm) {
  const std::string t = token_of('d');
  for (const std::string& content : {R"({"version":1,"token":")" + t + R"(","extra":[1,{}]})",
                                     R"({"version":1,"token":")" + t + "\"}\r\n", R"([1,")" + t + "\"]"}) {
    write_session_text(content);
    EXPECT_EQ(load_session_token(path()).value().value_or(""), t) << content;
    EXPECT_TRUE(session_exists()) << content;
  }
}

// A read failure is kept apart from bad content. Bad content is deleted, but something that cannot
// be read may not be a session at all and is left in place.
TEST_F(SessionStoreTest, AFolderInPlaceOfTheFileIsAReadErrorAndStays) {
  std::filesystem::create_directories(path());
  auto token = load_session_token(path());
  ASSERT_FALSE(token.ok());
  EXPECT_EQ(token.error().message.rfind("无法读取登录状态: ", 0), 0u) << token.error().message;
  EXPECT_TRUE(std::filesystem::is_directory(path()));
}

TEST_F(SessionStoreTest, ClearsOnlyTheGivenToken) {
  ASSERT_TRUE(store_session(path(), token_of('e')).ok());
  ASSERT_TRUE(clear_session_if_token(path(), token_of('f')).ok());
  EXPECT_TRUE(session_exists());
  ASSERT_TRUE(clear_session_if_token(path(), token_of('e')).ok());
  EXPECT_FALSE(session_exists());
  // Content without a usable token is removed whichever token is given, as there is no valid
  // session to protect.
  write_session_text("garbage");
  ASSERT_TRUE(clear_session_if_token(path(), token_of('e')).ok());
  EXPECT_FALSE(session_exists());
}

TEST_F(SessionStoreTest, StoringCreatesTheAppDataFolder) {
  EXPECT_FALSE(std::filesystem::exists(path().parent_path()));
  ASSERT_TRUE(store_session(path(), token_of('1')).ok());
  EXPECT_TRUE(session_exists());
}

TEST_F(SessionStoreTest, ARenameFailureRemovesTheTemporaryFileAndKeepsTheSession) {
  // This first store creates the parent folder. The file must then go, because a folder cannot be
  // created under a name that a file holds.
  ASSERT_TRUE(store_session(path(), token_of('2')).ok());
  // A folder in the session file's place makes the rename fail.
  std::filesystem::remove(path());
  std::filesystem::create_directories(path() / "inside");
  auto stored = store_session(path(), token_of('3'));
  ASSERT_FALSE(stored.ok());
  EXPECT_EQ(stored.error().message.rfind("无法更新登录状态: ", 0), 0u) << stored.error().message;
  EXPECT_FALSE(std::filesystem::exists(path().string() + ".tmp"));
}

TEST_F(SessionStoreTest, ABrokenLockRefusesEveryOperation) {
  // The broken lock stays broken for the process, so the check runs in a
  // child. The fixture's stand-in has threads running: the child is started
  // afresh (and runs the fixture again) instead of forking them mid-step,
  // which hangs under the sanitizers.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto session = path();
  EXPECT_EXIT(
      {
        try {
          // The lock breaks when an exception leaves the scope while the guard is held. The
          // exception is caught at once, so the child goes on to try the operations.
          auto guard = detail::session_file_lock().lock();
          throw 1;
        } catch (int) {
        }
        bool all = true;
        for (const std::string& text :
             {load_session_token(session).ok() ? std::string() : load_session_token(session).error().message,
              store_session(session, token_of('a')).ok() ? std::string()
                                                         : store_session(session, token_of('a')).error().message,
              clear_session(session).ok() ? std::string() : clear_session(session).error().message}) {
          all = all && text == "登录状态文件不可用";
        }
        std::exit(all ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace larkpen::skyfolio
