// The three shared states, created empty at start-up and alive until exit.
// Each is one value behind its own lock, held only to read or change it.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>

#include "app/breakable_lock.h"
#include "base/siphash.h"

namespace larkpen {

// Which folder a path named when it was opened: its device and inode.
struct FolderIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FolderIdentity&) const = default;
};

// The chosen vault: its canonical root and the folder that root named when
// it was chosen, so a root that later names another folder is refused.
struct VaultFolder {
  std::filesystem::path root;
  FolderIdentity identity;
};

// The selected vault, or none until one is chosen.
struct VaultState {
  BreakableLock<std::optional<VaultFolder>> root{"Vault 状态不可用"};
};

// The cancel handle of one running streamed AI request. A wake-up given
// while nobody waits is kept as one permit, so a cancel is never lost.
class AiCancelSignal {
 public:
  bool is_cancelled() const { return m_cancelled.load(); }
  // Sets the flag, then gives the wake-up.
  void cancel();
  // Gives one wake-up: wakes a waiter or stores one permit.
  void notify_one();
  // Returns once cancelled.
  void wait_for_cancel();
  // Called (from the cancelling thread) after every wake-up, so a waiter
  // blocked elsewhere (a network poll) can be woken too. Pass nullptr to clear.
  void set_waker(std::function<void()> waker);

 private:
  std::atomic<bool> m_cancelled{false};
  std::mutex m_mutex;
  std::condition_variable m_condition;
  bool m_permit = false;
  std::function<void()> m_waker;
};

using AiRequestMap = std::unordered_map<std::string, std::shared_ptr<AiCancelSignal>, KeyedStringHash, std::equal_to<>>;

struct AiRequestState {
  BreakableLock<AiRequestMap> requests{"AI 请求状态不可用"};
};

struct GoogleLoginPending {};
struct GoogleLoginCancelled {};
struct GoogleLoginClaimed {
  std::string session_token;
};

struct GoogleLoginAttempt {
  std::variant<GoogleLoginPending, GoogleLoginCancelled, GoogleLoginClaimed> outcome;
  uint64_t expires_at = 0;  // seconds since the Unix epoch
};

using GoogleLoginMap = std::unordered_map<std::string, GoogleLoginAttempt, KeyedStringHash, std::equal_to<>>;

struct GoogleLoginState {
  BreakableLock<GoogleLoginMap> attempts{"Google 登录状态不可用"};
};

}  // namespace larkpen
