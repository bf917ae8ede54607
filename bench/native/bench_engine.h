// Engine substitute set-up shared by the floors: what the play reads of the
// data benchmarks are given.
#ifndef REDAVIVU_BENCH_ENGINE_H
#define REDAVIVU_BENCH_ENGINE_H

namespace benchengine {

// The largest frame the data benchmarks use.
constexpr int kMaxFrameBytes = 3840;

// Queues `count` play deliveries of `available` bytes (at most
// kMaxFrameBytes), each answering its read with `available`.
void scriptDeliveries(int count, int available);

}  // namespace benchengine

#endif  // REDAVIVU_BENCH_ENGINE_H
