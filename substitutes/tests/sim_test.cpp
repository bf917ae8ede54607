#include <string.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qvmediasdk.h"
#include "qvsub/engine_control.h"

namespace {

constexpr int kFrame = 640;
constexpr int kWait = 10000;  // a safety net only: every wait ends on its condition

// Stand-ins for the Java audio threads the bridge's units start: the
// capture thread writes the frames it is given, then idles until stopped;
// the play thread reads frames with blocking reads until stopped.
struct FakeUnits {
  std::mutex mu;
  std::condition_variable changed;
  std::vector<std::vector<uint8_t>> frames_to_capture;
  bool capture_stop = false;
  bool play_stop = false;
  std::thread capture, play;
  std::vector<uint8_t> played;
  std::vector<std::string> calls;  // unit calls and messages, in order
  std::vector<std::thread::id> unit_threads;
};
FakeUnits* g_units;

void note(const std::string& what) {
  std::lock_guard<std::mutex> lock(g_units->mu);
  g_units->calls.push_back(what);
  g_units->unit_threads.push_back(std::this_thread::get_id());
}

int start_capture() {
  note("start_capture");
  g_units->capture = std::thread([] {
    std::vector<std::vector<uint8_t>> frames;
    {
      std::lock_guard<std::mutex> lock(g_units->mu);
      frames = g_units->frames_to_capture;
    }
    for (const auto& frame : frames) {
      qvmediasdk_audio_write_capture_buffer(frame.data(), static_cast<int>(frame.size()), 0);
    }
    std::unique_lock<std::mutex> lock(g_units->mu);
    g_units->changed.wait(lock, [] { return g_units->capture_stop; });
  });
  return 0;
}
void stop_capture() {
  note("stop_capture");
  std::lock_guard<std::mutex> lock(g_units->mu);
  g_units->capture_stop = true;
  g_units->changed.notify_all();
}
void join_capture() {
  note("join_capture");
  g_units->capture.join();
}
void start_play(bool flag) {
  note(std::string("start_play ") + (flag ? "1" : "0"));
  g_units->play = std::thread([] {
    uint8_t buffer[kFrame];
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(g_units->mu);
        if (g_units->play_stop) return;
      }
      int n = qvmediasdk_audio_read_play_buffer(buffer, kFrame, 1);
      std::lock_guard<std::mutex> lock(g_units->mu);
      g_units->played.insert(g_units->played.end(), buffer, buffer + n);
    }
  });
}
void stop_play() {
  note("stop_play");
  std::lock_guard<std::mutex> lock(g_units->mu);
  g_units->play_stop = true;
}
void join_play() {
  note("join_play");
  g_units->play.join();
}

std::mutex g_events_mu;
std::vector<std::string> g_events;
void event(const std::string& what) {
  std::lock_guard<std::mutex> lock(g_events_mu);
  g_events.push_back(what);
}
void on_msg(int code) {
  event("msg " + std::to_string(code));
  note("msg " + std::to_string(code));
}
void on_speaking(int v) { event("speaking " + std::to_string(v)); }
void on_volume(int v) { event("vol " + std::to_string(v)); }
void on_speaker(int* v, int n) {
  event("speaker " + std::to_string(v[0]) + "," + std::to_string(v[1]) + " " + std::to_string(n));
}
void on_stat(QVMEDIASDK_STAT_EVENT* e) {
  event("stat " + std::to_string(e->type) + " " + std::to_string(static_cast<int>(e->value)));
}

// The thread that made a unit call, or none.
std::thread::id thread_of(const std::string& call) {
  std::lock_guard<std::mutex> lock(g_units->mu);
  for (size_t k = 0; k < g_units->calls.size(); ++k) {
    if (g_units->calls[k] == call) return g_units->unit_threads[k];
  }
  return std::thread::id();
}

std::vector<uint8_t> constant_frame(int16_t sample) {
  std::vector<uint8_t> frame(kFrame);
  for (int k = 0; k < kFrame; k += 2) {
    frame[k] = static_cast<uint8_t>(sample & 0xFF);
    frame[k + 1] = static_cast<uint8_t>((sample >> 8) & 0xFF);
  }
  return frame;
}

class SimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qvsub_reset();
    g_units = new FakeUnits;
    std::lock_guard<std::mutex> lock(g_events_mu);
    g_events.clear();
    qvsub_sim_defaults(&config_);
  }
  void TearDown() override {
    qvsub_reset();
    delete g_units;
  }

  QVMEDIASDK_HANDLE create(bool with_play = true) {
    QVMEDIASDK_HANDLE h = nullptr;
    qvmediasdk_createSdkIns(&h);
    qvmediasdk_set_msg_callback(h, on_msg);
    qvmediasdk_set_local_speak_change_callback(h, on_speaking);
    qvmediasdk_set_local_speak_vol_callback(h, on_volume);
    qvmediasdk_set_speaker_change_callback(h, on_speaker);
    qvmediasdk_set_stat_event_listener(h, on_stat);
    qvmediasdk_set_start_audio_cap_thread_cb(h, start_capture);
    qvmediasdk_set_stop_audio_cap_thread_cb(h, stop_capture);
    qvmediasdk_set_join_audio_cap_thread_cb(h, join_capture);
    if (with_play) {
      qvmediasdk_set_start_audio_play_thread_cb(h, start_play);
      qvmediasdk_set_stop_audio_play_thread_cb(h, stop_play);
      qvmediasdk_set_join_audio_play_thread_cb(h, join_play);
    }
    return h;
  }

  qvsub_sim_config config_;
};

