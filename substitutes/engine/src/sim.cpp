// Call simulation (not enabled yet): every hook declines.
#include "sim.h"

#include "qvsub/engine_control.h"

namespace qvsub {
namespace sim {

bool start(Instance*) { return false; }
bool stop(const void*, bool) { return false; }
bool capture_write(const void*, int, int*) { return false; }
bool play_read(void*, int, int, int*) { return false; }
bool clear_play_buffer() { return false; }
void reset() {}

}  // namespace sim
}  // namespace qvsub
