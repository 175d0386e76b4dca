#include "vault/note_scan.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace larkpen {

namespace {
// Jobs are queued in batches, so that taking one costs the threads little;
// a batch holds the folders of its entries open, and beyond this many queued
// batches the walker runs the oldest itself.
constexpr size_t kBatchJobs = 32;
constexpr size_t kMaxQueuedBatches = 16;

using Batch = std::vector<NoteScan::Job>;
}  // namespace

// Shared with the helpers, which may start late, after the scan ended: they
// then find it ended and leave without touching anything of the caller's.
struct NoteScan::Shared {
  std::mutex mutex;
  std::condition_variable work_or_end;
  std::condition_variable all_ended;
  std::deque<Batch> batches;
  size_t running = 0;
  size_t waiting_helpers = 0;
  bool ended = false;
  std::atomic<bool> stopped{false};

  // With the lock held: takes the oldest batch, or none once stopped.
  Batch take() {
    if (stopped) {
      batches.clear();
      return {};
    }
    Batch batch = std::move(batches.front());
    batches.pop_front();
    ++running;
    return batch;
  }

  // Runs a taken batch without the lock; its captures go before the lock is
  // taken again. Batches are taken in order, so every job queued before the
  // last one that started has started too.
  void run(std::unique_lock<std::mutex>& lock, Batch batch, std::string& buffer) {
    if (batch.empty()) return;
    lock.unlock();
    for (auto& job : batch) job(buffer);
    batch.clear();
    lock.lock();
    if (--running == 0 && batches.empty()) all_ended.notify_all();
  }

  void help() {
    std::string buffer;
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      ++waiting_helpers;
      work_or_end.wait(lock, [&] { return !batches.empty() || ended; });
      --waiting_helpers;
      if (batches.empty()) return;
      run(lock, take(), buffer);
    }
  }
};

NoteScan::NoteScan(const HelperSpawner& spawn) : m_shared(std::make_shared<Shared>()) {
  if (!spawn) return;
  // The walking thread reads too, so together they use every core.
  size_t helpers = std::max(1u, std::thread::hardware_concurrency()) - 1;
  for (size_t i = 0; i < helpers; ++i) spawn([shared = m_shared] { shared->help(); });
}

NoteScan::~NoteScan() { finish(); }

void NoteScan::push(Job job) {
  if (stopped()) return;
  m_batch.push_back(std::move(job));
  if (m_batch.size() == kBatchJobs) queue_batch();
}

void NoteScan::queue_batch() {
  Shared& shared = *m_shared;
  std::unique_lock<std::mutex> lock(shared.mutex);
  if (shared.stopped) {
    m_batch.clear();
    return;
  }
  shared.batches.push_back(std::move(m_batch));
  m_batch = {};
  if (shared.batches.size() <= kMaxQueuedBatches) {
    // Waking costs a system call; a helper that is busy finds the batch anyway.
    if (shared.waiting_helpers > 0) shared.work_or_end.notify_one();
    return;
  }
  shared.run(lock, shared.take(), m_buffer);
}

void NoteScan::stop() {
  std::lock_guard<std::mutex> lock(m_shared->mutex);
  m_shared->stopped = true;
}

bool NoteScan::stopped() const { return m_shared->stopped; }

void NoteScan::finish() {
  if (!m_batch.empty()) queue_batch();
  Shared& shared = *m_shared;
  std::unique_lock<std::mutex> lock(shared.mutex);
  shared.ended = true;
  shared.work_or_end.notify_all();
  while (!shared.batches.empty()) shared.run(lock, shared.take(), m_buffer);
  shared.all_ended.wait(lock, [&] { return shared.running == 0; });
}

}  // namespace larkpen
