/*
 * Checks that functions and objects registered with the engine are called with the right
 * arguments, result and thread when a test fires them. The handlers write a line of text and their
 * thread id to a shared, locked record, which the tests drain and compare with expected lines.
 * Later tests add a small fake Java VM to see how threads left attached or with a pending
 * exception are handled, and the last one fires from several threads at once. The fixture resets
 * the engine around each test.
 */
#include <jni.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "qvmediasdk.h"
#include "qvsub/engine_control.h"

namespace {

// What the registered functions saw, and on which thread.
struct Seen {
  std::string what;
  std::thread::id thread;
};
// Global, because the registered functions are plain functions without a user pointer; the lock is
// needed as fires also run on other threads.
std::mutex g_seen_mu;
std::vector<Seen> g_seen;

void saw(const std::string& what) {
  std::lock_guard<std::mutex> lock(g_seen_mu);
  g_seen.push_back({what, std::this_thread::get_id()});
}

std::string list(const int* values, int count) {
  std::ostringstream out;
  for (int k = 0; k < count; ++k) out << (k ? "," : "") << values[k];
  return "[" + out.str() + "]";
}

void on_msg(int v) { saw("msg " + std::to_string(v)); }
void on_call_config(int* a, int* b, int n) { saw("call_config " + list(a, n) + list(b, n)); }
void on_media_params(int* a, int* b, int n) { saw("media_params " + list(a, n) + list(b, n)); }
void on_speaker(int* v, int n) { saw("speaker " + list(v, n) + " " + std::to_string(n)); }
void on_speak_change(int v) { saw("speak_change " + std::to_string(v)); }
void on_speak_vol(int v) { saw("speak_vol " + std::to_string(v)); }
void on_fee(int a, int b) { saw("fee " + std::to_string(a) + " " + std::to_string(b)); }
void on_stat(QVMEDIASDK_STAT_EVENT* e) {
  std::ostringstream out;
  out << "stat " << e->type << " " << e->value;
  saw(out.str());
}
int on_get_param(int a, int b) {
  saw("get_param");
  return a + b;
}
// Subtraction shows the argument order: 5 and 7 give -2, while swapped they would give 2.
int on_set_param(int a, int b) {
  saw("set_param");
  return a - b;
}
bool on_priority(int p) {
  saw("priority " + std::to_string(p));
  return p > 0;
}
int on_start_capture() {
  saw("start_capture");
  return 2;
}
void on_stop_capture() { saw("stop_capture"); }
void on_join_capture() { saw("join_capture"); }
void on_start_play(bool flag) { saw(std::string("start_play ") + (flag ? "1" : "0")); }
void on_stop_play() { saw("stop_play"); }
void on_join_play() { saw("join_play"); }

class Provider : public qvmobile::PAL_MiscStat {
 public:
  int getLocalNetworkType() override { return answer("local", 11); }
  int getRemoteNetworkType() override { return answer("remote", 12); }
  int getUsedMemory() override { return answer("memory", -13); }
  int getCPUUsage() override { return answer("cpu", 14); }

