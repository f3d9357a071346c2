#include "engine/crew.h"

#include <atomic>
#include <chrono>

namespace Qrf {

struct Crew::Pass {
  const std::function<void(unsigned)>& work;
  unsigned count;
  std::atomic<unsigned> next{0};
};

Crew::Crew(unsigned size) {
  try {
    threads_.reserve(size);
    for (unsigned i = 0; i < size; ++i) threads_.emplace_back([this] { Serve(); });
  } catch (...) {
    // Fewer threads, or none: the passes run on those there are, or here.
  }
}

Crew::~Crew() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    ++generation_;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void Crew::Run(unsigned count, const std::function<void(unsigned)>& work,
               const std::function<void()>& whileWaiting) {
  Pass pass{work, count};
  if (threads_.empty()) {
    for (unsigned i = 0; i < count; ++i) pass.work(i);
    return;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  pass_ = &pass;
  finished_ = 0;
  ++generation_;
  lock.unlock();
  wake_.notify_all();
  lock.lock();
  // The pass ends when its work is done and no thread holds it any more.
  while (finished_ < count || busy_ > 0) {
    ended_.wait_for(lock, std::chrono::milliseconds(10));
    if (!whileWaiting) continue;
    lock.unlock();
    whileWaiting();
    lock.lock();
  }
  pass_ = nullptr;
}

void Crew::Serve() {
  uint64_t seen = 0;
  for (;;) {
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait(lock, [&] { return generation_ != seen; });
    seen = generation_;
    if (stopping_) return;
    Pass* pass = pass_;
    if (!pass) continue;  // woken too late for a pass that has ended
    ++busy_;
    lock.unlock();
    unsigned done = 0;
    for (unsigned i; (i = pass->next++) < pass->count; ++done) pass->work(i);
    lock.lock();
    finished_ += done;
    --busy_;
    ended_.notify_one();
  }
}

}  // namespace Qrf
