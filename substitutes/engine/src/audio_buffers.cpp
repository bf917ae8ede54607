// The process-wide audio buffer functions. A running call simulation serves
// them; otherwise captured bytes are recorded and play reads are answered
// from the scripted deliveries.
#include <string.h>

#include <algorithm>

#include "journal.h"
#include "qvmediasdk.h"
#include "sim.h"
#include "state.h"

using qvsub::Call;
using qvsub::State;
using qvsub::state;

namespace {

void record_capture(const void* data, int length) {
  if (data == nullptr || length <= 0) return;
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  s.captured_total += length;
  size_t room = qvsub::kCaptureKeepBytes - std::min(qvsub::kCaptureKeepBytes, s.captured.size());
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  s.captured.insert(s.captured.end(), bytes, bytes + std::min(room, static_cast<size_t>(length)));
}

int capture_write(const void* data, int length, Call& call) {
  record_capture(data, length);
  int taken = 0;
  if (qvsub::sim::capture_write(data, length, &taken)) {
    call.done();
    return taken;
  }
  return call.result(length);
}

// Takes the next scripted delivery; false when none is queued.
bool next_delivery(qvsub::PlayDelivery* delivery) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  if (s.play_deliveries.empty()) return false;
  *delivery = std::move(s.play_deliveries.front());
  s.play_deliveries.pop_front();
  return true;
}

}  // namespace

extern "C" {

int qvmediasdk_audio_write_capture_buffer(const void* data, int length, int flag) {
  Call call(__func__, true);
  call.i(length).i(flag).done();
  return capture_write(data, length, call);
}

int qvmediasdk_audio_write_capture_buffer_8K_to_16K(const void* data, int length, int value,
                                                    int flag) {
  Call call(__func__, true);
  call.i(length).i(value).i(flag).done();
  return capture_write(data, length, call);
}

int qvmediasdk_audio_read_play_buffer(void* buffer, int length, int blocking) {
  Call call(__func__, true);
  call.i(length).i(blocking).done();
  int delivered = 0;
  if (qvsub::sim::play_read(buffer, length, blocking, &delivered)) {
    call.done();
    return delivered;
  }
  qvsub::PlayDelivery delivery;
  if (!next_delivery(&delivery)) return call.result();
  // Never past `length`, whatever count the script returns.
  size_t n = std::min(delivery.bytes.size(), static_cast<size_t>(std::max(length, 0)));
  if (buffer != nullptr && n > 0) memcpy(buffer, delivery.bytes.data(), n);
  call.done();
  return delivery.result;
}

void qvmediasdk_update_audio_record_all_zero_state(int state) { Call(__func__).i(state).done(); }

void qvmediasdk_audio_record_clear_far_queue() { Call(__func__).done(); }

void qvmediasdk_audio_play_save_minbuffersize(int size) { Call(__func__).i(size).done(); }

void qvmediasdk_audio_clear_play_buffer() {
  Call(__func__).done();
  qvsub::sim::clear_play_buffer();
}

}  // extern "C"
