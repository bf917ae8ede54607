// Call simulation: the engine's own threads drive the audio units, captured
// audio loops back to playback through a delay FIFO, and the call's events
// are fired from an event thread.
#include "sim.h"

#include <string.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "jvm.h"
#include "qvsub/engine_control.h"
#include "sim_analysis.h"

namespace qvsub {
namespace sim {
namespace {

// Sizes the counter array, so QVSUB_SIM_CALLS_ENDED has to stay the highest counter number.
constexpr int kCounterCount = QVSUB_SIM_CALLS_ENDED + 1;

// The methods do not check `which`; the exported functions reject numbers out of range before they
// get here.
class Counters {
 public:
  void add(int which, int64_t n) {
    // Adding nothing cannot satisfy a waiter, so the lock and the wake-up are skipped.
    if (n == 0) return;
    {
      std::lock_guard<std::mutex> lock(mu_);
      values_[which] += n;
    }
    // Waiters may be watching different counters, so all of them are woken to test their own
    // condition.
    changed_.notify_all();
  }
  int64_t get(int which) {
    std::lock_guard<std::mutex> lock(mu_);
    return values_[which];
  }
  bool wait(int which, int64_t at_least, int timeout_ms) {
    std::unique_lock<std::mutex> lock(mu_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                             [&] { return values_[which] >= at_least; });
  }
  // Zeroes the counters of one call, or all of them.
  void zero(bool all) {
    std::lock_guard<std::mutex> lock(mu_);
    for (int k = 0; k < kCounterCount; ++k) {
      // Counters numbered below QVSUB_SIM_CALLS_STARTED belong to one call. The started and ended
      // totals survive from call to call until reset() clears them too.
      if (all || k < QVSUB_SIM_CALLS_STARTED) values_[k] = 0;
    }
  }

 private:
  std::mutex mu_;
  std::condition_variable changed_;
  int64_t values_[kCounterCount] = {};
};

Counters& counters() {
  // Never destroyed, so threads still running at process exit can keep using it.
  static Counters* c = new Counters;
  return *c;
}

// One simulated call on one instance.
class Session {
 public:
  // The FIFO starts with delay_bytes of zeros, and that is the whole delay mechanism: with 3200
  // bytes at 16000 Hz mono, the first 100 ms read are silence and captured audio follows. The
  // instance is not owned and must outlive the session.
  Session(Instance* instance, const qvsub_sim_config& config)
      : instance_(instance),
        config_(config),
        capacity_(static_cast<size_t>(config.capture_queue_bytes)),
        fifo_(static_cast<size_t>(config.delay_bytes), 0),
        analyzer_(config) {}

  const void* handle() const { return instance_; }

  // The threads run at once but wait for launched_, which is set only after the handles are
  // stored. Without that gate a callback could call stop() while on_own_thread() still compares
  // against empty handles.
  void launch() {
    std::thread capture([this] { capture_unit(); });
    std::thread play([this] { play_unit(); });
    std::thread events([this] { event_loop(); });
    {
      std::lock_guard<std::mutex> lock(mu_);
      capture_thread_ = std::move(capture);
      play_thread_ = std::move(play);
      event_thread_ = std::move(events);
      launched_ = true;
    }
    changed_.notify_all();
  }

  bool on_own_thread() {
    std::lock_guard<std::mutex> lock(mu_);
    std::thread::id self = std::this_thread::get_id();
    return self == capture_thread_.get_id() || self == play_thread_.get_id() ||
           self == event_thread_.get_id();
  }

  // Appends what fits and drops the rest without blocking. The return value is the number of bytes
  // queued, which can be less than `length`.
  int capture(const void* data, int length) {
    if (data == nullptr || length <= 0) return 0;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    std::vector<Event> events;
    size_t taken;
    {
      std::lock_guard<std::mutex> lock(mu_);
      // The FIFO never exceeds capacity_, so the unsigned subtraction cannot wrap. With a capacity
      // of 65536, 65000 bytes queued and 640 offered, 536 are taken and 104 counted as dropped.
      taken = std::min(capacity_ - fifo_.size(), static_cast<size_t>(length));
      fifo_.insert(fifo_.end(), bytes, bytes + taken);
      // The analyzer gets the full input, dropped bytes included, so events do not depend on how
      // fast playback drains the FIFO. Queueing them under the same lock keeps them in stream
      // order.
      analyzer_.feed(bytes, static_cast<size_t>(length), &events);
      events_.insert(events_.end(), events.begin(), events.end());
    }
    changed_.notify_all();
    counters().add(QVSUB_SIM_BYTES_CAPTURED, static_cast<int64_t>(taken));
    counters().add(QVSUB_SIM_BYTES_DROPPED, length - static_cast<int64_t>(taken));
    return static_cast<int>(taken);
  }

