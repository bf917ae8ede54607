// The thread units' start, stop and join on engine threads, raced by engine
// threads that end (upcall-only threads, playback threads, capture starts'
// threads), in both builds, on a VM that takes no lock (fakejni::LockFreeEnv).
// FakeJvm's one mutex orders every pair of JNI calls for ThreadSanitizer, and
// so hides a weakened order in a unit's claim or in the thread-exit
// destructor wherever a JNI call falls between the two accesses; here the
// only orders between the engine threads are the engine's own (a unit's
// start, stop and join never overlap: release and acquire flags below) and
// the bridge's. Under TSan (the tsan tree) a missing order is reported as a
// race on a unit's held thread or on what a reference stands for; in every
// tree the env records misuse, and each round checks that the units made
// every Java call that the engine's order allows. No round waits on time.
#include <gtest/gtest.h>
#include <jni.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "com_qvsdk_mobile_mediasdk_QVMediaJniProxy.h"
#include "fakejni/lock_free_env.h"
#include "jni_compat.h"
#include "qvsub/engine_control.h"
#include "qvsub/log_control.h"
#include "sdk_fixture.h"

namespace {

using fakejni::LockFreeEnv;
using sdktest::kAttachOnce;

// What loading and one instance need of the SDK's classes.
const std::vector<LockFreeEnv::Class> kSdkClasses = {
    {sdktest::kProxyClass,
     {{"native_mediaHandler", "J"}, {"native_mediaSdkHelper", "J"}},
     {{"onCallConfig", "([I[I)V"},
      {"onMediaParams", "([I[I)V"},
      {"onMsgCallBack", "(I)V"},
      {"onSpeakerChange", "([II)V"},
      {"onLocalSpeakChange", "(I)V"},
      {"onLocalSpeakVol", "(I)V"},
      {"onCallerFeeUseoutCallBack", "(II)V"},
      {"onRingtoneCompletion", "()V"},
      {"getMemoryUsage", "()I"},
      {"getCPUUsage", "()I"},
      {"onKaraokePlayerStart", "(I)V"},
      {"onKaraokePlayerStop", "(I)V"},
      {"onStatEvent", "(IF)V"},
      {"setThreadPriority", "(I)Z"}}},
    {sdktest::kSdkEnvironmentClass,
     {{"localNetType", "I", true},
      {"remoteNetType", "I", true},
      {"debugOutputDir", "Ljava/lang/String;", true}}},
    {sdktest::kAudioParamsClass,
     {},
     {{"getIntParamFromJava", "(II)I", true}, {"setIntParamToJava", "(II)I", true}}},
};
const std::vector<LockFreeEnv::ThreadClass> kThreadClasses = {
    {sdktest::kRecordThreadClass, "()V", "stopRecord"},
    {sdktest::kPlayThreadClass, "(Z)V", "stopPlay"},
};

constexpr int kRounds = 1000;
constexpr int kUpcallThreads = 3;  // per round, each one upcall and its end

using Flag = std::atomic<bool>;

// The engine's order between two of its threads.
void awaitEngine(const Flag& flag) {
  while (!flag.load(std::memory_order_acquire)) std::this_thread::yield();
}

// Thread functions on the calling thread, as an engine thread calls them
// (letters of qvsub_fire_thread_sequence).
void fire(const char* ops) { qvsub_fire_thread_sequence(ops, QVSUB_CALLER_THREAD, nullptr); }

// `ops` on an engine thread of its own, after `after` is set (null: at
// once); `done` is set when they returned, before the thread ends.
std::thread engineThread(const char* ops, const Flag* after = nullptr, Flag* done = nullptr) {
  return std::thread([ops, after, done] {
    if (after != nullptr) awaitEngine(*after);
    fire(ops);
    if (done != nullptr) done->store(true, std::memory_order_release);
  });
}

// A capture start on an engine thread that outlives it: `started` is set
// once the start returned, and the thread ends once `release` is set.
std::thread startStayingUntil(Flag& started, const Flag& release) {
  return std::thread([&started, &release] {
    fire("C");
    started.store(true, std::memory_order_release);
    awaitEngine(release);
  });
}

// The capture unit's part of one round. Each ends with every thread it made
// ended, and with the unit idle if the bridge did what it should.

// Start, stop and join on one engine thread.
void onOneThread() { engineThread("Ccj").join(); }

// Stop on the start's own thread, whose end races the join on another.
void stopOnTheStartsThreadJoinElsewhere() {
  Flag stopped{false};
  std::thread starter = engineThread("Cc", nullptr, &stopped);
  std::thread joiner = engineThread("j", &stopped);
  starter.join();
  joiner.join();
}

// The start's thread ends without its stop; stop and join come after its
// end: the end stops the capture thread and lets go of it, and stop and join
// find nothing to do.
void startsThreadEndsBeforeItsStop() {
  engineThread("C").join();
  engineThread("cj").join();
}

// Stop on another thread, then the start's thread ends, then the join.
void stopElsewhereThenTheStartsThreadEnds() {
  Flag started{false};
  Flag stopped{false};
  std::thread starter = startStayingUntil(started, stopped);
  engineThread("c", &started, &stopped).join();
  starter.join();
  engineThread("j").join();
}

// A cycle whose start's thread outlives it and ends during the next cycle.
void startsThreadEndsDuringTheNextCycle() {
  Flag started{false};
  Flag joined{false};
  std::thread starter = startStayingUntil(started, joined);
  engineThread("cj", &started, &joined).join();
  engineThread("Ccj").join();
  starter.join();
}

// One kind of Java thread's counts, as one round changed them.
struct Calls {
  int constructed;
  int started;
  int stopped;
  int joined;
  bool operator==(const Calls& o) const {
    return constructed == o.constructed && started == o.started && stopped == o.stopped &&
           joined == o.joined;
  }
};

std::string text(const Calls& c) {
  std::ostringstream out;
  out << "<init> " << c.constructed << ", start() " << c.started << ", stop " << c.stopped
      << ", join() " << c.joined;
  return out.str();
}

Calls since(const LockFreeEnv::ThreadCounts& before, const LockFreeEnv::ThreadCounts& after) {
  return {after.constructed - before.constructed, after.started - before.started,
          after.stopped - before.stopped, after.joined - before.joined};
}

struct CaptureRound {
  const char* name;
  void (*run)();
  Calls expected;  // the capture's Java calls in one round, as the engine's order requires
};

const CaptureRound kCaptureRounds[] = {
    {"OnOneThread", onOneThread, {1, 1, 1, 1}},
    {"StopOnTheStartsThreadJoinElsewhere", stopOnTheStartsThreadJoinElsewhere, {1, 1, 1, 1}},
    {"StartsThreadEndsBeforeItsStop", startsThreadEndsBeforeItsStop, {1, 1, 1, 0}},
    {"StopElsewhereThenTheStartsThreadEnds", stopElsewhereThenTheStartsThreadEnds, {1, 1, 1, 1}},
    {"StartsThreadEndsDuringTheNextCycle", startsThreadEndsDuringTheNextCycle, {2, 2, 2, 2}},
};

// The bridge loaded into the env, with one instance whose registrations the
// engine threads fire; unloaded again by unload().
class ThreadUnitStress : public ::testing::TestWithParam<CaptureRound> {
 protected:
  void SetUp() override {
    qvsub_reset();
    qvsub_log_clear();
    // Every stop of these rounds returns before its join is called, so a
    // join that would wait waits for a stop that was lost: it is recorded at
    // once instead.
    java_.setJoinPatience(std::chrono::milliseconds(0));
    JavaVM* vm = java_.vm();
    ASSERT_EQ(jnicompat::attachCurrentThread(vm, &env_), JNI_OK);  // the loading Java thread
    ASSERT_EQ(JNI_OnLoad(vm, nullptr), JNI_VERSION_1_4);
    proxy_ = java_.newObject(sdktest::kProxyClass);
    Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1createSdkIns(env_, proxy_);
  }

