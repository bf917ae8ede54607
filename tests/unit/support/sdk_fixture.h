// Shared fixture of the bridge's unit tests.
//
// BridgeTest models the SDK's Java classes in a fakejni::FakeJvm (every class,
// field and method the library resolves by name), resets the engine
// substitute and the log, and merges the substitute's journal into the fake's
// JNI journal, so one ordered list shows JNI and engine calls together.
//
//   TEST_F(BridgeTest, Example) {
//     loadBridge();                       // defines the SDK, JNI_OnLoad succeeds
//     jobject proxy = newProxy();
//     createInstance(proxy);              // qvmedia_createSdkIns
//     jvm.clearJournal();
//     ...call natives with env(), proxy...
//     EXPECT_EQ(calls("qvmediasdk_"), ...);
//   }
//
// Java upcalls land in javaCalls() as text, e.g. "onMsgCallBack(7)",
// "onCallConfig([1,2],[3,4])", "onStatEvent(3,0.5)", "AudioRecordThread.<init>()".
// Answers of the Java methods that return a value are set in `answers`.
// Every test ends with nothing live that the library allocated during it.
#ifndef REDAVIVU_TESTS_SDK_FIXTURE_H
#define REDAVIVU_TESTS_SDK_FIXTURE_H

#include <gtest/gtest.h>
#include <jni.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "fakejni/alloc_counter.h"
#include "fakejni/fakejni.h"
#include "substitute_records.h"

namespace sdktest {

inline constexpr char kProxyClass[] = "com/qvsdk/mobile/mediasdk/QVMediaJniProxy";
inline constexpr char kSdkEnvironmentClass[] = "com/qvsdk/mobile/util/SdkEnvironment";
inline constexpr char kAudioParamsClass[] = "com/qvsdk/mobile/audio/cap/AudioParams";
inline constexpr char kRecordThreadClass[] = "com/qvsdk/mobile/audio/cap/AudioRecordThread";
inline constexpr char kPlayThreadClass[] = "com/qvsdk/mobile/audio/render/AudioPlayThread";
inline constexpr char kProcessConfigClass[] = "com/qvsdk/mobile/audio/cap/AudioProcessConfig";
inline constexpr char kSilkDecoderClass[] = "com/qvsdk/mobile/audio/codec/SilkFileDecoder";
inline constexpr char kStatusBoardClass[] = "com/qvsdk/mobile/conn/NetworkStatusBoard";

// The library's thread mode: REDAVIVU_ATTACH_ONCE comes with the library.
#ifdef REDAVIVU_ATTACH_ONCE
inline constexpr bool kAttachOnce = true;
#else
inline constexpr bool kAttachOnce = false;
#endif

// How the bridge attaches an engine thread without an env, as calls() shows
// it: the attach-once build names the thread (its ID shown as <tid>).
inline constexpr const char* kBridgeAttach =
    kAttachOnce ? "AttachCurrentThread({JNI_VERSION_1_6, \"qvsdk-engine-<tid>\", null})"
                : "AttachCurrentThread(null)";

// How the attach-once build tells a thread's own Java thread from one that a
// re-attach by someone else made, when it keeps a thread and at the thread's
// end: Thread#<object> is the attachment's Java thread. Empty in the default
// build.
std::vector<std::string> javaThreadCheck(int object = 1);

// The line of jni/redavivu/<file> that holds `text`: where a log line is
// written from, which moves as that code changes. A test failure, and 0,
// when no line holds it.
int sourceLineOf(const std::string& file, const std::string& text);

// The journal with each engine thread's ID in an attach replaced by <tid>.
std::vector<std::string> withEngineThreadNames(std::vector<std::string> entries);

// What the modelled Java methods answer.
struct JavaAnswers {
  std::atomic<jint> memoryUsage{0};
  std::atomic<jint> cpuUsage{0};
  std::atomic<jboolean> threadPriority{JNI_TRUE};
  std::atomic<jint> getIntParam{0};
  std::atomic<jint> setIntParam{0};
};

// The formatted log lines of the substitute liblog, and the error line the
// library writes from a source line (tests/shared).
using records::expectedLogText;
using records::LogLine;
using records::logLines;

class BridgeTest : public ::testing::Test {
 protected:
  BridgeTest();
  ~BridgeTest() override;

  // Defines every SDK class. `omitted` names classes ("com/.../AudioParams")
  // or members ("com/.../QVMediaJniProxy.onStatEvent") left out.
  void defineSdk(const std::set<std::string>& omitted = {});
  // JNI_OnLoad on the fake VM, after defineSdk() if it was not called.
  jint load();
  // defineSdk(), load() expecting success, then clears journal and log.
  void loadBridge();

  JNIEnv* env() { return jvm.env(); }
  jobject newProxy();
  void createInstance(jobject proxy);
  void releaseInstance(jobject proxy);
  // Plays a ringtone and starts karaoke on `proxy`'s instance, through `e`,
  // so that the engine holds both listeners of the instance.
  void handOutListeners(JNIEnv* e, jobject proxy);

  // The merged journal, filtered by prefixes ({} = everything); engine
  // thread IDs as <tid>.
  std::vector<std::string> calls(const std::vector<std::string>& prefixes = {});
  // The engine substitute's own journal.
  std::vector<std::string> engineJournal();
  std::vector<std::string> javaCalls();
  void clearJavaCalls();
  void recordJava(const std::string& call);

  fakejni::FakeJvm jvm;
  JavaAnswers answers;

 private:
  std::mutex javaMutex_;
  std::vector<std::string> javaCalls_;
  std::vector<jobject> created_;
  std::map<std::string, jobject> javaThreads_;  // by attachment, "T1#2"
  std::set<jlong> helpers_;                     // every helper a createInstance() got
  bool defined_ = false;
  fakejni::AllocationMark allocationsAtStart_ = fakejni::bridgeAllocationMark();
};

// A loaded bridge with one engine instance, whose set-up is cleared from
// the journal, the Java calls and the log; released after the test.
class InstanceTest : public BridgeTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Clears the journal, the Java calls and the log.
  void forget();

  jobject proxy_ = nullptr;
};

// "[1,2,3]" for an int[] handle, "null" for null.
std::string formatIntArray(fakejni::FakeJvm& jvm, jobject array);

}  // namespace sdktest

#endif  // REDAVIVU_TESTS_SDK_FIXTURE_H
