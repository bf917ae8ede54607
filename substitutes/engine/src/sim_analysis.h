// What a simulated call derives from the captured PCM: per-frame volume,
// speaking state changes, speaker vectors and once-a-second statistics.
#ifndef QVSUB_ENGINE_SIM_ANALYSIS_H
#define QVSUB_ENGINE_SIM_ANALYSIS_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "qvsub/engine_control.h"

namespace qvsub {
namespace sim {

struct Event {
  enum Kind { kMsg, kSpeaking, kVolume, kSpeakerChange, kStats };
  Kind kind = kMsg;
  int a = 0;
  int b = 0;
  float value = 0;
};

// Root mean square of 16-bit little-endian samples, integer part.
int frame_rms(const uint8_t* frame, size_t length);

class FrameAnalyzer {
 public:
  explicit FrameAnalyzer(const qvsub_sim_config& config);

  // Appends the events that `length` more captured bytes complete.
  void feed(const uint8_t* data, size_t length, std::vector<Event>* events);

 private:
  void finish_frame(std::vector<Event>* events);
  bool wants(unsigned event) const { return (config_.events & event) != 0; }

  qvsub_sim_config config_;
  std::vector<uint8_t> frame_;
  int64_t frames_ = 0;
  bool speaking_ = false;
  int64_t bytes_ = 0;
  int64_t seconds_ = 0;
  int64_t bytes_per_second_;
};

}  // namespace sim
}  // namespace qvsub

#endif  // QVSUB_ENGINE_SIM_ANALYSIS_H
