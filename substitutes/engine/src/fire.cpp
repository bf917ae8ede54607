// Firing registered callbacks, thread functions, the statistics provider and
// the listeners, as the engine's threads do; and the concurrency burst.
#include "fire.h"

#include <string.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "jvm.h"
#include "qvsub/engine_control.h"
#include "state.h"

using qvsub::Registrations;
using qvsub::State;
using qvsub::state;

namespace qvsub {

// Calls end_of_thread() on the new thread itself, after `fn`, because that function looks at
// whichever thread calls it. The join makes the write to `attached` visible here and keeps the
// locals captured by reference alive for the whole run.
int run_on_new_thread(const std::function<void()>& fn) {
  int attached = -1;
  std::thread thread([&] {
    fn();
    attached = end_of_thread();
  });
  thread.join();
  return attached;
}

}  // namespace qvsub

namespace {

// What end_of_thread() found after the latest run_where() on a new thread, or -1 before the first
// one. Atomic, because several threads may fire at once.
std::atomic<int> g_last_attached_after{-1};

bool valid_where(int where) { return where == QVSUB_CALLER_THREAD || where == QVSUB_NEW_THREAD; }

// Both branches finish `fn` before returning, so callers may pass lambdas that hold references to
// their own locals.
template <class Fn>
void run_where(int where, Fn fn) {
  if (where == QVSUB_CALLER_THREAD) {
    // The caller's own thread is neither observed nor detached, and g_last_attached_after keeps
    // its earlier value.
    fn();
    return;
  }
  g_last_attached_after = qvsub::run_on_new_thread(fn);
}

// Returns a copy so that the mutex is free again before a callback runs. A callback may come back
// into an engine function that locks s.mu, and would block on its own thread if the lock were
// still held.
Registrations latest_registrations() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  return s.latest;
}

// Fires the latest registration of one kind: `call(fn)` makes the call.
template <class Fn, class Caller>
int fire(Fn Registrations::*member, int where, Caller call) {
  // Checked before the lookup, so a bad `where` gives QVSUB_BAD_ARGUMENT even when nothing is
  // registered.
  if (!valid_where(where)) return QVSUB_BAD_ARGUMENT;
  Fn fn = latest_registrations().*member;
  if (fn == nullptr) return QVSUB_NOT_REGISTERED;
  run_where(where, [&] { call(fn); });
  return QVSUB_OK;
}

// Fires a process-wide object or function kept in the state.
template <class Target, class Caller>
int fire_kept(Target State::*member, int where, Caller call) {
  if (!valid_where(where)) return QVSUB_BAD_ARGUMENT;
  // Only the pointer is copied under the lock, not what it points to, so the owner of the object
  // must keep it alive until the call has returned.
  Target target;
  {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mu);
    target = s.*member;
  }
  if (target == nullptr) return QVSUB_NOT_REGISTERED;
  run_where(where, [&] { call(target); });
  return QVSUB_OK;
}

// A writable copy of a vector for the callee; never a null pointer, even
// for a count of 0.
std::vector<int> vector_copy(const int* values, int count) {
  // The spare element makes the vector allocate storage even for a count of 0, and the later
  // resize() lowers the size without giving that storage up. For a count of 3 this makes 4 zeros,
  // overwrites the first 3 and cuts the size back to 3.
  std::vector<int> copy(static_cast<size_t>(count) + 1, 0);
  if (count > 0) memcpy(copy.data(), values, sizeof(int) * static_cast<size_t>(count));
  copy.resize(static_cast<size_t>(count));
  return copy;
}

// A null pointer is accepted only together with a count of 0; a negative count is refused, which
// vector_copy() relies on when it casts to size_t.
bool valid_vector(const int* values, int count) {
  return count >= 0 && (count == 0 || values != nullptr);
}

// Both arrays share one count. The callee gets private copies, so whatever it writes to them does
// not reach the caller's arrays.
int fire_vectors(QVMEDIASDK_INT_VECTORS_CB Registrations::*member, const int* a, const int* b,
                 int count, int where) {
  if (!valid_vector(a, count) || !valid_vector(b, count)) return QVSUB_BAD_ARGUMENT;
  std::vector<int> first = vector_copy(a, count);
  std::vector<int> second = vector_copy(b, count);
  return fire(member, where,
              [&](QVMEDIASDK_INT_VECTORS_CB fn) { fn(first.data(), second.data(), count); });
}

