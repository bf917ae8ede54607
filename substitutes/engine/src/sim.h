// Hooks of the call simulation into the engine functions. Each returns false
// when the simulation does not handle the call, and the engine function then
// behaves as scripted.
#ifndef QVSUB_ENGINE_SIM_H
#define QVSUB_ENGINE_SIM_H

#include "state.h"

namespace qvsub {
namespace sim {

// qvmediasdk_start: starts a call on `instance` when the simulation is enabled.
bool start(Instance* instance);
// qvmediasdk_stop / releaseSdkIns: ends the call running on `handle`; the
// hang-up message is fired only for a stop.
bool stop(const void* handle, bool fire_hangup);
bool capture_write(const void* data, int length, int* taken);
bool play_read(void* buffer, int length, int blocking, int* delivered);
bool clear_play_buffer();
// Ends any running call without events and switches the simulation off.
void reset();

}  // namespace sim
}  // namespace qvsub

#endif  // QVSUB_ENGINE_SIM_H
