// The stand-in's accounts file: its accounts, open sessions and AI usage as
// one JSON record, written whole (a temporary file, then a rename) after
// every change, and readable by its owner only.
#include <optional>
#include <system_error>

#include "fs/file_system.h"
#include "json/record.h"
#include "standin.h"

namespace larkpen::standin {

// One entry of the m_sessions map in list form. It holds the token's digest, so the file cannot
// give back a usable token.
struct SavedSession {
  std::string token_digest;
  std::string email;
};

// The default version 0 differs from kVersion, so a record whose version was not set is refused on
// reading.
struct AccountsFile {
  uint8_t version = 0;
  std::vector<User> users;
  std::vector<SavedSession> sessions;
};

}  // namespace larkpen::standin

// Ties the JSON names to the fields for json::read and json::to_json. The strings are the file
// format: renaming one changes what existing files must contain, while renaming a C++ field does
// not.
template <>
struct larkpen::json::RecordInfo<larkpen::standin::User> {
  using T = standin::User;
  static constexpr std::string_view name = "User";
  static constexpr auto members = std::make_tuple(
      member("id", &T::id), member("email", &T::email), member("displayName", &T::display_name),
      member("passwordHash", &T::password_hash), member("createdAt", &T::created_at),
      member("usedToday", &T::used_today), member("usageDay", &T::usage_day));
};

template <>
struct larkpen::json::RecordInfo<larkpen::standin::SavedSession> {
  using T = standin::SavedSession;
  static constexpr std::string_view name = "SavedSession";
  static constexpr auto members = std::make_tuple(member("tokenDigest", &T::token_digest), member("email", &T::email));
};

// The two lists are made of the records described above, so those descriptions belong to the same
// file format and the same version number.
template <>
struct larkpen::json::RecordInfo<larkpen::standin::AccountsFile> {
  using T = standin::AccountsFile;
  static constexpr std::string_view name = "AccountsFile";
  static constexpr auto members = std::make_tuple(member("version", &T::version), member("users", &T::users),
                                                  member("sessions", &T::sessions));
};

namespace larkpen::standin {

namespace {

// read_accounts refuses any other number and converts nothing, so raising this turns away the
// files already written.
constexpr uint8_t kVersion = 1;

// The second argument continues the sentence after the path, as in "is damaged: ..." or "cannot be
// read: ...".
Error file_error(const std::filesystem::path& file, const std::string& what) {
  return make_error("the accounts file " + file.string() + " " + what + "; delete it to start with no accounts");
}

// A file that does not exist yet counts as an empty state, which is the normal first start. Any
// other trouble is an error.
Result<AccountsFile> read_accounts(const std::filesystem::path& file) {
  std::error_code error;
  bool exists = std::filesystem::exists(file, error);
  // Kept apart from "does not exist": keep_accounts_in writes the file straight after reading, so
  // an existing file mistaken for a missing one would be replaced by an empty one.
  if (error) return file_error(file, "cannot be read: " + error.message());
  if (!exists) return AccountsFile{kVersion, {}, {}};
  auto bytes = read_file_bytes(file);
  if (!bytes.ok()) return file_error(file, "cannot be read: " + bytes.error().message);
  auto saved = json::read<AccountsFile>(*bytes);
  if (!saved.ok()) return file_error(file, "is damaged: " + saved.error().message);
  if (saved->version != kVersion) {
    return file_error(file, "has the unknown version " + std::to_string(saved->version));
  }
  return std::move(saved).value();
}

// Replaces the file with the given state; answers the failure's text, or none.
std::optional<std::string> write_accounts(const std::filesystem::path& file, const std::map<std::string, User>& users,
                                          const std::map<std::string, std::string>& sessions) {
  AccountsFile saved{kVersion, {}, {}};
  // The map key is dropped because each user carries the e-mail; loading builds the key again from
  // it.
  for (const auto& [email, user] : users) saved.users.push_back(user);
  for (const auto& [digest, email] : sessions) saved.sessions.push_back({digest, email});
  std::filesystem::path temporary = file;
  // Appends to the name itself, so "accounts.json" becomes "accounts.json.tmp" in the same
  // directory. A rename needs both names on one file system.
  temporary += ".tmp";
  ReplaceOptions options;
  options.mode = 0600;  // it holds password hashes and session digests
  auto failed = replace_file(file, temporary, json::to_json(saved), options);
  if (!failed) return std::nullopt;
  return failed->error.message;
}

}  // namespace

// Works on local copies and touches the server's members only at the end, so a failure at any step
// leaves the server as it was. The order is read, check, create the directory, write once, then
// take over.
Result<void> Server::keep_accounts_in(const std::filesystem::path& file) {
  AccountsFile saved = TRY(read_accounts(file));
  std::map<std::string, User> users;
  // std::move is only a cast here, so user.email is still intact when it is read as the key. Of
  // two entries with the same e-mail, the later one wins.
  for (auto& user : saved.users) users[user.email] = std::move(user);
  std::map<std::string, std::string> sessions;
  for (auto& session : saved.sessions) {
    // The signed-in routes look the account up with at(), which would throw for such a session.
    if (users.count(session.email) == 0) return file_error(file, "is damaged: a session of an unknown account");
    sessions[session.token_digest] = std::move(session.email);
  }
  // A bare file name such as "accounts.json" has no parent, and there is then no directory to
  // make.
  if (file.has_parent_path()) {
    auto created = create_dir_all(file.parent_path());
    if (!created.ok()) return file_error(file, "cannot be written: " + created.error().message);
  }
  // Written at once, so that a file that cannot be written shows now rather than after a sign-in.
  if (auto failed = write_accounts(file, users, sessions)) return file_error(file, "cannot be written: " + *failed);

  std::lock_guard<std::mutex> lock(m_mutex);
  m_users = std::move(users);
  m_sessions = std::move(sessions);
  // From here on save_accounts writes to the file; until it is set, that method does nothing.
  m_accounts_file = file;
  return {};
}

// Called with m_mutex held, as it reads both maps. A failure is logged and the request still
// succeeds from memory; since the whole state is written each time, the next successful save
// catches up.
void Server::save_accounts() {
  if (!m_accounts_file) return;
  if (auto failed = write_accounts(*m_accounts_file, m_users, m_sessions)) {
    log("cannot save the accounts in " + m_accounts_file->string() + ": " + *failed);
  }
}

}  // namespace larkpen::standin