TEST_F(SimTest, CapturedAudioLoopsBackAfterTheDelay) {
  std::vector<uint8_t> sent;
  for (int f = 0; f < 10; ++f) {
    std::vector<uint8_t> frame(kFrame);
    for (int k = 0; k < kFrame; ++k) frame[k] = static_cast<uint8_t>((f * kFrame + k) % 251 + 1);
    sent.insert(sent.end(), frame.begin(), frame.end());
    g_units->frames_to_capture.push_back(frame);
  }
  config_.delay_ms = 20;  // 320 samples: one frame of silence
  config_.events = 0;
  ASSERT_EQ(qvsub_sim_configure(&config_), 0);
  QVMEDIASDK_HANDLE h = create();
  qvmediasdk_start(h);
  ASSERT_EQ(qvsub_sim_wait_started(), 1);
  ASSERT_EQ(qvsub_sim_wait_counter(QVSUB_SIM_BYTES_PLAYED, 11 * kFrame, kWait), 1);
  qvmediasdk_stop(h);

  std::vector<uint8_t> expected(kFrame, 0);
  expected.insert(expected.end(), sent.begin(), sent.end());
  EXPECT_EQ(g_units->played, expected);
  EXPECT_EQ(qvsub_sim_counter(QVSUB_SIM_BYTES_CAPTURED), 10 * kFrame);
  EXPECT_EQ(qvsub_sim_counter(QVSUB_SIM_BYTES_PLAYED), 11 * kFrame);
  EXPECT_EQ(qvsub_sim_counter(QVSUB_SIM_BYTES_DROPPED), 0);
}

TEST_F(SimTest, EventsFollowTheCapturedSpeech) {
  for (int16_t sample : {0, 0, 0, 1000, 1000, -1000, 0, 0}) {
    g_units->frames_to_capture.push_back(constant_frame(sample));
  }
  config_.sample_rate = 1280;  // four 640-byte frames a second
  config_.speaker_change_every = 4;
  ASSERT_EQ(qvsub_sim_configure(&config_), 0);
  QVMEDIASDK_HANDLE h = create();
  qvmediasdk_start(h);
  ASSERT_EQ(qvsub_sim_wait_counter(QVSUB_SIM_BYTES_CAPTURED, 8 * kFrame, kWait), 1);
  qvmediasdk_stop(h);

  const std::string stat = "stat " + std::to_string(QVSUB_SIM_STAT_TYPE);
  std::vector<std::string> expected = {
      "msg 1",     "vol 0",    "vol 0",    "vol 0", "vol 1000",   "speaking 1", "speaker 4,1000 2",
      stat + " 1", "vol 1000", "vol 1000", "vol 0", "speaking 0", "vol 0",      "speaker 8,0 2",
      stat + " 2", "msg 2"};
  std::lock_guard<std::mutex> lock(g_events_mu);
  EXPECT_EQ(g_events, expected);
  EXPECT_EQ(qvsub_sim_counter(QVSUB_SIM_EVENTS_MSG), 2);
  EXPECT_EQ(qvsub_sim_counter(QVSUB_SIM_EVENTS_VOLUME), 8);
  EXPECT_EQ(qvsub_sim_counter(QVSUB_SIM_EVENTS_SPEAKING), 2);
  EXPECT_EQ(qvsub_sim_counter(QVSUB_SIM_EVENTS_SPEAKER_CHANGE), 2);
  EXPECT_EQ(qvsub_sim_counter(QVSUB_SIM_EVENTS_STATS), 2);
}

TEST_F(SimTest, StopRunsTheUnitsOnNativeThreadsThenHangsUp) {
  ASSERT_EQ(qvsub_sim_configure(&config_), 0);
  QVMEDIASDK_HANDLE h = create();
  // The stop's entry comes before anything the stop makes happen.
  qvsub_journal_set_observer(
      [](const char* entry, void*) {
        if (strncmp(entry, "qvmediasdk_stop(", 16) == 0) note(entry);
      },
      nullptr);
  qvmediasdk_start(h);
  ASSERT_EQ(qvsub_sim_wait_started(), 1);
  ASSERT_EQ(qvsub_sim_wait_counter(QVSUB_SIM_EVENTS_MSG, 1, kWait), 1);
  qvmediasdk_stop(h);
  EXPECT_EQ(qvsub_sim_counter(QVSUB_SIM_CALLS_ENDED), 1);

  std::vector<std::string> capture_calls, play_calls;
  for (size_t k = 0; k < g_units->calls.size(); ++k) {
    const std::string& call = g_units->calls[k];
    if (call != "qvmediasdk_stop(H1)") {
      EXPECT_NE(g_units->unit_threads[k], std::this_thread::get_id()) << call;
    }
    (call.find("play") != std::string::npos ? play_calls : capture_calls).push_back(call);
  }
  EXPECT_EQ(capture_calls,
            (std::vector<std::string>{"start_capture", "msg 1", "qvmediasdk_stop(H1)",
                                      "stop_capture", "join_capture", "msg 2"}));
  EXPECT_EQ(play_calls, (std::vector<std::string>{"start_play 0", "stop_play", "join_play"}));
  // Each unit runs start, stop and join on one thread of its own.
  EXPECT_EQ(thread_of("start_capture"), thread_of("join_capture"));
  EXPECT_EQ(thread_of("start_play 0"), thread_of("join_play"));
  EXPECT_NE(thread_of("start_capture"), thread_of("start_play 0"));
  EXPECT_EQ(g_units->calls.back(), "msg 2");
}

