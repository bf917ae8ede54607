// Many engine threads at once: the upcalls share only the registry, read
// without a lock, and every thread uses its own env; Java threads keep
// calling natives of the same instance meanwhile.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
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
using Strings = std::vector<std::string>;

constexpr int kBurstThreads = 16;
constexpr int kEventsPerBurstThread = 700;
constexpr unsigned kBurstSeed = 5;
constexpr int kHelperThreads = 2;
constexpr int kOpsPerHelperThread = 350;
constexpr int kJavaThreads = 3;

constexpr jint kLocalNetType = 2;
constexpr jint kRemoteNetType = 4;
constexpr jint kMemory = 1234;
constexpr jint kCpu = 56;
constexpr int kRtt = 42;

// Waits until a number of threads have arrived.
class Latch {
 public:
  explicit Latch(int count) : count_(count) {}
  void arrive() {
    std::lock_guard<std::mutex> lock(mu_);
    if (--count_ == 0) cv_.notify_all();
  }
  void wait() {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [this] { return count_ <= 0; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int count_;
};

std::string intList(int first, int count, int sign) {
  std::string s = "[";
  for (int j = 0; j < count; ++j) s += (j ? "," : "") + std::to_string(sign * (first + j));
  return s + "]";
}

// The Java call event (t, i) of qvsub_fire_burst becomes, all kinds enabled.
std::string burstJavaCall(int t, int i, unsigned seed) {
  const int id = t * 65536 + i;
  const int count = 1 + id % 3;
  const std::string ids = std::to_string(id);
  const std::string pair = "(" + ids + "," + std::to_string(t) + ")";
  switch ((static_cast<unsigned>(t) + static_cast<unsigned>(i) + seed) % 11) {
    case 0:
      return "onMsgCallBack(" + ids + ")";
    case 1:
      return "onCallConfig(" + intList(id, count, 1) + "," + intList(id, count, -1) + ")";
    case 2:
      return "onMediaParams(" + intList(id, count, 1) + "," + intList(id, count, -1) + ")";
    case 3:
      return "onSpeakerChange(" + intList(id, count, 1) + "," + std::to_string(count) + ")";
    case 4:
      return "onLocalSpeakChange(" + ids + ")";
    case 5:
      return "onLocalSpeakVol(" + ids + ")";
    case 6:
      return "onCallerFeeUseoutCallBack" + pair;
    case 7:
      return "onStatEvent(" + ids + "," + std::to_string(i) + ")";
    case 8:
      return "getIntParamFromJava" + pair;
    case 9:
      return "setIntParamToJava" + pair;
    default:
      return "setThreadPriority(" + ids + ")";
  }
}

// One operation of the provider or a listener, as op k of a helper thread
// with its own ids; returns the Java call it should make ("" for none) and
// counts a wrong answer in `wrong`.
std::string fireHelperOperation(int k, int id, std::atomic<int>& wrong) {
  int result = 0;
  auto expectResult = [&](int status, int expected) {
    if (status != QVSUB_OK || result != expected) ++wrong;
  };
  switch (k % 7) {
    case 0:
      expectResult(
          qvsub_fire_stat_provider(QVSUB_STAT_LOCAL_NETWORK_TYPE, QVSUB_CALLER_THREAD, &result),
          kLocalNetType);
      return "";
    case 1:
      expectResult(
          qvsub_fire_stat_provider(QVSUB_STAT_REMOTE_NETWORK_TYPE, QVSUB_CALLER_THREAD, &result),
          kRemoteNetType);
      return "";
    case 2:
      expectResult(qvsub_fire_stat_provider(QVSUB_STAT_USED_MEMORY, QVSUB_CALLER_THREAD, &result),
                   kMemory);
      return "getMemoryUsage()";
    case 3:
      expectResult(qvsub_fire_stat_provider(QVSUB_STAT_CPU_USAGE, QVSUB_CALLER_THREAD, &result),
                   kCpu);
      return "getCPUUsage()";
    case 4:
      if (qvsub_fire_ringtone_completion(QVSUB_CALLER_THREAD) != QVSUB_OK) ++wrong;
      return "onRingtoneCompletion()";
    case 5:
      if (qvsub_fire_karaoke_start(id, QVSUB_CALLER_THREAD) != QVSUB_OK) ++wrong;
      return "onKaraokePlayerStart(" + std::to_string(id) + ")";
    default:
      if (qvsub_fire_karaoke_stop(id, QVSUB_CALLER_THREAD) != QVSUB_OK) ++wrong;
      return "onKaraokePlayerStop(" + std::to_string(id) + ")";
  }
}

// Sorted copies compared; on a difference, the first one is shown rather
// than ten thousand lines.
void expectSameMultiset(Strings got, Strings want) {
  std::sort(got.begin(), got.end());
  std::sort(want.begin(), want.end());
  ASSERT_EQ(got.size(), want.size());
  auto diff = std::mismatch(got.begin(), got.end(), want.begin());
  if (diff.first != got.end()) {
    ADD_FAILURE() << "first difference: got " << *diff.first << ", want " << *diff.second;
  }
}

class UpcallConcurrencyTest : public BridgeTest {
 protected:
  void SetUp() override {
    loadBridge();
    answers.memoryUsage = kMemory;
    answers.cpuUsage = kCpu;
    answers.threadPriority = JNI_TRUE;
    jvm.setStaticField(kSdkEnvironmentClass, "localNetType", kLocalNetType);
    jvm.setStaticField(kSdkEnvironmentClass, "remoteNetType", kRemoteNetType);
    qvsub_script_result("qvmediasdk_get_rtt", kRtt);
    qvsub_script_result("qvmediasdk_is_in_p2p_mode", 1);
    proxy_ = newProxy();
    createInstance(proxy_);
    handOutListeners(env(), proxy_);
    // Ten thousand events need no engine journal; the JNI journal stays.
    qvsub_journal_enable(0);
    clearJavaCalls();
  }

  void TearDown() override { releaseInstance(proxy_); }

  // A Java thread calling scalar natives of the instance until told to stop.
  void callNativesUntil(const std::atomic<bool>& stop, Latch& running, std::atomic<int>& wrong,
                        std::atomic<int>& rounds) {
    JNIEnv* javaEnv = jvm.enterJavaThread();
    running.arrive();
    do {
      if (Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1get_1rtt(javaEnv, proxy_) !=
          kRtt) {
        ++wrong;
      }
      if (Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1is_1in_1p2p_1mode(
              javaEnv, proxy_) != JNI_TRUE) {
        ++wrong;
      }
      if (Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1get_1version_1code(javaEnv,
                                                                                     proxy_) != 1) {
        ++wrong;
      }
      ++rounds;
    } while (!stop.load());
    if (jvm.liveLocalRefs() != 0) ++wrong;
    jvm.leaveJavaThread();
  }

  jobject proxy_ = nullptr;
};

TEST_F(UpcallConcurrencyTest, EveryEventArrivesOnceAndNoThreadStaysAttached) {
  std::atomic<bool> stop{false};
  std::atomic<int> wrongNativeResults{0};
  std::atomic<int> nativeRounds{0};
  Latch javaThreadsRunning(kJavaThreads);
  std::vector<std::thread> javaThreads;
  for (int j = 0; j < kJavaThreads; ++j) {
    javaThreads.emplace_back(
        [&] { callNativesUntil(stop, javaThreadsRunning, wrongNativeResults, nativeRounds); });
  }
  javaThreadsRunning.wait();

  // Provider and listener operations on further unattached native threads.
  std::atomic<int> wrongHelperResults{0};
  std::atomic<int> stillAttached{0};
  std::vector<Strings> helperExpected(kHelperThreads);
  std::vector<std::thread> helperThreads;
  for (int h = 0; h < kHelperThreads; ++h) {
    helperThreads.emplace_back([&, h] {
      for (int k = 0; k < kOpsPerHelperThread; ++k) {
        const std::string call = fireHelperOperation(k, (h + 1) * 100000 + k, wrongHelperResults);
        if (!call.empty()) helperExpected[h].push_back(call);
        if (jvm.isAttached()) ++stillAttached;
      }
    });
  }

  const int fired =
      qvsub_fire_burst(kBurstThreads, kEventsPerBurstThread, QVSUB_KIND_ALL, kBurstSeed, nullptr);
  for (std::thread& t : helperThreads) t.join();
  stop = true;
  for (std::thread& t : javaThreads) t.join();

  ASSERT_EQ(fired, kBurstThreads * kEventsPerBurstThread);
  Strings expected;
  for (int t = 0; t < kBurstThreads; ++t) {
    for (int i = 0; i < kEventsPerBurstThread; ++i) {
      expected.push_back(burstJavaCall(t, i, kBurstSeed));
    }
  }
  for (const Strings& calls : helperExpected) {
    expected.insert(expected.end(), calls.begin(), calls.end());
  }
  expectSameMultiset(javaCalls(), expected);

  EXPECT_EQ(wrongHelperResults.load(), 0);
  EXPECT_EQ(wrongNativeResults.load(), 0);
  EXPECT_GT(nativeRounds.load(), 0);

  // Each upcall attached its thread once and detached it once; in the
  // attach-once build each engine thread was attached once, at its first
  // upcall, and detached once, when it ended.
  const int upcalls = fired + kHelperThreads * kOpsPerHelperThread;
  const int attaches = sdktest::kAttachOnce ? kBurstThreads + kHelperThreads : upcalls;
  EXPECT_EQ(jvm.attachCount(), attaches);
  EXPECT_EQ(jvm.detachCount(), attaches);
  EXPECT_EQ(stillAttached.load(), sdktest::kAttachOnce ? kHelperThreads * kOpsPerHelperThread : 0);
  EXPECT_EQ(jvm.threadsEndedAttached(), 0);
  for (const fakejni::ThreadInfo& t : jvm.threads()) {
    if (t.java_thread) continue;
    EXPECT_EQ(t.attaches, t.detaches) << t.label;
    if (sdktest::kAttachOnce) {
      EXPECT_LE(t.attaches, 1) << t.label;
    }
    EXPECT_FALSE(t.attached) << t.label;
  }
  EXPECT_EQ(jvm.leakedLocalRefs(), Strings{});
  EXPECT_EQ(jvm.violations(), Strings{});
}

}  // namespace

// JNI_OnUnload while engine threads make upcalls and run the capture unit:
// the bridge reads its VM pointer as an atomic, so the unload races none of
// them (TSan checks it), and each upcall either reaches Java or finds no VM
// and returns its fallback; no thread is left attached either way. (The
// upcalls here reach the proxy object, whose reference the unload keeps.)
TEST_F(UpcallConcurrencyTest, UnloadingRacesNoEngineThread) {
  constexpr int kEngineThreads = 4;
  constexpr int kUpcallsPerThread = 300;
  std::atomic<int> fired{0};
  std::atomic<int> wrong{0};
  std::vector<std::thread> engine;
  for (int t = 0; t < kEngineThreads; ++t) {
    engine.emplace_back([&, t] {
      for (int i = 0; i < kUpcallsPerThread; ++i) {
        int result = 0;
        // Java's answer until the unload, the fallback 0 after.
        if (qvsub_fire_stat_provider(QVSUB_STAT_USED_MEMORY, QVSUB_CALLER_THREAD, &result) !=
                QVSUB_OK ||
            (result != kMemory && result != 0)) {
          ++wrong;
        }
        if (t == 0 && i % 10 == 0) qvsub_fire_thread_sequence("Ccj", QVSUB_CALLER_THREAD, nullptr);
        ++fired;
      }
    });
  }
  while (fired.load() < kEngineThreads * kUpcallsPerThread / 4) std::this_thread::yield();
  JNI_OnUnload(jvm.vm(), nullptr);
  for (std::thread& thread : engine) thread.join();

  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(jvm.violations(), Strings{});
  EXPECT_EQ(jvm.threadsEndedAttached(), 0);
  EXPECT_EQ(jvm.exceptionsAtDetach(), Strings{});
}
