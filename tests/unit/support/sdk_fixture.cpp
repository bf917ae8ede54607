#include "sdk_fixture.h"

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

#include "com_qvsdk_mobile_mediasdk_QVMediaJniProxy.h"
#include "engine_journal_prefix.h"
#include "qvsub/engine_control.h"
#include "qvsub/log_control.h"

namespace sdktest {
namespace {

using fakejni::FakeJvm;
using fakejni::Handler;

jvalue none() {
  jvalue v;
  v.j = 0;
  return v;
}

jvalue intValue(jint i) {
  jvalue v;
  v.j = 0;
  v.i = i;
  return v;
}

jvalue booleanValue(jboolean z) {
  jvalue v;
  v.j = 0;
  v.z = z;
  return v;
}

void observeEngine(const char* entry, void* ctx) {
  // Each engine entry becomes a note in the fake's journal, so that one list
  // shows the bridge's JNI calls and the engine calls in the order made.
  static_cast<FakeJvm*>(ctx)->note(entry);
}

// Engine entries in the merged journal: "qvmediasdk_...", "qvmobile::...",
// "AudioParams::...".
bool isEnginePrefix(const std::string& prefix) {
  return prefix.rfind("qvmediasdk_", 0) == 0 || prefix.rfind("qvmobile::", 0) == 0 ||
         prefix.rfind("AudioParams::", 0) == 0;
}

bool omittedMember(const std::set<std::string>& omitted, const char* cls, const char* member) {
  return omitted.count(std::string(cls) + "." + member) != 0;
}

}  // namespace

std::string formatIntArray(FakeJvm& jvm, jobject array) {
  if (array == nullptr) return "null";
  std::ostringstream out;
  out << '[';
  const std::vector<jint> values = jvm.intArray(array);
  for (size_t i = 0; i < values.size(); ++i) out << (i ? "," : "") << values[i];
  out << ']';
  return out.str();
}

BridgeTest::BridgeTest() {
  qvsub_reset();
  qvsub_log_clear();
  qvsub_log_echo(0);
  qvsub_journal_set_observer(observeEngine, &jvm);
}

BridgeTest::~BridgeTest() {
  // Instances a test leaves behind are released, so the helper it owns does
  // not show up as a leak of the library.
  for (jobject proxy : created_) {
    if (jvm.longField(proxy, "native_mediaSdkHelper") != 0) releaseInstance(proxy);
  }
  // The helpers stay, kept for later instances (the engine may still call
  // them); nothing else may.
  const size_t kept = fakejni::allocationCountingAvailable() ? helpers_.size() : 0;
  EXPECT_EQ(fakejni::bridgeLiveAllocationsSince(allocationsAtStart_), kept)
      << "blocks the library allocated during the test, besides its helpers, are still live";
  // Every string a native made is one that every runtime takes: ART's
  // CheckJNI would abort the app on any other.
  for (const std::string& violation : jvm.violations()) {
    EXPECT_NE(violation.rfind("NewStringUTF: ", 0), 0u) << violation;
  }
  qvsub_journal_set_observer(nullptr, nullptr);
  qvsub_reset();
}

void BridgeTest::recordJava(const std::string& call) {
  std::lock_guard<std::mutex> lock(javaMutex_);
  javaCalls_.push_back(call);
}

std::vector<std::string> BridgeTest::javaCalls() {
  std::lock_guard<std::mutex> lock(javaMutex_);
  return javaCalls_;
}

void BridgeTest::clearJavaCalls() {
  std::lock_guard<std::mutex> lock(javaMutex_);
  javaCalls_.clear();
}

int sourceLineOf(const std::string& file, const std::string& text) {
  std::ifstream in(std::string(REDAVIVU_SOURCE_DIR) + "/jni/redavivu/" + file);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.find(text) != std::string::npos) return number;
  }
  ADD_FAILURE() << '"' << text << "\" not found in " << file;
  return 0;
}