// Lets a caller that does not want the answer pass null; the callback is still called.
void set_result(int* result, int value) {
  if (result) *result = value;
}

// One step of a thread sequence; null when the letter names none.
using ThreadStep = bool (*)(const Registrations&, int*);
// The lambdas capture nothing and so convert to plain function pointers, which lets a caller test
// a letter for null without running its step. A step returns false when its function is not
// registered, and only 'C' writes the result.
ThreadStep thread_step(char op) {
  switch (op) {
    case 'C':
      return [](const Registrations& r, int* result) {
        if (!r.start_capture) return false;
        *result = r.start_capture();
        return true;
      };
    case 'c':
      // The comma expression makes the call and then yields true, so the step reports whether
      // there was something to call.
      return
          [](const Registrations& r, int*) { return r.stop_capture && (r.stop_capture(), true); };
    case 'j':
      return
          [](const Registrations& r, int*) { return r.join_capture && (r.join_capture(), true); };
    case 'P':
      // 'P' and 'Q' call the same registered function and differ only in the flag, false for 'P'
      // and true for 'Q'.
      return
          [](const Registrations& r, int*) { return r.start_play && (r.start_play(false), true); };
    case 'Q':
      return
          [](const Registrations& r, int*) { return r.start_play && (r.start_play(true), true); };
    case 'p':
      return [](const Registrations& r, int*) { return r.stop_play && (r.stop_play(), true); };
    case 'k':
      return [](const Registrations& r, int*) { return r.join_play && (r.join_play(), true); };
    default:
      return nullptr;
  }
}

// The provider and the listeners are the bridge's objects, and the bridge
// keeps their type information to itself (hidden visibility), so the
// sanitizer's dynamic type check cannot relate them to the interface. The
// call through the vtable is all the interface promises, so that check is
// off for these calls.
#define QVSUB_THROUGH_VTABLE __attribute__((no_sanitize("vptr")))

QVSUB_THROUGH_VTABLE int ask_provider(qvmobile::PAL_MiscStat* provider, int operation) {
  switch (operation) {
    case QVSUB_STAT_LOCAL_NETWORK_TYPE:
      return provider->getLocalNetworkType();
    case QVSUB_STAT_REMOTE_NETWORK_TYPE:
      return provider->getRemoteNetworkType();
    case QVSUB_STAT_USED_MEMORY:
      return provider->getUsedMemory();
    default:
      // Takes every operation not named above, so a caller that wants unknown values refused must
      // check the range first, as qvsub_fire_stat_provider() does.
      return provider->getCPUUsage();
  }
}

QVSUB_THROUGH_VTABLE void tell_completion(IRingtoneSdkCompletionListener* listener) {
  listener->onCompletion();
}

QVSUB_THROUGH_VTABLE void tell_start(IKaraokePlayerListener* listener, int value) {
  listener->onStart(value);
}

QVSUB_THROUGH_VTABLE void tell_stop(IKaraokePlayerListener* listener, int reason) {
  listener->onStop(static_cast<_KaraokeSdkStopReason>(reason));
}

// --- Burst ----------------------------------------------------------------

struct BurstEvent {
  // A single QVSUB_KIND_* bit, not a mask.
  unsigned kind;
  // The thread number times 65536 plus the index, so it is unique within a burst and tells a
  // receiver both parts: 65538 is index 2 on thread 1.
  int id;
  int thread;
  int index;
};

// The provider or a listener as the engine holds it now.
template <class Target>
Target kept_now(Target State::*member) {
  // Read afresh for each event, unlike the registrations, which a burst copies once; an object
  // replaced during a burst is picked up by later events. The lock is released before the caller
  // uses the pointer.
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  return s.*member;
}

// A burst event for the bridge's objects; false when none is held.
bool fire_burst_object_event(const BurstEvent& e) {
  switch (e.kind) {
    case QVSUB_KIND_STAT_PROVIDER: {
      qvmobile::PAL_MiscStat* provider = kept_now(&State::misc_stat);
      // Burst ids are not negative, so the remainder runs through 0 to 3 as the index grows.
      return provider && (ask_provider(provider, e.id % 4), true);
    }
    case QVSUB_KIND_RINGTONE_COMPLETION: {
      IRingtoneSdkCompletionListener* listener = kept_now(&State::ringtone_listener);
      return listener && (tell_completion(listener), true);
    }
    case QVSUB_KIND_KARAOKE_START: {
      IKaraokePlayerListener* listener = kept_now(&State::karaoke_listener);
      return listener && (tell_start(listener, e.id), true);
    }
    case QVSUB_KIND_KARAOKE_STOP: {
      IKaraokePlayerListener* listener = kept_now(&State::karaoke_listener);
      return listener && (tell_stop(listener, e.id), true);
    }
    default:
      return false;
  }
}

