#include <sched.h>
// The C library's header is C (its functions return _Bool), which clang's
// C++ does not take: built by clang (the fuzz targets, clang-tidy), the
// check is the compiler's own.
#if defined(__x86_64__) && !defined(__clang__)
#include <sys/platform/x86.h>
#endif

#include "console/processors.h"

namespace Console {

unsigned UsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int count = CPU_COUNT(&set);
  return count > 0 ? static_cast<unsigned>(count) : 1;
}

bool ProcessorHasAvx2() {
#if defined(__x86_64__) && defined(__clang__)
  return __builtin_cpu_supports("avx2");
#elif defined(__x86_64__)
  return CPU_FEATURE_ACTIVE(AVX2);
#else
  return false;
#endif
}

}  // namespace Console
