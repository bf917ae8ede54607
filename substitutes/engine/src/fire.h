// Running engine callbacks on the calling thread or on a fresh native thread.
#ifndef QVSUB_ENGINE_FIRE_H
#define QVSUB_ENGINE_FIRE_H

#include <functional>

namespace qvsub {

// Runs `fn` on a fresh native thread, joined before returning; afterwards
// the thread is observed (and detached if the bridge left it attached).
// Returns what end_of_thread() found.
int run_on_new_thread(const std::function<void()>& fn);

}  // namespace qvsub

#endif  // QVSUB_ENGINE_FIRE_H
