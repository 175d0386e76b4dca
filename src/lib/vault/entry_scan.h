// The entries of a walk worked on by several threads: the walk goes on in
// one thread, which holds each entry it keeps and queues them in batches,
// while helper threads work on the queued batches, oldest first. Each batch
// keeps its results, so they come back in walk order whoever made them.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vault/vault_walk.h"

namespace larkpen {

// Starts a task on another thread (the runtime's blocking pool). A scan
// without one, or whose helpers never start, does all its work itself.
using HelperSpawner = std::function<void(std::function<void()>)>;

// The buffer a scan's thread reads notes into, kept from note to note. It
// grows without being cleared, so a page of it is touched only when a read
// fills it: most notes fill the first few.
class ReadBuffer {
 public:
  // At least `size` bytes, the first `keep` of them as they were.
  char* hold(size_t size, size_t keep);

 private:
  std::unique_ptr<char[]> m_data;
  size_t m_size = 0;
};

// The threads and the queue of a scan, whatever its batches hold.
class ScanQueue {
 public:
  // A job gets a buffer of its thread's.
  using Job = std::function<void(ReadBuffer& buffer)>;

  explicit ScanQueue(const HelperSpawner& spawn);
  ScanQueue(const ScanQueue&) = delete;
  ScanQueue& operator=(const ScanQueue&) = delete;
  ~ScanQueue() { finish(); }

  // The walking thread: queues a job. While many wait, it runs the oldest
  // itself, which bounds the folders that queued entries hold open.
  void push(Job job);
  // Any thread: no job starts from now on; the queued ones are dropped.
  // Jobs start in the order they were queued.
  void stop();
  bool stopped() const;
  // The walking thread, once the walk ended: runs jobs until none is left
  // and returns when every job that started has ended.
  void finish();

 private:
  struct Shared;
  std::shared_ptr<Shared> m_shared;
  ReadBuffer m_buffer;
};

template <typename Result>
class EntryScan {
 public:
  // What an entry gives, if anything; called on any of the scan's threads.
  using Work = std::function<std::optional<Result>(const HeldEntry& entry, ReadBuffer& buffer)>;

  EntryScan(const HelperSpawner& spawn, Work work) : m_work(std::move(work)), m_queue(spawn) {}

  // The walking thread: the entry's turn comes in walk order.
  void push(const WalkEntry& entry) {
    if (m_open.entries.empty()) m_open.entries.reserve(kBatchEntries);
    m_open.entries.push_back(entry.hold());
    if (m_open.entries.size() == kBatchEntries) queue_open_batch();
  }
  void stop() { m_queue.stop(); }
  bool stopped() const { return m_queue.stopped(); }
  // The results in walk order, once every queued entry has been worked on
  // (or dropped after a stop).
  std::vector<Result> finish() {
    if (!m_open.entries.empty()) queue_open_batch();
    m_queue.finish();
    size_t count = 0;
    for (const auto& batch : m_batches) {
      for (const auto& result : batch.results) count += result.has_value();
    }
    std::vector<Result> out;
    out.reserve(count);
    for (auto& batch : m_batches) {
      for (auto& result : batch.results) {
        if (result) out.push_back(std::move(*result));
      }
    }
    return out;
  }

 private:
  // Batches make taking work cheap for the threads.
  static constexpr size_t kBatchEntries = 32;

  struct Batch {
    std::vector<HeldEntry> entries;
    std::vector<std::optional<Result>> results;
  };

  void queue_open_batch() {
    // A deque, so the walk adds batches while helpers fill earlier ones.
    Batch* batch = &m_batches.emplace_back(std::move(m_open));
    m_open = {};
    m_queue.push([this, batch](ReadBuffer& buffer) {
      batch->results.reserve(batch->entries.size());
      for (const auto& entry : batch->entries) batch->results.push_back(m_work(entry, buffer));
      // The entries' folders close once no queued entry holds them.
      batch->entries = {};
    });
  }

  Work m_work;
  Batch m_open;
  std::deque<Batch> m_batches;
  ScanQueue m_queue;  // last, so its threads end before the batches go
};

}  // namespace larkpen