TEST_F(SimTest, FullQueueDropsAndShortReadsCount) {
  config_.capture_queue_bytes = 1000;
  config_.events = 0;
  ASSERT_EQ(qvsub_sim_configure(&config_), 0);
  QVMEDIASDK_HANDLE h = create(false);
  qvmediasdk_start(h);
  ASSERT_EQ(qvsub_sim_wait_started(), 1);
  std::vector<uint8_t> frame = constant_frame(7);
  EXPECT_EQ(qvmediasdk_audio_write_capture_buffer(frame.data(), kFrame, 0), kFrame);
  EXPECT_EQ(qvmediasdk_audio_write_capture_buffer(frame.data(), kFrame, 0), 1000 - kFrame);
  EXPECT_EQ(qvsub_sim_counter(QVSUB_SIM_BYTES_DROPPED), 2 * kFrame - 1000);

  uint8_t buffer[2000];
  EXPECT_EQ(qvmediasdk_audio_read_play_buffer(buffer, 600, 0), 600);
  EXPECT_EQ(qvmediasdk_audio_read_play_buffer(buffer, 600, 0), 400);
  EXPECT_EQ(qvmediasdk_audio_read_play_buffer(buffer, 600, 0), 0);
  EXPECT_EQ(qvsub_sim_counter(QVSUB_SIM_UNDERRUNS), 2);

  // A blocking read waits for a whole buffer.
  int delivered = -1;
  std::thread reader([&] { delivered = qvmediasdk_audio_read_play_buffer(buffer, 600, 1); });
  EXPECT_EQ(qvmediasdk_audio_write_capture_buffer(frame.data(), 300, 0), 300);
  EXPECT_EQ(qvmediasdk_audio_write_capture_buffer(frame.data(), 300, 0), 300);
  reader.join();
  EXPECT_EQ(delivered, 600);

  // And the end of the call releases one that waits for nothing.
  std::thread waiting([&] { delivered = qvmediasdk_audio_read_play_buffer(buffer, 600, 1); });
  qvmediasdk_stop(h);
  waiting.join();
  EXPECT_EQ(delivered, 0);
}

// A Java handler may stop the call from inside an event callback.
void stop_on_connect(int code) {
  if (code == 1) qvmediasdk_stop(qvsub_instance_handle(1));
}

TEST_F(SimTest, StopFromTheCallsOwnThreadDoesNotWaitForItself) {
  config_.events = QVSUB_SIM_EVENT_CONNECT;
  ASSERT_EQ(qvsub_sim_configure(&config_), 0);
  QVMEDIASDK_HANDLE h = create();
  qvmediasdk_set_msg_callback(h, stop_on_connect);
  qvmediasdk_start(h);
  ASSERT_EQ(qvsub_sim_wait_counter(QVSUB_SIM_CALLS_ENDED, 1, kWait), 1);
  EXPECT_NE(thread_of("join_capture"), std::thread::id());
  EXPECT_NE(thread_of("join_play"), std::thread::id());
}

TEST_F(SimTest, OffUnlessConfiguredAndBadConfigurationsRefused) {
  QVMEDIASDK_HANDLE h = create();
  qvmediasdk_start(h);
  EXPECT_EQ(qvsub_sim_wait_started(), 0);
  EXPECT_EQ(qvsub_sim_counter(QVSUB_SIM_CALLS_STARTED), 0);
  qvmediasdk_stop(h);
  EXPECT_TRUE(g_units->calls.empty());

  struct Bad {
    const char* why;
    void (*spoil)(qvsub_sim_config*);
  };
  const Bad bad[] = {
      {"odd frame", [](qvsub_sim_config* c) { c->frame_bytes = 641; }},
      {"three channels", [](qvsub_sim_config* c) { c->channels = 3; }},
      {"delay beyond queue",
       [](qvsub_sim_config* c) { c->delay_bytes = c->capture_queue_bytes + 2; }},
      {"no rate", [](qvsub_sim_config* c) { c->sample_rate = 0; }},
  };
  for (const Bad& b : bad) {
    qvsub_sim_config c = config_;
    b.spoil(&c);
    EXPECT_EQ(qvsub_sim_configure(&c), QVSUB_BAD_ARGUMENT) << b.why;
  }
}

}  // namespace
