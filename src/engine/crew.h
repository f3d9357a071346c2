// A crew of threads, started once for a run and given each of its passes in
// turn: a thread started while the others take page faults waits for the
// process's memory lock, which cost the later passes milliseconds each. The
// crew knows nothing of what its work is, nor of the console: the caller
// says what to do while it waits.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Qrf {

class Crew {
 public:
  // Starts up to `size` threads: as many as the host lets it (none at all
  // is no failure; the passes then run on the caller's thread).
  explicit Crew(unsigned size);
  ~Crew();
  Crew(const Crew&) = delete;
  Crew& operator=(const Crew&) = delete;

  // Runs `work(i)` for i from 0 to count - 1 on the crew's threads (on the
  // caller's when it has none) and waits for them all, calling `whileWaiting`
  // (when given, and it must not throw) on the caller's thread about every
  // 10 ms meanwhile.
  void Run(unsigned count, const std::function<void(unsigned)>& work,
           const std::function<void()>& whileWaiting = nullptr);

 private:
  struct Pass;
  void Serve();

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable wake_, ended_;
  // Under mutex_: the pass being run, its generation, the items finished,
  // the threads working on it.
  Pass* pass_ = nullptr;
  uint64_t generation_ = 0;
  unsigned finished_ = 0, busy_ = 0;
  bool stopping_ = false;
};

}  // namespace Qrf
