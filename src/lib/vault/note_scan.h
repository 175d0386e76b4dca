// Reading the notes of a walk on several threads: the walk goes on in one
// thread, which opens each note it keeps and queues the reading of it, while
// helper threads read the queued notes, oldest first. Each job writes its own
// result slot, so the results stay in walk order whoever ran them.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace larkpen {

// Starts a task on another thread (the runtime's blocking pool). A scan
// without one, or whose helpers never start, does every job itself.
using HelperSpawner = std::function<void(std::function<void()>)>;

class NoteScan {
 public:
  // A job gets a buffer of its thread's, kept from job to job, so reading a
  // note allocates nothing.
  using Job = std::function<void(std::string& buffer)>;

  explicit NoteScan(const HelperSpawner& spawn);
  NoteScan(const NoteScan&) = delete;
  NoteScan& operator=(const NoteScan&) = delete;
  // Waits for the jobs as finish() does.
  ~NoteScan();

  // The walking thread: queues a job. While many wait, it runs the oldest
  // itself, which bounds the folders held open.
  void push(Job job);
  // Any thread: no job starts from now on; the queued ones are dropped.
  void stop();
  bool stopped() const;
  // The walking thread, once the walk ended: runs jobs until none is left
  // and returns when every job that started has ended.
  void finish();

 private:
  struct Shared;
  void queue_batch();

  std::shared_ptr<Shared> m_shared;
  std::vector<Job> m_batch;  // the walking thread's jobs not yet queued
  std::string m_buffer;
};

}  // namespace larkpen