  // A non-blocking read takes what is there: asking for 640 with 200 queued returns 200, leaves
  // the rest of the buffer untouched and counts one underrun. A blocking read cut short by a stop
  // is not an underrun.
  int play(void* buffer, int length, bool blocking) {
    if (buffer == nullptr || length <= 0) return 0;
    size_t wanted = static_cast<size_t>(length);
    size_t n;
    {
      std::unique_lock<std::mutex> lock(mu_);
      if (blocking) {
        // A request beyond the FIFO's capacity waits for a full FIFO only.
        size_t enough = std::min(wanted, capacity_);
        // Waiting releases mu_, so capture() can fill the FIFO meanwhile. The stopping_ test lets
        // the read end when no more audio may come; it then returns what is left, possibly 0.
        changed_.wait(lock, [&] { return fifo_.size() >= enough || stopping_; });
      }
      n = std::min(fifo_.size(), wanted);
      std::copy(fifo_.begin(), fifo_.begin() + static_cast<std::ptrdiff_t>(n),
                static_cast<uint8_t*>(buffer));
      fifo_.erase(fifo_.begin(), fifo_.begin() + static_cast<std::ptrdiff_t>(n));
    }
    counters().add(QVSUB_SIM_BYTES_PLAYED, static_cast<int64_t>(n));
    if (!blocking && n < wanted) counters().add(QVSUB_SIM_UNDERRUNS, 1);
    return static_cast<int>(n);
  }

  void clear_play() {
    std::lock_guard<std::mutex> lock(mu_);
    // Any initial silence still queued goes too, so audio captured afterwards loops back without
    // that delay. No waiter needs waking, as a shorter FIFO satisfies none of them.
    fifo_.clear();
  }

  // 1 once both units have started, 0 when the call is stopping first.
  int wait_started() {
    std::unique_lock<std::mutex> lock(mu_);
    changed_.wait(lock, [&] { return units_started_ == 2 || stopping_; });
    return units_started_ == 2 && !stopping_ ? 1 : 0;
  }

  // Ends the call: releases waiting reads, lets both units stop and join on
  // their own threads, then lets the event thread fire the hang-up. Returns
  // when every thread of the call has been joined; a second caller waits for
  // the first one's stop to complete.
  void stop(bool hangup) {
    {
      // Must not run on one of the session's own threads, which would then join itself;
      // sim::stop() checks for that first.
      std::unique_lock<std::mutex> lock(mu_);
      if (stop_requested_) {
        changed_.wait(lock, [&] { return stopped_; });
        return;
      }
      stop_requested_ = true;
      stopping_ = true;
      // Only the first caller's choice counts; the `hangup` of a later caller is ignored.
      hangup_ = hangup;
    }
    changed_.notify_all();
    // Joined without holding mu_, because the units need that lock to see stopping_ and finish.
    capture_thread_.join();
    play_thread_.join();
    {
      std::lock_guard<std::mutex> lock(mu_);
      // Set only after both units are joined, so events queued while they were stopping are still
      // delivered and the hang-up comes after the units' stop and join entries.
      events_end_ = true;
    }
    changed_.notify_all();
    event_thread_.join();
    {
      std::lock_guard<std::mutex> lock(mu_);
      stopped_ = true;
    }
    changed_.notify_all();
    // Counted last, so whoever waits for this counter knows that all three threads have been
    // joined.
    counters().add(QVSUB_SIM_CALLS_ENDED, 1);
  }

 private:
  bool wants(unsigned event) const { return (config_.events & event) != 0; }

  // Returns a copy, so the callbacks are invoked without the state lock held and may themselves
  // use functions that take it.
  Registrations registrations() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mu);
    return instance_->registrations;
  }

  void wait_for(const std::function<bool()>& condition) {
    std::unique_lock<std::mutex> lock(mu_);
    changed_.wait(lock, condition);
  }