 private:
  int answer(const char* what, int value) {
    saw(what);
    return value;
  }
};

class Ringtone : public IRingtoneSdkCompletionListener {
 public:
  void onCompletion() override { saw("ringtone"); }
};

class Karaoke : public IKaraokePlayerListener {
 public:
  void onStart(int v) override { saw("karaoke_start " + std::to_string(v)); }
  void onStop(_KaraokeSdkStopReason r) override { saw("karaoke_stop " + std::to_string(r)); }
};

// The thread priority function takes no handle, and the sequence test passes a null handle for the
// rest. The provider, ringtone and karaoke objects are not covered and must be registered apart.
void register_everything(QVMEDIASDK_HANDLE h) {
  qvmediasdk_set_set_thread_priority_cb(on_priority);
  qvmediasdk_set_msg_callback(h, on_msg);
  qvmediasdk_set_call_config_callback(h, on_call_config);
  qvmediasdk_set_media_params_callback(h, on_media_params);
  qvmediasdk_set_speaker_change_callback(h, on_speaker);
  qvmediasdk_set_local_speak_change_callback(h, on_speak_change);
  qvmediasdk_set_stat_event_listener(h, on_stat);
  qvmediasdk_set_local_speak_vol_callback(h, on_speak_vol);
  qvmediasdk_set_caller_fee_useout_callback(h, on_fee);
  qvmediasdk_setCallback_AudioParams_getIntParamFromJava(h, on_get_param);
  qvmediasdk_setCallback_AudioParams_setIntParamToJava(h, on_set_param);
  qvmediasdk_set_start_audio_cap_thread_cb(h, on_start_capture);
  qvmediasdk_set_stop_audio_cap_thread_cb(h, on_stop_capture);
  qvmediasdk_set_join_audio_cap_thread_cb(h, on_join_capture);
  qvmediasdk_set_start_audio_play_thread_cb(h, on_start_play);
  qvmediasdk_set_stop_audio_play_thread_cb(h, on_stop_play);
  qvmediasdk_set_join_audio_play_thread_cb(h, on_join_play);
}

// A fire, what the registered function should have seen, and the result the
// fire hands back (when it has one).
struct FireCase {
  const char* name;
  std::function<int(int where, int* result)> fire;
  const char* seen;
  // 0 means the result is not compared, so a case that checks a returned value needs a nonzero
  // one.
  int result;
};

// The expected texts and results follow from the handlers above, so a change to a handler must be
// made here too. For example, get_param fires 5 and -7 and expects 5 + -7 = -2.
std::vector<FireCase> fire_cases() {
  // Static, so the captureless lambdas can name the arrays and still find them after this function
  // has returned.
  static const int a[] = {1, 2}, b[] = {-3, 4};
  // Adapts a fire that takes only the thread choice to the table's signature and leaves the result
  // pointer unused. f is captured by value because the lambda outlives this call.
  auto no_result = [](int (*f)(int)) { return [f](int where, int*) { return f(where); }; };
  return {
      {"msg", [](int w, int*) { return qvsub_fire_msg(5, w); }, "msg 5", 0},
      {"call_config", [](int w, int*) { return qvsub_fire_call_config(a, b, 2, w); },
       "call_config [1,2][-3,4]", 0},
      {"media_params (empty)", [](int w, int*) { return qvsub_fire_media_params(a, b, 0, w); },
       "media_params [][]", 0},
      {"speaker", [](int w, int*) { return qvsub_fire_speaker_change(a, 2, w); }, "speaker [1,2] 2",
       0},
      {"speaker count", [](int w, int*) { return qvsub_fire_speaker_change_count(1, w); },
       "speaker [0] 1", 0},
      {"speak_change", [](int w, int*) { return qvsub_fire_local_speak_change(1, w); },
       "speak_change 1", 0},
      {"speak_vol", [](int w, int*) { return qvsub_fire_local_speak_vol(77, w); }, "speak_vol 77",
       0},
      {"fee", [](int w, int*) { return qvsub_fire_caller_fee_useout(8, 9, w); }, "fee 8 9", 0},
      {"stat", [](int w, int*) { return qvsub_fire_stat_event(3, 0.5f, w); }, "stat 3 0.5", 0},
      {"get_param", [](int w, int* r) { return qvsub_fire_get_int_param(5, -7, w, r); },
       "get_param", -2},
      {"set_param", [](int w, int* r) { return qvsub_fire_set_int_param(5, 7, w, r); }, "set_param",
       -2},
      {"priority", [](int w, int* r) { return qvsub_fire_thread_priority(3, w, r); }, "priority 3",
       1},
      {"start_capture", [](int w, int* r) { return qvsub_fire_start_capture_thread(w, r); },
       "start_capture", 2},
      {"stop_capture", no_result(qvsub_fire_stop_capture_thread), "stop_capture", 0},
      {"join_capture", no_result(qvsub_fire_join_capture_thread), "join_capture", 0},
      {"start_play", [](int w, int*) { return qvsub_fire_start_play_thread(1, w); }, "start_play 1",
       0},
      {"stop_play", no_result(qvsub_fire_stop_play_thread), "stop_play", 0},
      {"join_play", no_result(qvsub_fire_join_play_thread), "join_play", 0},
      {"local net",
       [](int w, int* r) { return qvsub_fire_stat_provider(QVSUB_STAT_LOCAL_NETWORK_TYPE, w, r); },
       "local", 11},
      {"remote net",
       [](int w, int* r) { return qvsub_fire_stat_provider(QVSUB_STAT_REMOTE_NETWORK_TYPE, w, r); },
       "remote", 12},
      {"memory",
       [](int w, int* r) { return qvsub_fire_stat_provider(QVSUB_STAT_USED_MEMORY, w, r); },
       "memory", -13},
      {"cpu", [](int w, int* r) { return qvsub_fire_stat_provider(QVSUB_STAT_CPU_USAGE, w, r); },
       "cpu", 14},
      {"ringtone", no_result(qvsub_fire_ringtone_completion), "ringtone", 0},
      {"karaoke start", [](int w, int*) { return qvsub_fire_karaoke_start(4, w); },
       "karaoke_start 4", 0},
      {"karaoke stop",
       [](int w, int*) { return qvsub_fire_karaoke_stop(KARAOKE_STOP_COMPLETED, w); },
       "karaoke_stop 1", 0},
  };
}

class FireTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qvsub_reset();
    std::lock_guard<std::mutex> lock(g_seen_mu);
    g_seen.clear();
  }
  // Runs while the listener members below still exist, so the engine is reset before the objects
  // it was handed are destroyed.
  void TearDown() override { qvsub_reset(); }

  std::vector<Seen> take_seen() {
    std::lock_guard<std::mutex> lock(g_seen_mu);
    std::vector<Seen> seen;
    seen.swap(g_seen);
    return seen;
  }

  Provider provider_;
  Ringtone ringtone_;
  Karaoke karaoke_;
};