// Fires one burst event; false when its kind has nothing registered.
bool fire_burst_event(const Registrations& r, QVMEDIASDK_THREAD_PRIORITY_CB priority,
                      const BurstEvent& e) {
  // Gives 1 to 3 elements, which is why the arrays hold 3. For id 5 the count is 1 + 2 = 3, with a
  // = {5, 6, 7} and b = {-5, -6, -7}, so a receiver can check the contents against the first
  // element.
  int count = 1 + e.id % 3;
  int a[3], b[3];
  for (int j = 0; j < count; ++j) {
    a[j] = e.id + j;
    b[j] = -(e.id + j);
  }
  switch (e.kind) {
    case QVSUB_KIND_MSG:
      return r.msg && (r.msg(e.id), true);
    case QVSUB_KIND_CALL_CONFIG:
      return r.call_config && (r.call_config(a, b, count), true);
    case QVSUB_KIND_MEDIA_PARAMS:
      return r.media_params && (r.media_params(a, b, count), true);
    case QVSUB_KIND_SPEAKER_CHANGE:
      return r.speaker_change && (r.speaker_change(a, count), true);
    case QVSUB_KIND_LOCAL_SPEAK_CHANGE:
      return r.local_speak_change && (r.local_speak_change(e.id), true);
    case QVSUB_KIND_LOCAL_SPEAK_VOL:
      return r.local_speak_vol && (r.local_speak_vol(e.id), true);
    case QVSUB_KIND_FEE_USEOUT:
      return r.fee_useout && (r.fee_useout(e.id, e.thread), true);
    case QVSUB_KIND_STAT_EVENT: {
      // Lives on this thread's stack, so the pointer handed to the callback is valid only during
      // the call.
      QVMEDIASDK_STAT_EVENT event{e.id, static_cast<float>(e.index)};
      return r.stat_event && (r.stat_event(&event), true);
    }
    case QVSUB_KIND_GET_INT_PARAM:
      return r.get_int_param && (r.get_int_param(e.id, e.thread), true);
    case QVSUB_KIND_SET_INT_PARAM:
      return r.set_int_param && (r.set_int_param(e.id, e.thread), true);
    case QVSUB_KIND_THREAD_PRIORITY:
      // Comes in as its own parameter because the priority callback is process-wide and not part
      // of Registrations.
      return priority && (priority(e.id), true);
    default:
      // Kinds that are no plain callback go on to the object events, where an unknown kind ends as
      // false.
      return fire_burst_object_event(e);
  }
}

// Lets all burst threads begin together.
class StartGate {
 public:
  void wait() {
    std::unique_lock<std::mutex> lock(mu_);
    // The predicate covers both a spurious wakeup and a thread that arrives after open(), which
    // finds open_ already true and does not sleep.
    cv_.wait(lock, [this] { return open_; });
  }
  void open() {
    {
      // The flag changes under the mutex so that a waiter cannot test it, miss the notification
      // and then sleep for good.
      std::lock_guard<std::mutex> lock(mu_);
      open_ = true;
    }
    cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool open_ = false;
};

}  // namespace