  void unit_started() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      ++units_started_;
    }
    changed_.notify_all();
  }

  // One audio unit, as an engine thread runs it: start, wait for the end of
  // the call, stop, join. The capture start leaves this thread attached, so
  // a pending exception is cleared between the entries.
  template <class Start, class Stop>
  void run_unit(Start start, Stop stop_member, Stop join_member) {
    // Does not test stopping_, so the start entry runs even when a stop is already requested. The
    // event loop relies on this, as it waits for both units without a way out.
    wait_for([this] { return launched_; });
    start(registrations());
    // Counted after the start entry returns, and also when none is registered; otherwise the event
    // thread would wait forever.
    unit_started();
    wait_for([this] { return stopping_; });
    // Read again instead of reusing the set from the start, so entries registered or removed
    // during the call are honoured.
    Registrations r = registrations();
    between_entries();
    if (r.*stop_member) (r.*stop_member)();
    between_entries();
    if (r.*join_member) (r.*join_member)();
    end_of_thread();
  }

  void capture_unit() {
    run_unit(
        [](const Registrations& r) {
          if (r.start_capture) r.start_capture();
        },
        &Registrations::stop_capture, &Registrations::join_capture);
  }

  void play_unit() {
    run_unit(
        [](const Registrations& r) {
          if (r.start_play) r.start_play(false);
        },
        &Registrations::stop_play, &Registrations::join_play);
  }

  void event_loop() {
    // Both units always start (a stop waits for that), so every call
    // connects, however soon it is stopped.
    wait_for([this] { return launched_ && units_started_ == 2; });
    // Tracks whether a callback has really been invoked on this thread, so between_entries() is
    // skipped until there is an earlier entry to clean up after.
    bool entered = false;
    auto fire_one = [&](const Event& event) {
      if (entered) between_entries();
      // fire() has to stay on the left: with the operands swapped, short-circuiting would skip
      // every event after the first one delivered.
      entered = fire(event) || entered;
    };
    if (wants(QVSUB_SIM_EVENT_CONNECT)) fire_one({Event::kMsg, config_.connect_code});
    for (;;) {
      Event event;
      {
        std::unique_lock<std::mutex> lock(mu_);
        changed_.wait(lock, [&] { return !events_.empty() || events_end_; });
        // Empty here means events_end_ is set. While events remain the loop goes on, so the queue
        // is drained before the hang-up.
        if (events_.empty()) break;
        event = events_.front();
        events_.pop_front();
      }
      // Runs with mu_ released, so the callback can call back into capture, playback or stop.
      fire_one(event);
    }
    // hangup_ is written before events_end_, which this thread has seen under mu_, so it can be
    // read here without the lock.
    if (hangup_ && wants(QVSUB_SIM_EVENT_HANGUP)) fire_one({Event::kMsg, config_.hangup_code});
    end_of_thread();
  }

  // Fires one event through the instance's registrations; false when its
  // kind has nothing registered.
  bool fire(const Event& event) {
    // Registrations are looked up per event, so a change made during the call applies from the
    // next one. Each counter rises only after its callback returns, so a thread waiting on it
    // knows the callback has finished.
    Registrations r = registrations();
    switch (event.kind) {
      case Event::kMsg:
        if (!r.msg) return false;
        r.msg(event.a);
        counters().add(QVSUB_SIM_EVENTS_MSG, 1);
        return true;
      case Event::kSpeaking:
        if (!r.local_speak_change) return false;
        r.local_speak_change(event.a);
        counters().add(QVSUB_SIM_EVENTS_SPEAKING, 1);
        return true;
      case Event::kVolume:
        if (!r.local_speak_vol) return false;
        r.local_speak_vol(event.a);
        counters().add(QVSUB_SIM_EVENTS_VOLUME, 1);
        return true;
      case Event::kSpeakerChange: {
        if (!r.speaker_change) return false;
        // Lives on this stack frame, so the pointer is valid only while the callback runs.
        int values[2] = {event.a, event.b};
        r.speaker_change(values, 2);
        counters().add(QVSUB_SIM_EVENTS_SPEAKER_CHANGE, 1);
        return true;
      }
      case Event::kStats: {
        if (!r.stat_event) return false;
        QVMEDIASDK_STAT_EVENT stat{QVSUB_SIM_STAT_TYPE, event.value};
        r.stat_event(&stat);
        counters().add(QVSUB_SIM_EVENTS_STATS, 1);
        return true;
      }
    }
    return false;
  }

  Instance* const instance_;
  const qvsub_sim_config config_;
  const size_t capacity_;

  std::mutex mu_;
  // Shared by every kind of waiter in the session, which is why changes are announced with
  // notify_all; waking a single thread could pick one whose condition is still false.
  std::condition_variable changed_;
  std::deque<uint8_t> fifo_;
  FrameAnalyzer analyzer_;
  std::deque<Event> events_;
  bool launched_ = false;
  int units_started_ = 0;
  // The shutdown flags are raised in order: stopping_ releases the units and blocked reads,
  // events_end_ lets the event thread finish, and stopped_ releases other callers of stop().
  bool stopping_ = false;
  bool stop_requested_ = false;
  bool hangup_ = false;
  bool events_end_ = false;
  bool stopped_ = false;
  std::thread capture_thread_;
  std::thread play_thread_;
  std::thread event_thread_;
};