// Runs the whole table on the calling thread and then on new ones. Draining the record after each
// fire ties the single expected entry to its case, which works only if a fire returns after its
// handler has finished.
TEST_F(FireTest, EveryRegistrationFiresOnEitherThread) {
  QVMEDIASDK_HANDLE h = nullptr;
  qvmediasdk_createSdkIns(&h);
  register_everything(h);
  qvmediasdk_set_misc_stat_provider(&provider_);
  qvmediasdk_play_ringtone(h, "r", 1, &ringtone_, 0);
  qvmediasdk_start_karaoke(h, "k", &karaoke_);

  for (int where : {QVSUB_CALLER_THREAD, QVSUB_NEW_THREAD}) {
    for (const FireCase& c : fire_cases()) {
      // A value no case expects, so a fire that leaves the result unwritten fails the comparison
      // below.
      int result = 12345;
      ASSERT_EQ(c.fire(where, &result), QVSUB_OK) << c.name;
      std::vector<Seen> seen = take_seen();
      ASSERT_EQ(seen.size(), 1u) << c.name;
      EXPECT_EQ(seen[0].what, c.seen);
      EXPECT_EQ(seen[0].thread == std::this_thread::get_id(), where == QVSUB_CALLER_THREAD)
          << c.name;
      if (c.result != 0) {
        EXPECT_EQ(result, c.result) << c.name;
      }
    }
  }
  // Without a Java VM the attachment is unknown.
  EXPECT_EQ(qvsub_last_thread_was_attached_after(), -1);
}

// Without registrations, each case must report that and call nothing. The last two checks pass a
// thread choice of 7 and a provider kind of 9 and expect a bad argument instead, so arguments have
// to be checked before registrations.
TEST_F(FireTest, NothingRegisteredIsAnError) {
  for (const FireCase& c : fire_cases()) {
    int result = 0;
    EXPECT_EQ(c.fire(QVSUB_NEW_THREAD, &result), QVSUB_NOT_REGISTERED) << c.name;
  }
  EXPECT_TRUE(take_seen().empty());
  EXPECT_EQ(qvsub_fire_msg(1, 7), QVSUB_BAD_ARGUMENT);
  EXPECT_EQ(qvsub_fire_stat_provider(9, QVSUB_CALLER_THREAD, nullptr), QVSUB_BAD_ARGUMENT);
}

// Fires go to the latest registration of a kind, whatever handle it came with. Message 1 arrives
// through a null handle; registering null on a real handle replaces it, so message 2 is refused;
// message 3 arrives even after the release. That leaves two records, with "msg 3" at index 1.
TEST_F(FireTest, RegistrationsWithANullHandleAndAfterReleaseStillFire) {
  qvsub_script_create_null(1);
  QVMEDIASDK_HANDLE h = nullptr;
  qvmediasdk_createSdkIns(&h);
  qvmediasdk_set_msg_callback(h, on_msg);
  EXPECT_EQ(qvsub_fire_msg(1, QVSUB_CALLER_THREAD), QVSUB_OK);

  qvsub_script_create_null(0);
  qvmediasdk_createSdkIns(&h);
  qvmediasdk_set_msg_callback(h, nullptr);
  EXPECT_EQ(qvsub_fire_msg(2, QVSUB_CALLER_THREAD), QVSUB_NOT_REGISTERED);
  qvmediasdk_set_msg_callback(h, on_msg);
  qvmediasdk_releaseSdkIns(&h);
  EXPECT_EQ(qvsub_fire_msg(3, QVSUB_CALLER_THREAD), QVSUB_OK);
  std::vector<Seen> seen = take_seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].what, "msg 3");
}

