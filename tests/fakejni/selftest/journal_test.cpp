// The journal: one deterministic entry per call, notes, and the helpers.
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "fakejni/fakejni.h"

namespace {

constexpr char kProxy[] = "com/qvsdk/mobile/mediasdk/QVMediaJniProxy";

TEST(Journal, EntriesNameEveryArgumentWithoutPointers) {
  fakejni::FakeJvm fake;
  fake.defineClass(kProxy)
      .field("native_mediaHandler", "J", 42)
      .method("onStatEvent", "(IF)V")
      .method("onSpeakerChange", "([II)V");
  jobject proxy = fake.newObject(kProxy);
  jbyteArray pcm = fake.newByteArray({0, 0});
  JNIEnv* env = fake.env();
  JavaVM* vm = fake.vm();

  void* e = nullptr;
  vm->GetEnv(&e, JNI_VERSION_1_4);
  jclass cls = env->FindClass(kProxy);
  jfieldID handle = env->GetFieldID(cls, "native_mediaHandler", "J");
  env->GetLongField(proxy, handle);
  env->SetLongField(proxy, handle, 0);
  fake.note("qvmediasdk_start(H1)");
  env->CallVoidMethod(proxy, env->GetMethodID(cls, "onStatEvent", "(IF)V"), 3, 0.5);
  jintArray speakers = env->NewIntArray(0);
  env->CallVoidMethod(proxy, env->GetMethodID(cls, "onSpeakerChange", "([II)V"), speakers, 0);
  jobject global = env->NewGlobalRef(proxy);
  env->DeleteGlobalRef(global);
  env->DeleteLocalRef(cls);
  jbyte* bytes = env->GetByteArrayElements(pcm, nullptr);
  env->ReleaseByteArrayElements(pcm, bytes, 0);
  jstring s = env->NewStringUTF("a\"b");
  env->ReleaseStringUTFChars(s, env->GetStringUTFChars(s, nullptr));
  env->ExceptionCheck();
  std::thread([&] {
    JNIEnv* t = nullptr;
    vm->AttachCurrentThread(fakejni::envOut(&t), nullptr);
    vm->DetachCurrentThread();
  }).join();

  const std::vector<std::string> expected = {
      "GetEnv(JNI_VERSION_1_4)",
      "FindClass(com/qvsdk/mobile/mediasdk/QVMediaJniProxy)",
      "GetFieldID(com/qvsdk/mobile/mediasdk/QVMediaJniProxy, native_mediaHandler, J)",
      "GetLongField(QVMediaJniProxy#1, native_mediaHandler)",
      "SetLongField(QVMediaJniProxy#1, native_mediaHandler, 0)",
      "qvmediasdk_start(H1)",
      "GetMethodID(com/qvsdk/mobile/mediasdk/QVMediaJniProxy, onStatEvent, (IF)V)",
      "CallVoidMethod(QVMediaJniProxy#1, onStatEvent, 3, 0.5)",
      "NewIntArray(0)",
      "GetMethodID(com/qvsdk/mobile/mediasdk/QVMediaJniProxy, onSpeakerChange, ([II)V)",
      "CallVoidMethod(QVMediaJniProxy#1, onSpeakerChange, int[]#1, 0)",
      "NewGlobalRef(QVMediaJniProxy#1)",
      "DeleteGlobalRef(QVMediaJniProxy#1)",
      "DeleteLocalRef(com/qvsdk/mobile/mediasdk/QVMediaJniProxy)",
      "GetByteArrayElements(byte[]#1)",
      "ReleaseByteArrayElements(byte[]#1, 0)",
      "NewStringUTF(\"a\\\"b\")",
      "GetStringUTFChars(String#1)",
      "ReleaseStringUTFChars(String#1)",
      "ExceptionCheck()",
      "AttachCurrentThread(null)",
      "DetachCurrentThread()",
  };
  EXPECT_EQ(fake.journal(), expected);
  EXPECT_EQ(fake.threadJournal().size(), expected.size() - 2) << "the other thread's two";
}

TEST(Journal, FilterAndOrderHelpers) {
  const std::vector<std::string> j = {"GetEnv(JNI_VERSION_1_4)", "qvmediasdk_stop(H1)",
                                      "CallVoidMethod(A#1, onMsgCallBack, 7)",
                                      "DetachCurrentThread()"};
  EXPECT_EQ(
      fakejni::filterByPrefix(j, {"Call", "qvmediasdk_"}),
      (std::vector<std::string>{"qvmediasdk_stop(H1)", "CallVoidMethod(A#1, onMsgCallBack, 7)"}));
  EXPECT_TRUE(fakejni::appearsInOrder(j, {"GetEnv(JNI_VERSION_1_4)", "DetachCurrentThread()"}));
  EXPECT_TRUE(fakejni::appearsInOrder(j, {}));
  std::string why;
  EXPECT_FALSE(fakejni::appearsInOrder(j, {"DetachCurrentThread()", "qvmediasdk_stop(H1)"}, &why));
  EXPECT_EQ(why,
            "missing \"qvmediasdk_stop(H1)\" (expected entry 2, after \"DetachCurrentThread()\")");
  EXPECT_FALSE(fakejni::appearsInOrder(j, {"GetEnv(JNI_VERSION_1_4)", "GetEnv(JNI_VERSION_1_4)"}))
      << "each expected entry consumes one journal entry";
}

TEST(Journal, ClearAndMatching) {
  fakejni::FakeJvm fake;
  fake.note("x");
  fake.env()->GetVersion();
  EXPECT_EQ(fake.journalMatching({"Get"}), std::vector<std::string>{"GetVersion()"});
  fake.clearJournal();
  EXPECT_TRUE(fake.journal().empty());
}

// A filter in a form the journal never writes would make every "nothing
// matched" assertion pass; such filters are refused.
TEST(Journal, FiltersInFormsNeverWrittenAreRefused) {
  fakejni::FakeJvm fake;
  for (const char* never :
       {"FindClass(\"com/qvsdk", "FindClass(com.qvsdk.mobile", "GetMethodID(com/x/Y,start",
        "CallVoidMethod( A#1", "CallVoidMethodV(A#1", "NewObjectV(com/x/Y",
        "GetEnv(JNI_VERSION_1_4 )"}) {
    SCOPED_TRACE(never);
    EXPECT_THROW(fake.journalMatching({never}), std::invalid_argument);
  }
  for (const char* written :
       {"FindClass(com/qvsdk/mobile/audio", "GetMethodID(com/x/Y, start, ()V)",
        "NewStringUTF(\"a, b\"", "ThrowNew(java/lang/IllegalStateException, \"msg",
        "AttachCurrentThread({JNI_VERSION_1_6, \"name\", null})", "CallStatic", "Get",
        "CallVoidMethod(A#1, onStatEvent, 3, 0.5)", "qvmediasdk_mute_me(H1,1)", "(after start)"}) {
    SCOPED_TRACE(written);
    EXPECT_NO_THROW(fake.journalMatching({written}));
  }
}

}  // namespace