// The simulation's process-wide state.
struct Simulation {
  // start() takes a session's mu_ while holding this lock, so code holding a session's mu_ must
  // never take this one.
  std::mutex mu;
  // Empty means the simulation is off and start() refuses to begin a call.
  std::optional<qvsub_sim_config> config;
  std::shared_ptr<Session> session;
  // Stops begun on a call's own thread; joined by the next start or reset.
  std::vector<std::thread> stoppers;
};

Simulation& simulation() {
  static Simulation* s = new Simulation;
  return *s;
}

std::shared_ptr<Session> current_session() {
  Simulation& sim = simulation();
  std::lock_guard<std::mutex> lock(sim.mu);
  // The returned copy keeps the session alive while the caller uses it, even if another thread
  // clears sim.session meanwhile.
  return sim.session;
}

void stop_and_forget(const std::shared_ptr<Session>& session, bool hangup) {
  // Called without sim.mu, because callbacks running during the stop may reach current_session(),
  // which needs it.
  session->stop(hangup);
  Simulation& sim = simulation();
  std::lock_guard<std::mutex> lock(sim.mu);
  // By now another thread may have cleared this session and started a new call; the comparison
  // keeps that new one from being dropped.
  if (sim.session == session) sim.session.reset();
}

void join_stoppers() {
  std::vector<std::thread> stoppers;
  {
    Simulation& sim = simulation();
    std::lock_guard<std::mutex> lock(sim.mu);
    // The threads are moved out and joined with the lock released, since each needs sim.mu in
    // stop_and_forget() to finish.
    stoppers.swap(sim.stoppers);
  }
  for (std::thread& stopper : stoppers) stopper.join();
}

// Frames must hold whole 16-bit samples for every channel: 642 bytes pass for mono (642 % 2 is 0)
// but fail for stereo (642 % 4 is 2).
bool valid(const qvsub_sim_config& c) {
  return c.sample_rate > 0 && (c.channels == 1 || c.channels == 2) && c.frame_bytes > 0 &&
         c.frame_bytes % (2 * c.channels) == 0 && c.delay_bytes >= 0 && c.capture_queue_bytes > 0 &&
         c.speaker_change_every >= 0;
}

}  // namespace

bool start(Instance* instance) {
  // Must come before the lock is taken, because a pending stopper needs sim.mu. It also lets a
  // call stopped from its own callback end fully before the next begins.
  join_stoppers();
  Simulation& sim = simulation();
  std::lock_guard<std::mutex> lock(sim.mu);
  if (!sim.config) return false;
  // The running call is kept even when `instance` is a different one; the argument is then
  // ignored.
  if (sim.session) return true;  // one call at a time
  // Clearing here rather than at the stop keeps a finished call's numbers readable until the next
  // call starts.
  counters().zero(false);
  counters().add(QVSUB_SIM_CALLS_STARTED, 1);
  sim.session = std::make_shared<Session>(instance, *sim.config);
  sim.session->launch();
  return true;
}

// Returns false when no call is running or it belongs to another handle. From one of the call's
// own threads it returns before the stop is complete; from other threads it returns afterwards.
bool stop(const void* handle, bool fire_hangup) {
  std::shared_ptr<Session> session = current_session();
  if (!session || session->handle() != handle) return false;
  if (session->on_own_thread()) {
    // This thread is one the stop has to join: stop on a helper instead.
    Simulation& sim = simulation();
    std::lock_guard<std::mutex> lock(sim.mu);
    // The captured shared_ptr keeps the session alive until the helper is done.
    sim.stoppers.emplace_back([session, fire_hangup] { stop_and_forget(session, fire_hangup); });
    return true;
  }
  stop_and_forget(session, fire_hangup);
  return true;
}