std::vector<std::string> javaThreadCheck(int object) {
  if (!kAttachOnce) return {};
  const std::string thread = "Thread#" + std::to_string(object);
  return {"CallStaticObjectMethod(java/lang/Thread, currentThread)", "ExceptionCheck()",
          "CallLongMethod(" + thread + ", getId)", "ExceptionCheck()",
          "DeleteLocalRef(" + thread + ")"};
}

void BridgeTest::defineSdk(const std::set<std::string>& omitted) {
  defined_ = true;
  auto skip = [&](const char* cls) { return omitted.count(cls) != 0; };
  auto event = [this](const std::string& name) -> Handler {
    return [this, name](JNIEnv*, jobject, const std::vector<jvalue>& args) {
      std::ostringstream call;
      call << name << '(';
      for (size_t i = 0; i < args.size(); ++i) call << (i ? "," : "") << args[i].i;
      call << ')';
      recordJava(call.str());
      return none();
    };
  };
  auto vectors = [this](const std::string& name) -> Handler {
    return [this, name](JNIEnv*, jobject, const std::vector<jvalue>& args) {
      recordJava(name + "(" + formatIntArray(jvm, args[0].l) + "," +
                 formatIntArray(jvm, args[1].l) + ")");
      return none();
    };
  };

  if (!skip(kProxyClass)) {
    fakejni::JavaClass proxy = jvm.defineClass(kProxyClass);
    struct Member {
      const char* name;
      const char* sig;
      Handler handler;
    };
    const Member methods[] = {
        {"onCallConfig", "([I[I)V", vectors("onCallConfig")},
        {"onMediaParams", "([I[I)V", vectors("onMediaParams")},
        {"onMsgCallBack", "(I)V", event("onMsgCallBack")},
        {"onSpeakerChange", "([II)V",
         [this](JNIEnv*, jobject, const std::vector<jvalue>& args) {
           recordJava("onSpeakerChange(" + formatIntArray(jvm, args[0].l) + "," +
                      std::to_string(args[1].i) + ")");
           return none();
         }},
        {"onLocalSpeakChange", "(I)V", event("onLocalSpeakChange")},
        {"onLocalSpeakVol", "(I)V", event("onLocalSpeakVol")},
        {"onCallerFeeUseoutCallBack", "(II)V", event("onCallerFeeUseoutCallBack")},
        {"onRingtoneCompletion", "()V", event("onRingtoneCompletion")},
        {"getMemoryUsage", "()I",
         [this](JNIEnv*, jobject, const std::vector<jvalue>&) {
           recordJava("getMemoryUsage()");
           return intValue(answers.memoryUsage);
         }},
        {"getCPUUsage", "()I",
         [this](JNIEnv*, jobject, const std::vector<jvalue>&) {
           recordJava("getCPUUsage()");
           return intValue(answers.cpuUsage);
         }},
        {"onKaraokePlayerStart", "(I)V", event("onKaraokePlayerStart")},
        {"onKaraokePlayerStop", "(I)V", event("onKaraokePlayerStop")},
        {"onStatEvent", "(IF)V",
         [this](JNIEnv*, jobject, const std::vector<jvalue>& args) {
           std::ostringstream call;
           call << "onStatEvent(" << args[0].i << "," << args[1].f << ")";
           recordJava(call.str());
           return none();
         }},
        {"setThreadPriority", "(I)Z",
         [this](JNIEnv*, jobject, const std::vector<jvalue>& args) {
           recordJava("setThreadPriority(" + std::to_string(args[0].i) + ")");
           return booleanValue(answers.threadPriority);
         }},
    };
    for (const char* field : {"native_mediaHandler", "native_mediaSdkHelper"}) {
      if (!omittedMember(omitted, kProxyClass, field)) proxy.field(field, "J", 0);
    }
    for (const Member& m : methods) {
      if (!omittedMember(omitted, kProxyClass, m.name)) proxy.method(m.name, m.sig, m.handler);
    }
  }

  if (!skip(kSdkEnvironmentClass)) {
    fakejni::JavaClass environment = jvm.defineClass(kSdkEnvironmentClass);
    for (const char* field : {"localNetType", "remoteNetType"}) {
      if (!omittedMember(omitted, kSdkEnvironmentClass, field)) {
        environment.staticField(field, "I", 0);
      }
    }
    if (!omittedMember(omitted, kSdkEnvironmentClass, "debugOutputDir")) {
      environment.staticField("debugOutputDir", "Ljava/lang/String;", nullptr);
    }
  }

  if (!skip(kAudioParamsClass)) {
    fakejni::JavaClass params = jvm.defineClass(kAudioParamsClass);
    auto query = [this](const std::string& name, std::atomic<jint>& answer) -> Handler {
      return [this, name, &answer](JNIEnv*, jobject, const std::vector<jvalue>& args) {
        recordJava(name + "(" + std::to_string(args[0].i) + "," + std::to_string(args[1].i) + ")");
        return intValue(answer);
      };
    };
    if (!omittedMember(omitted, kAudioParamsClass, "getIntParamFromJava")) {
      params.staticMethod("getIntParamFromJava", "(II)I",
                          query("getIntParamFromJava", answers.getIntParam));
    }
    if (!omittedMember(omitted, kAudioParamsClass, "setIntParamToJava")) {
      params.staticMethod("setIntParamToJava", "(II)I",
                          query("setIntParamToJava", answers.setIntParam));
    }
    struct Field {
      const char* name;
      const char* sig;
      bool isStatic;
    };
    const Field fields[] = {{"useOpenslPlay", "Z", false},
                            {"mVolumnInfoArray", "[I", false},
                            {"mBuildModel", "Ljava/lang/String;", true},
                            {"params", "[I", false},
                            {"changedParamIndices", "[I", false},
                            {"changedParamNum", "I", false}};
    for (const Field& f : fields) {
      if (omittedMember(omitted, kAudioParamsClass, f.name)) continue;
      if (f.isStatic) {
        params.staticField(f.name, f.sig, nullptr);
      } else {
        params.field(f.name, f.sig);
      }
    }
  }

  struct ThreadClass {
    const char* cls;
    const char* simpleName;
    const char* initSig;
    const char* stopName;
  };
  const ThreadClass threads[] = {
      {kRecordThreadClass, "AudioRecordThread", "()V", "stopRecord"},
      {kPlayThreadClass, "AudioPlayThread", "(Z)V", "stopPlay"},
  };
  for (const ThreadClass& t : threads) {
    if (skip(t.cls)) continue;
    fakejni::JavaClass thread = jvm.defineClass(t.cls);
    const std::string simple = t.simpleName;
    if (!omittedMember(omitted, t.cls, "<init>")) {
      thread.constructor(
          t.initSig, [this, simple](JNIEnv*, jobject, const std::vector<jvalue>& args) {
            recordJava(simple + ".<init>(" + (args.empty() ? "" : std::to_string(args[0].z)) + ")");
            return none();
          });
    }
    for (const char* method : {"start", t.stopName, "join"}) {
      if (omittedMember(omitted, t.cls, method)) continue;
      const std::string call = simple + "." + method + "()";
      thread.method(method, "()V", [this, call](JNIEnv*, jobject, const std::vector<jvalue>&) {
        recordJava(call);
        return none();
      });
    }
  }

  // Class.getName(), which the library asks for the class of an exception.
  jvm.defineClass("java/lang/Class")
      .method("getName", "()Ljava/lang/String;",
              [this](JNIEnv*, jobject cls, const std::vector<jvalue>&) {
                std::string name = jvm.className(cls);
                std::replace(name.begin(), name.end(), '/', '.');
                jvalue v;
                v.l = jvm.newString(name.c_str());
                return v;
              });

  // Thread.currentThread() and getId(), which the attach-once build asks
  // when it keeps a thread and at the thread's end: one Thread object per
  // attachment of a native thread, so that a re-attach makes another.
  jvm.defineClass("java/lang/Thread")
      .field("tid", "J")
      .staticMethod("currentThread", "()Ljava/lang/Thread;",
                    [this](JNIEnv*, jobject, const std::vector<jvalue>&) {
                      const fakejni::ThreadInfo t = jvm.threadInfo();
                      const std::string attachment = t.label + "#" + std::to_string(t.attaches);
                      std::lock_guard<std::mutex> lock(javaMutex_);
                      jobject& thread = javaThreads_[attachment];
                      if (thread == nullptr) {
                        thread = jvm.newObject("java/lang/Thread");
                        jvm.setField(thread, "tid", static_cast<jlong>(javaThreads_.size()));
                      }
                      jvalue v;
                      v.l = thread;
                      return v;
                    })
      .method("getId", "()J", [this](JNIEnv*, jobject self, const std::vector<jvalue>&) {
        jvalue v;
        v.j = jvm.longField(self, "tid");
        return v;
      });

  for (const char* cls : {kProcessConfigClass, kSilkDecoderClass, kStatusBoardClass}) {
    if (!skip(cls)) jvm.defineClass(cls);
  }
}

