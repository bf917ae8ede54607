// What engine threads can reach while Java releases: the upcall receiver is
// never deleted under an upcall that holds it, release never waits for one,
// the provider and listeners the engine holds stay live objects, and under a
// storm of engine threads against create and release nothing is used after
// it is gone, no thread stays attached and no reference is left behind.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "com_qvsdk_mobile_mediasdk_QVMediaJniProxy.h"
#include "qvsub/engine_control.h"
#include "sdk_fixture.h"

namespace {

using sdktest::BridgeTest;
using sdktest::kSdkEnvironmentClass;
using Calls = std::vector<std::string>;

constexpr auto kPatience = std::chrono::seconds(30);  // turns a hang into a failure

// One thread waiting for another to reach a point, then both going on.
class Rendezvous {
 public:
  // Called by the thread that arrived; blocks until released.
  void arriveAndHold() {
    std::unique_lock<std::mutex> lock(mu_);
    arrived_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_; });
  }
  // Marks the arrival without waiting.
  void arrive() {
    std::lock_guard<std::mutex> lock(mu_);
    arrived_ = true;
    changed_.notify_all();
  }
  bool awaitArrival() {
    std::unique_lock<std::mutex> lock(mu_);
    return changed_.wait_for(lock, kPatience, [this] { return arrived_; });
  }
  void release() {
    std::lock_guard<std::mutex> lock(mu_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable changed_;
  bool arrived_ = false;
  bool released_ = false;
};

// Runs `action` within `kPatience`, else ends the process: a release that
// waits for an upcall which waits for it never returns.
void withinPatience(const char* what, const std::function<void()>& action) {
  std::packaged_task<void()> task(action);
  std::future<void> done = task.get_future();
  std::thread runner(std::move(task));
  if (done.wait_for(kPatience) != std::future_status::ready) {
    ADD_FAILURE() << what << " did not return: deadlock";
    _Exit(1);
  }
  runner.join();
}

class LifetimeTest : public BridgeTest {
 protected:
  void SetUp() override {
    loadBridge();
    proxy_ = newProxy();
    createInstance(proxy_);
    handOutListeners(env(), proxy_);
    clearJavaCalls();
  }

  // The entries this thread makes from now on: mark(), then since(mark).
  size_t mark() { return jvm.threadJournal().size(); }
  Calls since(size_t mark) {
    const Calls all = jvm.threadJournal();
    return Calls(all.begin() + static_cast<std::ptrdiff_t>(mark), all.end());
  }

  void expectNothingLeftBehind() {
    EXPECT_EQ(jvm.violations(), Calls{});
    EXPECT_EQ(jvm.globalRefsTo(proxy_), 0u);
    EXPECT_EQ(jvm.threadsEndedAttached(), 0);
    EXPECT_EQ(jvm.leakedLocalRefs(), Calls{});
    EXPECT_EQ(jvm.exceptionsAtDetach(), Calls{});
  }

  jobject proxy_ = nullptr;
};

// --- An upcall in flight while Java releases --------------------------------

struct HeldUpcall {
  const char* name;
  std::function<void()> fire;  // on the calling thread
  const char* javaCall;        // what reaches Java
  bool attached;               // the engine thread is attached before the upcall
};

void PrintTo(const HeldUpcall& c, std::ostream* out) { *out << c.name; }

class HeldUpcallTest : public LifetimeTest, public ::testing::WithParamInterface<HeldUpcall> {};

// The engine thread is held between reading the receiver and its Java call;
// the release runs in that window.
TEST_P(HeldUpcallTest, ReleaseLeavesTheReferenceToTheUpcallThatHoldsIt) {
  const HeldUpcall& c = GetParam();
  Rendezvous held;
  std::thread::id engineThread;
  std::mutex idMutex;
  jvm.onCall([&](const std::string& entry) {
    std::unique_lock<std::mutex> lock(idMutex);
    if (std::this_thread::get_id() != engineThread) return;
    if (entry.rfind("Call", 0) != 0 || entry.find("(QVMediaJniProxy#1, ") == std::string::npos) {
      return;
    }
    engineThread = std::thread::id();  // only the first Java call is held
    lock.unlock();
    held.arriveAndHold();
  });
  Calls engineCalls;
  std::thread engine([&] {
    {
      std::lock_guard<std::mutex> lock(idMutex);
      engineThread = std::this_thread::get_id();
    }
    if (c.attached) jvm.enterJavaThread();
    c.fire();
    engineCalls = jvm.threadJournal();
    if (c.attached) {
      jvm.dropLocalRefs();
      jvm.leaveJavaThread();
    }
  });
  ASSERT_TRUE(held.awaitArrival());

  const size_t before = mark();
  releaseInstance(proxy_);
  const Calls releaseCalls = since(before);
  held.release();
  engine.join();
  jvm.onCall(nullptr);

  // The release made every call of its sequence but the deletion...
  EXPECT_EQ(releaseCalls, (Calls{"GetLongField(QVMediaJniProxy#1, native_mediaHandler)",
                                 "qvmediasdk_releaseSdkIns(&H1)",
                                 "SetLongField(QVMediaJniProxy#1, native_mediaHandler, 0)",
                                 "GetLongField(QVMediaJniProxy#1, native_mediaSdkHelper)",
                                 "SetLongField(QVMediaJniProxy#1, native_mediaSdkHelper, 0)"}));
  // ... which the upcall made once its Java call had returned, before it
  // detached.
  ASSERT_FALSE(engineCalls.empty());
  auto call = std::find_if(engineCalls.begin(), engineCalls.end(), [](const std::string& e) {
    return e.rfind("Call", 0) == 0 && e.find("(QVMediaJniProxy#1, ") != std::string::npos;
  });
  ASSERT_NE(call, engineCalls.end());
  EXPECT_EQ(
      std::count(engineCalls.begin(), engineCalls.end(), "DeleteGlobalRef(QVMediaJniProxy#1)"), 1);
  EXPECT_TRUE(fakejni::appearsInOrder(Calls(call, engineCalls.end()),
                                      {*call, "DeleteGlobalRef(QVMediaJniProxy#1)"}));
  if (!c.attached) {  // the attach-once build detaches when the thread ends
    EXPECT_EQ(engineCalls.back(),
              sdktest::kAttachOnce ? "ExceptionCheck()" : "DetachCurrentThread()");
  }
  EXPECT_EQ(javaCalls(), Calls{c.javaCall});
  expectNothingLeftBehind();
}

const int kFirst[] = {1, 2};
const int kSecond[] = {-1, -2};

INSTANTIATE_TEST_SUITE_P(
    Upcalls, HeldUpcallTest,
    ::testing::Values(
        HeldUpcall{"EventUnattached", [] { qvsub_fire_msg(7, QVSUB_CALLER_THREAD); },
                   "onMsgCallBack(7)", false},
        HeldUpcall{"EventAttached", [] { qvsub_fire_msg(7, QVSUB_CALLER_THREAD); },
                   "onMsgCallBack(7)", true},
        HeldUpcall{"VectorsUnattached",
                   [] { qvsub_fire_call_config(kFirst, kSecond, 2, QVSUB_CALLER_THREAD); },
                   "onCallConfig([1,2],[-1,-2])", false},
        HeldUpcall{"ThreadPriorityAfterItsInstanceUnattached",
                   [] { qvsub_fire_thread_priority(3, QVSUB_CALLER_THREAD, nullptr); },
                   "setThreadPriority(3)", false},
        HeldUpcall{
            "ProviderQueryAttached",
            [] { qvsub_fire_stat_provider(QVSUB_STAT_USED_MEMORY, QVSUB_CALLER_THREAD, nullptr); },
            "getMemoryUsage()", true},
        HeldUpcall{"ListenerUnattached", [] { qvsub_fire_karaoke_stop(4, QVSUB_CALLER_THREAD); },
                   "onKaraokePlayerStop(4)", false}),
    [](const ::testing::TestParamInfo<HeldUpcall>& info) { return info.param.name; });

// --- Release never waits for an upcall -----------------------------------------

TEST_F(LifetimeTest, AJavaHandlerMayReleaseFromInsideTheUpcall) {
  jobject proxy = proxy_;
  jvm.defineClass(sdktest::kProxyClass)
      .method("onMsgCallBack", "(I)V", [this, proxy](JNIEnv* env, jobject, const auto&) {
        recordJava("onMsgCallBack");
        Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1releaseSdkIns(env, proxy);
        return jvalue{};
      });
  Calls engineCalls;
  withinPatience("the release inside the upcall", [&] {
    ASSERT_EQ(qvsub_fire_msg(7, QVSUB_CALLER_THREAD), QVSUB_OK);  // on this fresh thread
    engineCalls = jvm.threadJournal();
  });

  EXPECT_EQ(javaCalls(), Calls{"onMsgCallBack"});
  const auto release = std::find(engineCalls.begin(), engineCalls.end(),
                                 "GetLongField(QVMediaJniProxy#1, native_mediaSdkHelper)");
  ASSERT_NE(release, engineCalls.end());
  // The attach-once build detaches when the thread ends.
  Calls afterRelease = {"GetLongField(QVMediaJniProxy#1, native_mediaSdkHelper)",
                        "SetLongField(QVMediaJniProxy#1, native_mediaSdkHelper, 0)",
                        "DeleteGlobalRef(QVMediaJniProxy#1)", "ExceptionCheck()"};
  if (!sdktest::kAttachOnce) afterRelease.push_back("DetachCurrentThread()");
  EXPECT_EQ(Calls(release, engineCalls.end()), afterRelease);
  EXPECT_EQ(jvm.longField(proxy_, "native_mediaHandler"), 0);
  expectNothingLeftBehind();
}

// Java methods synchronized on one monitor on both sides: the releasing thread
// holds it while an upcall waits for it inside its Java method.
TEST_F(LifetimeTest, ReleaseHoldingAMonitorTheUpcallWaitsForReturns) {
  std::mutex monitor;
  Rendezvous waiting;
  jvm.defineClass(sdktest::kProxyClass)
      .method("onMsgCallBack", "(I)V", [&](JNIEnv*, jobject, const auto&) {
        waiting.arrive();
        std::lock_guard<std::mutex> lock(monitor);
        recordJava("onMsgCallBack");
        return jvalue{};
      });
  std::unique_lock<std::mutex> held(monitor);
  std::thread engine([] { qvsub_fire_msg(7, QVSUB_CALLER_THREAD); });
  ASSERT_TRUE(waiting.awaitArrival());

  withinPatience("release", [&] {
    JNIEnv* javaEnv = jvm.enterJavaThread();
    Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1releaseSdkIns(javaEnv, proxy_);
    jvm.leaveJavaThread();
  });
  held.unlock();
  engine.join();

  EXPECT_EQ(javaCalls(), Calls{"onMsgCallBack"});
  expectNothingLeftBehind();
}

// --- The provider and listeners the engine holds ---------------------------------

TEST_F(LifetimeTest, ProviderAndListenersOfAReleasedInstanceStayLive) {
  jvm.setStaticField(kSdkEnvironmentClass, "localNetType", 2);
  jvm.setStaticField(kSdkEnvironmentClass, "remoteNetType", 4);
  answers.memoryUsage = 1234;
  // A second instance registers its own provider and hands out its own
  // listeners; releasing it leaves the engine holding them.
  jobject second = newProxy();
  createInstance(second);
  handOutListeners(env(), second);
  releaseInstance(second);
  // Were the helper freed, these would be its memory, zeroed, and the engine's
  // next call through it would find no virtual table.
  std::vector<void*> scribbles;
  for (int i = 0; i < 16; ++i) scribbles.push_back(calloc(1, 3 * sizeof(void*)));

  struct Query {
    int operation;
    int answer;  // no receiver is left: memory and CPU fall back to 0
  };
  for (const Query& q :
       {Query{QVSUB_STAT_LOCAL_NETWORK_TYPE, 2}, Query{QVSUB_STAT_REMOTE_NETWORK_TYPE, 4},
        Query{QVSUB_STAT_USED_MEMORY, 0}, Query{QVSUB_STAT_CPU_USAGE, 0}}) {
    int result = -1;
    ASSERT_EQ(qvsub_fire_stat_provider(q.operation, QVSUB_NEW_THREAD, &result), QVSUB_OK);
    EXPECT_EQ(result, q.answer) << "operation " << q.operation;
  }
  EXPECT_EQ(qvsub_fire_ringtone_completion(QVSUB_NEW_THREAD), QVSUB_OK);
  EXPECT_EQ(qvsub_fire_karaoke_start(3, QVSUB_NEW_THREAD), QVSUB_OK);
  EXPECT_EQ(qvsub_fire_karaoke_stop(3, QVSUB_NEW_THREAD), QVSUB_OK);
  EXPECT_EQ(javaCalls(), Calls{});
  EXPECT_EQ(jvm.violations(), Calls{});
  EXPECT_EQ(jvm.threadsEndedAttached(), 0);
  for (void* scribble : scribbles) free(scribble);
}

// --- A storm -----------------------------------------------------------------------

// Create ... release, alternating between two objects: at least kCycles, and
// on while engine threads still fire, up to kMaxCycles.
constexpr int kCycles = 1000;
constexpr int kMaxCycles = 5000;
constexpr int kBurstThreads = 8;  // unattached engine threads
constexpr int kEventsPerBurstThread = 400;
constexpr int kAttachedThreads = 2;   // engine threads attached throughout
constexpr int kAttachedRounds = 150;  // each fires every kind once per round

constexpr jint kLocalNetType = 2;
constexpr jint kRemoteNetType = 4;
constexpr jint kMemory = 1234;

// Every upcall, provider query and listener call once on the calling thread;
// counts answers no receiver state could give.
void fireEveryKind(int round, std::atomic<int>& wrong) {
  const int a[] = {round, round + 1};
  const int b[] = {-round, -round - 1};
  const int where = QVSUB_CALLER_THREAD;
  qvsub_fire_msg(round, where);
  qvsub_fire_call_config(a, b, 2, where);
  qvsub_fire_media_params(a, b, 2, where);
  qvsub_fire_speaker_change(a, 2, where);
  qvsub_fire_local_speak_change(round, where);
  qvsub_fire_local_speak_vol(round, where);
  qvsub_fire_caller_fee_useout(round, 1, where);
  qvsub_fire_stat_event(round, 0.5f, where);
  qvsub_fire_get_int_param(round, 1, where, nullptr);
  qvsub_fire_set_int_param(round, 1, where, nullptr);
  qvsub_fire_thread_priority(round, where, nullptr);
  struct Query {
    int operation;
    jint live, released;  // the answer with a receiver, and without
  };
  for (const Query& q : {Query{QVSUB_STAT_LOCAL_NETWORK_TYPE, kLocalNetType, kLocalNetType},
                         Query{QVSUB_STAT_REMOTE_NETWORK_TYPE, kRemoteNetType, kRemoteNetType},
                         Query{QVSUB_STAT_USED_MEMORY, kMemory, 0}}) {
    int result = -1;
    qvsub_fire_stat_provider(q.operation, where, &result);
    if (result != q.live && result != q.released) ++wrong;
  }
  qvsub_fire_ringtone_completion(where);
  qvsub_fire_karaoke_start(round, where);
  qvsub_fire_karaoke_stop(round, where);
}

TEST_F(LifetimeTest, EngineThreadsAgainstCreateAndReleaseUseNothingThatIsGone) {
  jvm.setStaticField(kSdkEnvironmentClass, "localNetType", kLocalNetType);
  jvm.setStaticField(kSdkEnvironmentClass, "remoteNetType", kRemoteNetType);
  answers.memoryUsage = kMemory;
  qvsub_journal_enable(0);
  jobject proxies[] = {proxy_, newProxy()};
  const size_t globalRefsBefore = jvm.globalRefCount() - 1;  // without the receiver
  releaseInstance(proxy_);
  jvm.clearJournal();

  // Two Java threads take turns, as the Java side keeps one live instance at
  // a time; each cycle creates, calls natives of the instance and releases.
  std::mutex oneLiveInstance;
  std::atomic<int> cycles{0};
  std::atomic<int> enginesFiring{kAttachedThreads + 1};
  auto javaSide = [&](int side) {
    JNIEnv* javaEnv = jvm.enterJavaThread();
    while (true) {
      std::lock_guard<std::mutex> turn(oneLiveInstance);
      const int cycle = cycles.load();
      if (cycle >= kMaxCycles || (cycle >= kCycles && enginesFiring.load() == 0)) break;
      cycles.store(cycle + 1);
      jobject proxy = proxies[(cycle + side) % 2];
      Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1createSdkIns(javaEnv, proxy);
      handOutListeners(javaEnv, proxy);
      Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1get_1rtt(javaEnv, proxy);
      Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1releaseSdkIns(javaEnv, proxy);
      jvm.dropLocalRefs();
    }
    jvm.leaveJavaThread();
  };
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int side = 0; side < 2; ++side) threads.emplace_back(javaSide, side);
  for (int t = 0; t < kAttachedThreads; ++t) {
    threads.emplace_back([&] {
      jvm.enterJavaThread();
      for (int round = 0; round < kAttachedRounds; ++round) {
        fireEveryKind(round, wrong);
        jvm.dropLocalRefs();
      }
      jvm.leaveJavaThread();
      --enginesFiring;
    });
  }
  const int fired =
      qvsub_fire_burst(kBurstThreads, kEventsPerBurstThread, QVSUB_KIND_EVERYTHING, 1, nullptr);
  --enginesFiring;
  for (std::thread& t : threads) t.join();

  EXPECT_EQ(fired, kBurstThreads * kEventsPerBurstThread);
  EXPECT_GE(cycles.load(), kCycles);
  EXPECT_LE(cycles.load(), kMaxCycles);
  EXPECT_EQ(wrong.load(), 0) << "provider answers no receiver state gives";
  // No reference was used after its deletion, or deleted twice...
  EXPECT_EQ(jvm.violations(), Calls{});
  // ... and every receiver was deleted once its last user was done.
  EXPECT_EQ(jvm.globalRefCount(), globalRefsBefore);
  EXPECT_EQ(jvm.threadsEndedAttached(), 0);
  EXPECT_EQ(jvm.leakedLocalRefs(), Calls{});
  EXPECT_EQ(jvm.exceptionsAtDetach(), Calls{});
}

}  // namespace
