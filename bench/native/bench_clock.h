// The clock of the native floors: every floor and engine part returns the
// nanoseconds its loop took, measured around the loop only.
#ifndef REDAVIVU_BENCH_CLOCK_H
#define REDAVIVU_BENCH_CLOCK_H

#include <jni.h>
#include <time.h>

#include <cstdint>

namespace benchclock {

inline std::int64_t nowNanos() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Runs op() n times; returns the time the loop took.
template <typename Op>
jlong timeLoop(jint n, Op op) {
  const std::int64_t start = nowNanos();
  for (jint i = 0; i < n; ++i) op();
  return nowNanos() - start;
}

}  // namespace benchclock

#endif  // REDAVIVU_BENCH_CLOCK_H