// Each letter is one call: C, c and j start, stop and join capture, and Q, p and k do so for play,
// with Q passing true. The result is the 2 returned by on_start_capture.
TEST_F(FireTest, ThreadSequenceRunsInOrderOnOneThread) {
  register_everything(nullptr);
  int result = 0;
  ASSERT_EQ(qvsub_fire_thread_sequence("CcjQpk", QVSUB_NEW_THREAD, &result), QVSUB_OK);
  EXPECT_EQ(result, 2);
  std::vector<Seen> seen = take_seen();
  std::vector<std::string> order;
  for (const Seen& s : seen) {
    order.push_back(s.what);
    EXPECT_EQ(s.thread, seen[0].thread);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"start_capture", "stop_capture", "join_capture",
                                             "start_play 1", "stop_play", "join_play"}));
  // The unknown x must fail the whole sequence before C runs, so nothing may be recorded.
  EXPECT_EQ(qvsub_fire_thread_sequence("Cx", QVSUB_CALLER_THREAD, nullptr), QVSUB_BAD_ARGUMENT);
  EXPECT_TRUE(take_seen().empty());
}

// --- With a minimal Java VM: only what the substitute itself calls. -------

thread_local bool t_attached = false;
// Per thread, as attachment and pending exceptions belong to one thread in JNI; a new thread
// starts with neither.
thread_local bool t_pending_exception = false;
std::atomic<int> g_detaches{0};
std::atomic<int> g_described{0};
// The function table types, named differently by the JDK's and Android's jni.h.
using EnvFunctions = std::remove_const_t<std::remove_pointer_t<decltype(JNIEnv::functions)>>;
using VmFunctions = std::remove_const_t<std::remove_pointer_t<decltype(JavaVM::functions)>>;
EnvFunctions g_env_functions;
JNIEnv g_env;
VmFunctions g_vm_functions;
JavaVM g_vm;

jint vm_get_env(JavaVM*, void** env, jint) {
  *env = t_attached ? &g_env : nullptr;
  return t_attached ? JNI_OK : JNI_EDETACHED;
}
// Clears only the calling thread's flag. The counter tells a detach made through the VM from the
// one stop_and_detach makes itself, which is not counted.
jint vm_detach(JavaVM*) {
  t_attached = false;
  ++g_detaches;
  return JNI_OK;
}
jboolean env_exception_check(JNIEnv*) { return t_pending_exception ? JNI_TRUE : JNI_FALSE; }
void env_exception_describe(JNIEnv*) { ++g_described; }
void env_exception_clear(JNIEnv*) { t_pending_exception = false; }

// Builds the tables afresh and zeroes the counters, so a test that calls it starts from none.
// Entries not set here stay null, so any further JNI function the engine calls must be added
// first.
JavaVM* minimal_vm() {
  g_env_functions = EnvFunctions{};
  g_env_functions.ExceptionCheck = env_exception_check;
  g_env_functions.ExceptionDescribe = env_exception_describe;
  g_env_functions.ExceptionClear = env_exception_clear;
  g_env.functions = &g_env_functions;
  g_vm_functions = VmFunctions{};
  g_vm_functions.GetEnv = vm_get_env;
  g_vm_functions.DetachCurrentThread = vm_detach;
  g_vm.functions = &g_vm_functions;
  g_detaches = 0;
  g_described = 0;
  return &g_vm;
}

// Stands for the bridge's capture start: leaves the thread attached, with an
// exception pending.
int attach_and_throw() {
  t_attached = true;
  t_pending_exception = true;
  return 0;
}
// Stands for the bridge's stop: must find no exception pending.
std::atomic<bool> g_stop_saw_exception{false};
void stop_and_detach() {
  g_stop_saw_exception = t_pending_exception;
  t_attached = false;
}

// The first fire ends with its new thread still attached, so the report is 1 and one detach is
// counted. The message runs on another new thread that never attached: the report drops to 0 and
// the count stays at 1.
TEST_F(FireTest, ThreadsLeftAttachedAreReportedAndDetached) {
  qvsub_set_java_vm(minimal_vm());
  qvmediasdk_set_start_audio_cap_thread_cb(nullptr, attach_and_throw);
  qvmediasdk_set_msg_callback(nullptr, on_msg);

  ASSERT_EQ(qvsub_fire_start_capture_thread(QVSUB_NEW_THREAD, nullptr), QVSUB_OK);
  EXPECT_EQ(qvsub_last_thread_was_attached_after(), 1);
  EXPECT_EQ(g_detaches.load(), 1);
  // The pending exception is cleared before the detach.
  EXPECT_EQ(g_described.load(), 1);

  ASSERT_EQ(qvsub_fire_msg(1, QVSUB_NEW_THREAD), QVSUB_OK);
  EXPECT_EQ(qvsub_last_thread_was_attached_after(), 0);
  EXPECT_EQ(g_detaches.load(), 1);
}

