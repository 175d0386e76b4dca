#include "vault/entry_scan.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace larkpen {

namespace {
// Each queued job holds the folders of its entries open; beyond this many
// queued jobs the walker runs the oldest itself.
constexpr size_t kMaxQueuedJobs = 16;
}  // namespace

char* ReadBuffer::hold(size_t size, size_t keep) {
  if (size > m_size) {
    // Doubling, so a line longer than many reads costs copies of its length only.
    size_t grown = std::max(size, 2 * m_size);
    auto data = std::make_unique_for_overwrite<char[]>(grown);
    std::copy_n(m_data.get(), keep, data.get());
    m_data = std::move(data);
    m_size = grown;
  }
  return m_data.get();
}

// Shared with the helpers, which may start late, after the scan ended: they
// then find it ended and leave without touching anything of the caller's.
struct ScanQueue::Shared {
  std::mutex mutex;
  std::condition_variable work_or_end;
  std::condition_variable all_ended;
  std::deque<Job> jobs;
  size_t running = 0;
  size_t waiting_helpers = 0;
  bool ended = false;
  std::atomic<bool> stopped{false};

  // With the lock held: takes the oldest job, or none once stopped.
  Job take() {
    if (stopped) {
      jobs.clear();
      return nullptr;
    }
    Job job = std::move(jobs.front());
    jobs.pop_front();
    ++running;
    return job;
  }

  // Runs a taken job without the lock; its captures go before the lock is
  // taken again.
  void run(std::unique_lock<std::mutex>& lock, Job job, ReadBuffer& buffer) {
    if (!job) return;
    lock.unlock();
    job(buffer);
    job = nullptr;
    lock.lock();
    if (--running == 0 && jobs.empty()) all_ended.notify_all();
  }

  void help() {
    ReadBuffer buffer;
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      ++waiting_helpers;
      work_or_end.wait(lock, [&] { return !jobs.empty() || ended; });
      --waiting_helpers;
      if (jobs.empty()) return;
      run(lock, take(), buffer);
    }
  }
};

ScanQueue::ScanQueue(const HelperSpawner& spawn) : m_shared(std::make_shared<Shared>()) {
  if (!spawn) return;
  // The walking thread works too, so together they use every core.
  size_t helpers = std::max(1u, std::thread::hardware_concurrency()) - 1;
  for (size_t i = 0; i < helpers; ++i) spawn([shared = m_shared] { shared->help(); });
}

void ScanQueue::push(Job job) {
  Shared& shared = *m_shared;
  std::unique_lock<std::mutex> lock(shared.mutex);
  if (shared.stopped) return;
  shared.jobs.push_back(std::move(job));
  if (shared.jobs.size() <= kMaxQueuedJobs) {
    // Waking costs a system call; a helper that is busy finds the job anyway.
    if (shared.waiting_helpers > 0) shared.work_or_end.notify_one();
    return;
  }
  shared.run(lock, shared.take(), m_buffer);
}

void ScanQueue::stop() {
  std::lock_guard<std::mutex> lock(m_shared->mutex);
  m_shared->stopped = true;
}

bool ScanQueue::stopped() const { return m_shared->stopped; }

void ScanQueue::finish() {
  Shared& shared = *m_shared;
  std::unique_lock<std::mutex> lock(shared.mutex);
  shared.ended = true;
  shared.work_or_end.notify_all();
  while (!shared.jobs.empty()) shared.run(lock, shared.take(), m_buffer);
  shared.all_ended.wait(lock, [&] { return shared.running == 0; });
}

}  // namespace larkpen