  void unload() {
    Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1releaseSdkIns(env_, proxy_);
    JNI_OnUnload(java_.vm(), nullptr);
    java_.vm()->DetachCurrentThread();
  }

  // One round: the capture's part, a playback cycle and upcall-only threads,
  // side by side. Returns the capture's calls.
  Calls round(const CaptureRound& capture, int number) {
    const LockFreeEnv::ThreadCounts captureBefore = captureCounts();
    const LockFreeEnv::ThreadCounts playBefore = playCounts();
    const bool flag = number % 2 != 0;
    std::vector<std::thread> others;
    others.push_back(engineThread(flag ? "Qpk" : "Ppk"));
    for (int t = 0; t < kUpcallThreads; ++t) {
      others.emplace_back([number] { qvsub_fire_msg(number, QVSUB_CALLER_THREAD); });
    }
    capture.run();
    for (std::thread& thread : others) thread.join();

    const LockFreeEnv::ThreadCounts playAfter = playCounts();
    const Calls play = since(playBefore, playAfter);
    if (!(play == Calls{1, 1, 1, 1}) ||
        playAfter.constructedWithTrue - playBefore.constructedWithTrue != (flag ? 1 : 0)) {
      ADD_FAILURE() << "round " << number << ": playback " << text(play) << ", flag " << flag;
    }
    return since(captureBefore, captureCounts());
  }