extern "C" {

int qvsub_fire_msg(int code, int where) {
  return fire(&Registrations::msg, where, [&](QVMEDIASDK_INT_CB fn) { fn(code); });
}

int qvsub_fire_call_config(const int* a, const int* b, int count, int where) {
  return fire_vectors(&Registrations::call_config, a, b, count, where);
}

int qvsub_fire_media_params(const int* a, const int* b, int count, int where) {
  return fire_vectors(&Registrations::media_params, a, b, count, where);
}

int qvsub_fire_speaker_change(const int* values, int count, int where) {
  if (!valid_vector(values, count)) return QVSUB_BAD_ARGUMENT;
  // Copied before the registration is looked up; the copy outlives the call because fire() returns
  // only after the callback has.
  std::vector<int> copy = vector_copy(values, count);
  return fire(&Registrations::speaker_change, where,
              [&](QVMEDIASDK_INT_VECTOR_CB fn) { fn(copy.data(), count); });
}

int qvsub_fire_speaker_change_count(int count, int where) {
  if (count < 1) return QVSUB_BAD_ARGUMENT;
  int first = 0;
  return fire(&Registrations::speaker_change, where,
              [&](QVMEDIASDK_INT_VECTOR_CB fn) { fn(&first, count); });
}

int qvsub_fire_local_speak_change(int value, int where) {
  return fire(&Registrations::local_speak_change, where, [&](QVMEDIASDK_INT_CB fn) { fn(value); });
}

int qvsub_fire_local_speak_vol(int value, int where) {
  return fire(&Registrations::local_speak_vol, where, [&](QVMEDIASDK_INT_CB fn) { fn(value); });
}

int qvsub_fire_caller_fee_useout(int a, int b, int where) {
  return fire(&Registrations::fee_useout, where, [&](QVMEDIASDK_INT_PAIR_CB fn) { fn(a, b); });
}

int qvsub_fire_stat_event(int type, float value, int where) {
  return fire(&Registrations::stat_event, where, [&](QVMEDIASDK_STAT_EVENT_CB fn) {
    // Built inside the lambda, on the thread that makes the call, and gone when the callback
    // returns.
    QVMEDIASDK_STAT_EVENT event{type, value};
    fn(&event);
  });
}

int qvsub_fire_get_int_param(int a, int b, int where, int* result) {
  // `*result` is written only when the callback ran, so it keeps its old value on
  // QVSUB_BAD_ARGUMENT and QVSUB_NOT_REGISTERED.
  return fire(&Registrations::get_int_param, where,
              [&](QVMEDIASDK_INT_QUERY_CB fn) { set_result(result, fn(a, b)); });
}

int qvsub_fire_set_int_param(int a, int b, int where, int* result) {
  return fire(&Registrations::set_int_param, where,
              [&](QVMEDIASDK_INT_QUERY_CB fn) { set_result(result, fn(a, b)); });
}

int qvsub_fire_thread_priority(int priority, int where, int* result) {
  // Goes through fire_kept() because this callback is held once for the process; its bool answer
  // is reported as 1 or 0.
  return fire_kept(&State::thread_priority, where, [&](QVMEDIASDK_THREAD_PRIORITY_CB fn) {
    set_result(result, fn(priority) ? 1 : 0);
  });
}

int qvsub_fire_start_capture_thread(int where, int* result) {
  return fire(&Registrations::start_capture, where,
              [&](QVMEDIASDK_START_CAP_THREAD_CB fn) { set_result(result, fn()); });
}

int qvsub_fire_stop_capture_thread(int where) {
  return fire(&Registrations::stop_capture, where, [](QVMEDIASDK_THREAD_CB fn) { fn(); });
}

int qvsub_fire_join_capture_thread(int where) {
  return fire(&Registrations::join_capture, where, [](QVMEDIASDK_THREAD_CB fn) { fn(); });
}

int qvsub_fire_start_play_thread(int flag, int where) {
  // Any nonzero flag reaches the callback as true.
  return fire(&Registrations::start_play, where,
              [&](QVMEDIASDK_START_PLAY_THREAD_CB fn) { fn(flag != 0); });
}

int qvsub_fire_stop_play_thread(int where) {
  return fire(&Registrations::stop_play, where, [](QVMEDIASDK_THREAD_CB fn) { fn(); });
}

int qvsub_fire_join_play_thread(int where) {
  return fire(&Registrations::join_play, where, [](QVMEDIASDK_THREAD_CB fn) { fn(); });
}

int qvsub_fire_thread_sequence(const char* ops, int where, int* result) {
  if (ops == nullptr || !valid_where(where)) return QVSUB_BAD_ARGUMENT;
  // All letters are checked before the first step runs, so a string with an unknown letter fires
  // nothing at all. An empty string passes and yields QVSUB_OK with a result of 0.
  for (const char* op = ops; *op; ++op) {
    if (thread_step(*op) == nullptr) return QVSUB_BAD_ARGUMENT;
  }
  // One copy serves the whole sequence, so a registration changed by one step does not affect the
  // steps after it.
  Registrations registrations = latest_registrations();
  int status = QVSUB_OK;
  run_where(where, [&] {
    int start_result = 0;
    for (const char* op = ops; *op; ++op) {
      // Skipped before the first step. Between later ones it clears a Java exception left pending
      // by the step before, since all steps share one thread.
      if (op != ops) qvsub::between_entries();
      if (!thread_step(*op)(registrations, &start_result)) {
        // Steps before this one have already run and are not undone. For "Cc" with no stop
        // function the capture start has happened, and its value is still stored below.
        status = QVSUB_NOT_REGISTERED;
        break;
      }
    }
    // Holds the value of the last 'C' step that ran, or 0 when there was none.
    set_result(result, start_result);
  });
  return status;
}

int qvsub_fire_stat_provider(int operation, int where, int* result) {
  // Needed because ask_provider() would answer any unknown operation with the CPU usage.
  if (operation < QVSUB_STAT_LOCAL_NETWORK_TYPE || operation > QVSUB_STAT_CPU_USAGE) {
    return QVSUB_BAD_ARGUMENT;
  }
  return fire_kept(&State::misc_stat, where, [&](qvmobile::PAL_MiscStat* provider) {
    set_result(result, ask_provider(provider, operation));
  });
}

int qvsub_fire_ringtone_completion(int where) {
  return fire_kept(&State::ringtone_listener, where,
                   [](IRingtoneSdkCompletionListener* listener) { tell_completion(listener); });
}

int qvsub_fire_karaoke_start(int value, int where) {
  return fire_kept(&State::karaoke_listener, where,
                   [&](IKaraokePlayerListener* listener) { tell_start(listener, value); });
}

int qvsub_fire_karaoke_stop(int reason, int where) {
  return fire_kept(&State::karaoke_listener, where,
                   [&](IKaraokePlayerListener* listener) { tell_stop(listener, reason); });
}

void qvsub_set_java_vm(void* java_vm) { qvsub::set_java_vm(java_vm); }

// Speaks of the latest single fire on a new thread; bursts report through their own
// `attached_after` and leave this value alone.
int qvsub_last_thread_was_attached_after(void) { return g_last_attached_after.load(); }

int qvsub_fire_burst(int threads, int per_thread, unsigned kinds_mask, unsigned seed,
                     int* attached_after) {
  // The limits keep every event id inside an int and unique: the largest is 32766 * 65536 + 65535
  // = 2147418111, and an index below 65536 cannot run into the next thread's range.
  if (threads < 0 || threads > 32767 || per_thread < 0 || per_thread > 65536) {
    return QVSUB_BAD_ARGUMENT;
  }
  std::vector<unsigned> kinds;
  // Lists the chosen kinds in ascending bit order; bits above QVSUB_KIND_EVERYTHING are ignored.
  for (unsigned bit = 1; bit <= QVSUB_KIND_EVERYTHING; bit <<= 1) {
    if (kinds_mask & bit) kinds.push_back(bit);
  }
  // The callbacks are copied once, so registrations made during the burst do not change what it
  // fires.
  Registrations registrations = latest_registrations();
  QVMEDIASDK_THREAD_PRIORITY_CB priority;
  {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mu);
    priority = s.thread_priority;
  }
  std::atomic<int> fired{0};
  std::atomic<int> attached{0};
  StartGate gate;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    // `t` is captured by value because the loop goes on changing it. The rest is captured by
    // reference and stays valid, as all workers are joined before this function returns.
    workers.emplace_back([&, t] {
      gate.wait();
      // The test for an empty list comes before the remainder below, which would otherwise divide
      // by zero. Such workers still pass the gate and end normally.
      for (int i = 0; i < per_thread && !kinds.empty(); ++i) {
        if (i > 0) qvsub::between_entries();
        // Staggers the threads over the kinds: with 3 kinds and seed 0, thread 0 fires kinds 0, 1,
        // 2 and thread 1 fires 1, 2, 0. The sum is unsigned, so a large seed simply wraps.
        unsigned pick = (static_cast<unsigned>(t) + static_cast<unsigned>(i) + seed) %
                        static_cast<unsigned>(kinds.size());
        BurstEvent event{kinds[pick], t * 65536 + i, t, i};
        if (fire_burst_event(registrations, priority, event)) ++fired;
      }
      // Runs on the worker after its last event, and also detaches it if it was still attached.
      if (qvsub::end_of_thread() == 1) ++attached;
    });
  }
  gate.open();
  for (std::thread& worker : workers) worker.join();
  // Without a Java VM no thread can be attached, so -1 marks the count as meaningless instead of
  // reporting 0.
  if (attached_after) *attached_after = qvsub::java_vm_set() ? attached.load() : -1;
  return fired.load();
}

}  // extern "C"