jint BridgeTest::load() {
  if (!defined_) defineSdk();
  return JNI_OnLoad(jvm.vm(), nullptr);
}

void BridgeTest::loadBridge() {
  ASSERT_EQ(load(), JNI_VERSION_1_4);
  jvm.clearJournal();
  qvsub_journal_clear();
  qvsub_log_clear();
}

jobject BridgeTest::newProxy() { return jvm.newObject(kProxyClass); }

void BridgeTest::createInstance(jobject proxy) {
  created_.push_back(proxy);
  Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1createSdkIns(env(), proxy);
  const jlong helper = jvm.longField(proxy, "native_mediaSdkHelper");
  if (helper != 0) helpers_.insert(helper);
}

void BridgeTest::releaseInstance(jobject proxy) {
  Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1releaseSdkIns(env(), proxy);
}

void InstanceTest::SetUp() {
  defineSdk();
  ASSERT_EQ(load(), JNI_VERSION_1_4);
  proxy_ = newProxy();
  createInstance(proxy_);
  forget();
}

void InstanceTest::TearDown() {
  if (proxy_ != nullptr) releaseInstance(proxy_);
}

void InstanceTest::forget() {
  jvm.clearJournal();
  clearJavaCalls();
  qvsub_log_clear();
}

void BridgeTest::handOutListeners(JNIEnv* e, jobject proxy) {
  Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1play_1ringtone(
      e, proxy, jvm.newByteArray({1}), JNI_FALSE);
  Java_com_qvsdk_mobile_mediasdk_QVMediaJniProxy_qvmedia_1start_1karaoke(e, proxy,
                                                                         jvm.newString("/k.mp3"));
}

std::vector<std::string> withEngineThreadNames(std::vector<std::string> entries) {
  static const std::regex kThreadId("qvsdk-engine-[0-9]+");
  for (std::string& entry : entries) {
    if (entry.rfind("AttachCurrentThread", 0) == 0) {
      entry = std::regex_replace(entry, kThreadId, "qvsdk-engine-<tid>");
    }
  }
  return entries;
}

std::vector<std::string> BridgeTest::calls(const std::vector<std::string>& prefixes) {
  for (const std::string& p : prefixes) {
    if (isEnginePrefix(p)) reference::checkEnginePrefix(p);
  }
  return withEngineThreadNames(prefixes.empty() ? jvm.journal() : jvm.journalMatching(prefixes));
}

std::vector<std::string> BridgeTest::engineJournal() { return records::engineJournal(); }

}  // namespace sdktest