// False means no call is running and leaves `*taken` unwritten; a full queue is still true, with 0
// taken.
bool capture_write(const void* data, int length, int* taken) {
  std::shared_ptr<Session> session = current_session();
  if (!session) return false;
  *taken = session->capture(data, length);
  return true;
}

bool play_read(void* buffer, int length, int blocking, int* delivered) {
  std::shared_ptr<Session> session = current_session();
  if (!session) return false;
  *delivered = session->play(buffer, length, blocking != 0);
  return true;
}

bool clear_play_buffer() {
  std::shared_ptr<Session> session = current_session();
  if (!session) return false;
  session->clear_play();
  return true;
}

// The configuration goes first so no new call can start while the old one ends. Counters are
// cleared last because stopping the session still adds to them.
void reset() {
  std::shared_ptr<Session> session;
  {
    Simulation& sim = simulation();
    std::lock_guard<std::mutex> lock(sim.mu);
    sim.config.reset();
    session = sim.session;
  }
  if (session) stop_and_forget(session, false);
  join_stoppers();
  counters().zero(true);
}

}  // namespace sim
}  // namespace qvsub

extern "C" {

void qvsub_sim_defaults(qvsub_sim_config* config) {
  if (config == nullptr) return;
  *config = qvsub_sim_config{};
  config->sample_rate = 16000;
  config->channels = 1;
  config->frame_bytes = 640;
  config->delay_bytes = 0;
  // A negative value means delay_bytes is used as given. The defaults make a frame 20 ms long: 640
  // bytes are 320 samples at 16000 Hz.
  config->delay_ms = -1;
  config->capture_queue_bytes = 64 * 1024;
  config->events = QVSUB_SIM_EVENT_ALL;
  config->connect_code = 1;
  config->hangup_code = 2;
  config->speaking_threshold = 500;
  config->speaker_change_every = 50;
}

// A null config turns the simulation off for later starts. A running call is unaffected, as its
// session holds its own copy.
int qvsub_sim_configure(const qvsub_sim_config* config) {
  using qvsub::sim::simulation;
  std::optional<qvsub_sim_config> resolved;
  if (config != nullptr) {
    qvsub_sim_config c = *config;
    if (c.delay_ms >= 0) {
      // A delay of 0 ms or more replaces delay_bytes: 100 ms at 16000 Hz mono is 1600 samples, so
      // 3200 bytes. Dividing before scaling to bytes keeps the delay on a whole sample, and the
      // 64-bit product avoids int overflow.
      int64_t samples = static_cast<int64_t>(c.delay_ms) * c.sample_rate / 1000;
      c.delay_bytes = static_cast<int>(samples * 2 * c.channels);
      c.delay_ms = -1;
    }
    // A delay larger than the queue would make the free-space subtraction in capture() wrap.
    // Rejected input leaves the earlier configuration in place.
    if (!qvsub::sim::valid(c) || c.delay_bytes > c.capture_queue_bytes) return QVSUB_BAD_ARGUMENT;
    resolved = c;
  }
  std::lock_guard<std::mutex> lock(simulation().mu);
  simulation().config = resolved;
  return 0;
}

int64_t qvsub_sim_counter(int which) {
  if (which < 0 || which >= qvsub::sim::kCounterCount) return -1;
  return qvsub::sim::counters().get(which);
}

// Gives 1 once the counter reaches `at_least`, 0 on timeout and -1 for an unknown counter.
int qvsub_sim_wait_counter(int which, int64_t at_least, int timeout_ms) {
  if (which < 0 || which >= qvsub::sim::kCounterCount) return -1;
  return qvsub::sim::counters().wait(which, at_least, timeout_ms) ? 1 : 0;
}

// Also gives 0 when no call is running, the same answer as for a call that is already stopping.
int qvsub_sim_wait_started(void) {
  std::shared_ptr<qvsub::sim::Session> session = qvsub::sim::current_session();
  return session ? session->wait_started() : 0;
}

}  // extern "C"