// C leaves an exception pending and c runs next on the same thread, so the flag c reads shows
// whether it was cleared in between. c detaches by itself, hence the final report of 0.
TEST_F(FireTest, PendingExceptionIsClearedBetweenEntriesOnAnAttachedThread) {
  qvsub_set_java_vm(minimal_vm());
  qvmediasdk_set_start_audio_cap_thread_cb(nullptr, attach_and_throw);
  qvmediasdk_set_stop_audio_cap_thread_cb(nullptr, stop_and_detach);
  ASSERT_EQ(qvsub_fire_thread_sequence("Cc", QVSUB_NEW_THREAD, nullptr), QVSUB_OK);
  EXPECT_FALSE(g_stop_saw_exception.load());
  EXPECT_EQ(g_described.load(), 1);
  EXPECT_EQ(qvsub_last_thread_was_attached_after(), 0);
}

// --- Burst ----------------------------------------------------------------

std::mutex g_burst_mu;
// A multiset, so an event delivered twice shows as a difference, while the order in which the
// threads deliver does not matter.
std::multiset<std::string> g_burst;

void burst_saw(const std::string& what) {
  std::lock_guard<std::mutex> lock(g_burst_mu);
  g_burst.insert(what);
}

TEST_F(FireTest, BurstDeliversEveryEventOnceWithItsArguments) {
  {
    // Scoped so the lock is gone before the burst, whose handlers take the same mutex.
    std::lock_guard<std::mutex> lock(g_burst_mu);
    g_burst.clear();
  }
  qvmediasdk_set_msg_callback(nullptr, [](int v) { burst_saw("msg " + std::to_string(v)); });
  qvmediasdk_set_speaker_change_callback(nullptr,
                                         [](int* v, int n) { burst_saw("speaker " + list(v, n)); });
  qvmediasdk_set_caller_fee_useout_callback(nullptr, [](int a, int b) {
    burst_saw("fee " + std::to_string(a) + " " + std::to_string(b));
  });
  const unsigned mask = QVSUB_KIND_MSG | QVSUB_KIND_SPEAKER_CHANGE | QVSUB_KIND_FEE_USEOUT |
                        QVSUB_KIND_STAT_EVENT;  // nothing registered for the last
  const int threads = 4, per_thread = 50;
  const unsigned seed = 7;
  int attached = 0;
  int fired = qvsub_fire_burst(threads, per_thread, mask, seed, &attached);
  EXPECT_EQ(attached, -1);

  const unsigned kinds[] = {QVSUB_KIND_MSG, QVSUB_KIND_SPEAKER_CHANGE, QVSUB_KIND_FEE_USEOUT,
                            QVSUB_KIND_STAT_EVENT};
  std::multiset<std::string> expected;
  // Recomputes what each thread should fire. With seed 7, thread 0 has 7 % 4 = 3 at i = 0, a stat
  // event with nothing registered; i = 1 gives "msg 1", i = 2 a speaker change of 1 + 2 % 3 = 3
  // values, [2,3,4], and i = 3 "fee 3 0".
  for (int t = 0; t < threads; ++t) {
    for (int i = 0; i < per_thread; ++i) {
      int id = t * 65536 + i;
      unsigned kind = kinds[(t + i + seed) % 4];
      int values[3] = {id, id + 1, id + 2};
      if (kind == QVSUB_KIND_MSG) expected.insert("msg " + std::to_string(id));
      if (kind == QVSUB_KIND_SPEAKER_CHANGE) expected.insert("speaker " + list(values, 1 + id % 3));
      if (kind == QVSUB_KIND_FEE_USEOUT) {
        expected.insert("fee " + std::to_string(id) + " " + std::to_string(t));
      }
    }
  }
  // Only delivered events count: 50 of the 200 fall on the stat event, which leaves 150.
  EXPECT_EQ(fired, static_cast<int>(expected.size()));
  std::lock_guard<std::mutex> lock(g_burst_mu);
  EXPECT_EQ(g_burst, expected);
  // Ids leave room for 65536 events per thread; one more on thread 0 would reach id 65536, the
  // first of thread 1.
  EXPECT_EQ(qvsub_fire_burst(1, 65537, mask, 0, nullptr), QVSUB_BAD_ARGUMENT);
}

}  // namespace
