/*
 * Turns captured PCM into events by cutting it into frames of a fixed byte count, whatever chunk
 * sizes it arrives in. feed fills the frame buffer and calls finish_frame for a full one, which
 * measures loudness and appends the events the config asks for. A partial frame waits for the next
 * call, and the counts run on for the analyzer's whole life.
 */
#include "sim_analysis.h"

#include <math.h>

#include <algorithm>

namespace qvsub {
namespace sim {

int frame_rms(const uint8_t* frame, size_t length) {
  size_t samples = length / 2;
  if (samples == 0) return 0;
  double sum = 0;
  for (size_t k = 0; k < samples; ++k) {
    int16_t sample = static_cast<int16_t>(frame[2 * k] | (frame[2 * k + 1] << 8));
    sum += static_cast<double>(sample) * sample;
  }
  return static_cast<int>(sqrt(sum / static_cast<double>(samples)));
}

FrameAnalyzer::FrameAnalyzer(const qvsub_sim_config& config)
    : config_(config),
      bytes_per_second_(static_cast<int64_t>(config.sample_rate) * config.channels * 2) {
  frame_.reserve(static_cast<size_t>(config.frame_bytes));
}

void FrameAnalyzer::feed(const uint8_t* data, size_t length, std::vector<Event>* events) {
  size_t frame_bytes = static_cast<size_t>(config_.frame_bytes);
  while (length > 0) {
    size_t n = std::min(length, frame_bytes - frame_.size());
    frame_.insert(frame_.end(), data, data + n);
    data += n;
    length -= n;
    if (frame_.size() == frame_bytes) finish_frame(events);
  }
}

void FrameAnalyzer::finish_frame(std::vector<Event>* events) {
  int rms = frame_rms(frame_.data(), frame_.size());
  bytes_ += static_cast<int64_t>(frame_.size());
  frame_.clear();
  ++frames_;
  if (wants(QVSUB_SIM_EVENT_VOLUME)) events->push_back({Event::kVolume, rms});
  bool speaking = rms > config_.speaking_threshold;
  if (speaking != speaking_ && wants(QVSUB_SIM_EVENT_SPEAKING)) {
    events->push_back({Event::kSpeaking, speaking ? 1 : 0});
  }
  // Stored even when no speaking event is wanted; a level equal to the threshold counts as
  // silence.
  speaking_ = speaking;
  if (config_.speaker_change_every > 0 && frames_ % config_.speaker_change_every == 0 &&
      wants(QVSUB_SIM_EVENT_SPEAKER_CHANGE)) {
    events->push_back({Event::kSpeakerChange, static_cast<int>(frames_), rms});
  }
  // Loops because one long frame can complete several seconds. At 16000 Hz mono a second is 32000
  // bytes, reached by the 50th frame of 640.
  while (bytes_ >= (seconds_ + 1) * bytes_per_second_) {
    ++seconds_;
    if (wants(QVSUB_SIM_EVENT_STATS)) {
      events->push_back({Event::kStats, 0, 0, static_cast<float>(seconds_)});
    }
  }
}

}  // namespace sim
}  // namespace qvsub
