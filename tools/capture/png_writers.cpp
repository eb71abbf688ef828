/*
 * Compresses pictures to PNG and writes them on a pool of threads fed by a bounded queue. Write
 * opens the file on the caller's thread and queues a job; Run takes jobs, compresses and commits
 * them; Drain waits until none is queued or in hand. Queue, busy count, stop flag and first
 * failure share one lock, and one condition variable wakes all who wait.
 */
#include "tools/capture/png_writers.h"

#include <sched.h>

#include <algorithm>
#include <stdexcept>

// With 4 threads, up to 8 jobs wait besides those in hand.
sPngWriters::sPngWriters(int threads) : capacity_(size_t(2 * std::max(threads, 1))) {
  for (int i = 0; i < std::max(threads, 1); i++) threads_.emplace_back([this] { Run(); });
}

sPngWriters::~sPngWriters() {
  {
    std::lock_guard hold(lock_);
    stop_ = true;
  }
  changed_.notify_all();
  for (std::thread& t : threads_) t.join();
}

int sPngWriters::ThreadsForThisMachine() {
  // The cores this process may run on, which taskset or a container may make fewer than the
  // machine's.
  cpu_set_t allowed;
  const int cores = sched_getaffinity(0, sizeof allowed, &allowed) == 0
                        ? CPU_COUNT(&allowed)
                        : int(std::thread::hardware_concurrency());
  return std::clamp(cores - 1, 1, 4);
}

void sPngWriters::Write(const std::string& path, std::shared_ptr<sPicture> picture) {
  auto file = std::make_unique<filekit::sFileOut>(path);
  if (!file->Open()) throw std::runtime_error(file->Error());
  std::unique_lock hold(lock_);
  changed_.wait(hold, [this] { return queue_.size() < capacity_; });
  queue_.push_back({std::move(file), std::move(picture)});
  changed_.notify_all();
}

void sPngWriters::Drain() {
  std::unique_lock hold(lock_);
  changed_.wait(hold, [this] { return queue_.empty() && busy_ == 0; });
}

std::string sPngWriters::Failure() {
  std::lock_guard hold(lock_);
  return failure_;
}

void sPngWriters::Run() {
  std::unique_lock hold(lock_);
  for (;;) {
    changed_.wait(hold, [this] { return stop_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, and nothing left to write
    sJob job = std::move(queue_.front());
    queue_.pop_front();
    // Counted under the same hold as the pop, or Drain could see an empty queue and no busy writer
    // while this job is unwritten.
    busy_++;
    changed_.notify_all();
    hold.unlock();
    sPicture& picture = *job.picture;
    // Writers sharing a picture wait here for the one compressing it. The error is stored because
    // an exception leaving call_once would make the next writer compress again.
    std::call_once(picture.compressed, [&] {
      try {
        picture.png =
            std::visit([](const auto& image) { return EncodePng(image, true); }, picture.image);
      } catch (const std::exception& e) { picture.failure = e.what(); }
    });
    std::string failed = picture.failure;
    filekit::sFileOut& file = *job.file;
    if (failed.empty() && !(file.Write(picture.png.data(), picture.png.size()) && file.Commit()))
      failed = file.Error();
    if (!failed.empty()) file.Abandon();
    // Destroyed before busy_ falls, so that Drain cannot return while this job still holds its
    // file.
    job.file.reset();
    hold.lock();
    busy_--;
    if (!failed.empty() && failure_.empty()) failure_ = failed;
    changed_.notify_all();
  }
}