  // After a round that lost a call: the capture unit idle again, whatever
  // it still holds.
  void tidyCapture() { engineThread("cj").join(); }

  LockFreeEnv::ThreadCounts captureCounts() const {
    return java_.javaThreads(sdktest::kRecordThreadClass);
  }
  LockFreeEnv::ThreadCounts playCounts() const {
    return java_.javaThreads(sdktest::kPlayThreadClass);
  }

  LockFreeEnv java_{kSdkClasses, kThreadClasses};
  JNIEnv* env_ = nullptr;
  jobject proxy_ = nullptr;
};

// Rounds whose capture calls deviated from the expected ones, as text.
struct Deviations {
  int count = 0;
  std::string first;

  void add(int round, const Calls& made) {
    if (count++ == 0) first = "round " + std::to_string(round) + ": " + text(made);
  }
  std::string of(const Calls& expected) const {
    return std::to_string(count) + " of " + std::to_string(kRounds) + " rounds, expected " +
           text(expected) + (count != 0 ? "; first " + first : "");
  }
};

TEST_P(ThreadUnitStress, EveryCallTheEngineOrderAllowsIsMadeAndNothingIsLeft) {
  const CaptureRound& capture = GetParam();
  Deviations deviations;
  for (int number = 0; number < kRounds; ++number) {
    const Calls made = round(capture, number);
    if (made == capture.expected) continue;
    deviations.add(number, made);
    tidyCapture();
  }
  unload();

  EXPECT_EQ(java_.violations(), std::vector<std::string>{});
  EXPECT_EQ(java_.threadsEndedAttached(), 0);
  // The two thread classes' references and, attach-once, java.lang.Thread's.
  EXPECT_EQ(java_.liveGlobalRefs(), kAttachOnce ? 3 : 2);
  EXPECT_EQ(java_.calls(sdktest::kProxyClass, "onMsgCallBack"), kRounds * kUpcallThreads);
  EXPECT_EQ(deviations.count, 0) << deviations.of(capture.expected);
}

INSTANTIATE_TEST_SUITE_P(CaptureRounds, ThreadUnitStress, ::testing::ValuesIn(kCaptureRounds),
                         [](const ::testing::TestParamInfo<CaptureRound>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
