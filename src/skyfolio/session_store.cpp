/*
 * Keeps the session token in a small JSON file and guards access to it with one lock. The public
 * functions that touch the file take the lock and then call helpers that do not lock, so a read, a
 * comparison and a deletion can form one step. Content that fails the checks is removed on
 * reading, so callers see either a well-formed token or none.
 */
#include "skyfolio/session_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "fs/file_system.h"
#include "json/record.h"

namespace larkpen::skyfolio {

// Only version 1 is accepted on reading. A file with another number is deleted, which signs the
// user out, so a new layout must also be handled in read_stored_session.
struct StoredSession {
  uint8_t version = 0;
  std::string token;
};

}  // namespace larkpen::skyfolio

template <>
struct larkpen::json::RecordInfo<larkpen::skyfolio::StoredSession> {
  using T = skyfolio::StoredSession;
  static constexpr std::string_view name = "StoredSession";
  static constexpr auto members = std::make_tuple(member("version", &T::version), member("token", &T::token));
};

namespace larkpen::skyfolio {

namespace detail {

// The static is created once, on first use, even when several threads arrive together, and all
// callers share it.
BreakableLock<bool>& session_file_lock() {
  static BreakableLock<bool> lock("登录状态文件不可用");
  return lock;
}

}  // namespace detail

namespace {

Error prefixed(std::string_view prefix, int errnum) { return make_error(std::string(prefix) + io_error_text(errnum)); }

// The whole file, none when it does not exist.
Result<std::optional<std::string>> read_whole(const std::filesystem::path& path) {
  // O_CLOEXEC keeps the descriptor from being inherited by programs this process starts.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    return prefixed("无法读取登录状态: ", errno);
  }
  FileDescriptor file(fd);
  std::string bytes;
  char buffer[4096];
  while (true) {
    ssize_t n = ::read(file.get(), buffer, sizeof buffer);
    if (n < 0) {
      // A signal interrupted the read before any data arrived, so it is tried again instead of
      // failing.
      if (errno == EINTR) continue;
      return prefixed("无法读取登录状态: ", errno);
    }
    // Zero means end of file; a short read does not. A 5000-byte file may arrive as 4096, then
    // 904, then 0.
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  return std::optional<std::string>(std::move(bytes));
}

// The caller holds the lock.
Result<void> remove_session_file(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return prefixed("无法删除登录状态: ", errno);
  return {};
}

// The caller holds the lock.
Result<std::optional<std::string>> read_stored_session(const std::filesystem::path& path) {
  auto bytes = TRY(read_whole(path));
  if (!bytes) return std::optional<std::string>();
  auto session = json::read<StoredSession>(*bytes);
  if (session.ok() && session->version == 1 && is_hex_identifier(session->token)) {
    return std::optional<std::string>(std::move(session->token));
  }
  // If the invalid file cannot be deleted, the caller gets that error, not an empty result.
  TRY_VOID(remove_session_file(path));
  return std::optional<std::string>();
}

}  // namespace

bool is_hex_identifier(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

Result<std::filesystem::path> session_file_path(App& app) {
  auto folder = app.app_data_dir();
  if (!folder.ok()) return with_prefix("无法定位应用数据目录: ", folder.error());
  return *folder / kSessionFileName;
}

Result<std::optional<std::string>> load_session_token(const std::filesystem::path& path) {
  auto guard = TRY(detail::session_file_lock().lock());
  return read_stored_session(path);
}

Result<void> clear_session(const std::filesystem::path& path) {
  auto guard = TRY(detail::session_file_lock().lock());
  return remove_session_file(path);
}

// The comparison and the deletion share one hold of the lock, so no store can come between them.
// If a request carried token A and a sign-in has since stored B, a 401 for A leaves B in place.
Result<void> clear_session_if_token(const std::filesystem::path& path, std::string_view token) {
  auto guard = TRY(detail::session_file_lock().lock());
  auto stored = TRY(read_stored_session(path));
  if (stored && *stored == token) return remove_session_file(path);
  return {};
}

Result<void> store_session(const std::filesystem::path& path, std::string_view token) {
  auto guard = TRY(detail::session_file_lock().lock());
  // Tested before the disk is touched, so a token that the next read would discard is never
  // written.
  if (!is_hex_identifier(token)) return make_error("账号服务返回了无效的会话凭据");
  if (!path.has_parent_path()) return make_error("会话文件路径无效");
  auto created = create_dir_all(path.parent_path());
  if (!created.ok()) return with_prefix("无法创建账号数据目录: ", created.error());
  std::string encoded = json::to_json(StoredSession{1, std::string(token)});

  std::filesystem::path temporary = path;
  // A sibling in the same folder is on the same file system, which the final rename needs. The
  // fixed name is not shared by two stores in this process, because the lock is held.
  temporary += ".tmp";
  // The token is a secret: the file is readable by its owner only.
  ReplaceOptions options;
  options.mode = 0600;
  auto failed = replace_file(path, temporary, encoded, options);
  if (!failed) return {};
  // The stage that failed selects the message; a failed rename uses the return after the switch.
  switch (failed->stage) {
    case ReplaceStage::Create: return with_prefix("无法创建登录状态: ", failed->error);
    case ReplaceStage::Write: return with_prefix("无法保存登录状态: ", failed->error);
    case ReplaceStage::Flush: return with_prefix("无法同步登录状态: ", failed->error);
    case ReplaceStage::Rename: break;
  }
  return with_prefix("无法更新登录状态: ", failed->error);
}

}  // namespace larkpen::skyfolio
