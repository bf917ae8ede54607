// Pending exceptions, CheckJNI-style rules around them, traps, and injected faults.
#include <gtest/gtest.h>

#include <thread>

#include "fakejni/fakejni.h"

namespace {

constexpr char kProxy[] = "com/qvsdk/mobile/mediasdk/QVMediaJniProxy";

class FaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake.defineClass(kProxy)
        .field("native_mediaHandler", "J")
        .staticField("s", "I")
        .method("onMsgCallBack", "(I)V")
        .staticMethod("st", "()V");
  }
  // Takes the pending exception's class name and clears it.
  std::string takeException() {
    std::string name = fake.pendingException().value_or("none");
    fake.clearException();
    return name;
  }
  fakejni::FakeJvm fake;
  JNIEnv* env = fake.env();
};

TEST_F(FaultTest, FailedLookupsReturnNullWithTheVmsException) {
  jclass cls = env->FindClass(kProxy);
  EXPECT_EQ(env->FindClass("com/x/Missing"), nullptr);
  EXPECT_EQ(takeException(), "java/lang/NoClassDefFoundError");
  EXPECT_EQ(env->GetFieldID(cls, "native_mediaHandler", "I"), nullptr) << "signature counts";
  EXPECT_EQ(takeException(), "java/lang/NoSuchFieldError");
  EXPECT_EQ(env->GetStaticFieldID(cls, "native_mediaHandler", "J"), nullptr) << "not static";
  EXPECT_EQ(takeException(), "java/lang/NoSuchFieldError");
  EXPECT_EQ(env->GetMethodID(cls, "onMsgCallBack", "(J)V"), nullptr);
  EXPECT_EQ(takeException(), "java/lang/NoSuchMethodError");
  EXPECT_EQ(env->GetStaticMethodID(cls, "onMsgCallBack", "(I)V"), nullptr);
  EXPECT_EQ(takeException(), "java/lang/NoSuchMethodError");
  EXPECT_EQ(fake.violations(), std::vector<std::string>{});
}

TEST_F(FaultTest, OnlyTheExceptionFunctionsReleasesAndDeletesMayRunWithAPendingException) {
  jclass cls = env->FindClass(kProxy);
  jbyteArray array = fake.newByteArray({1});
  jbyte* elems = env->GetByteArrayElements(array, nullptr);
  jstring str = fake.newString("s");
  const char* chars = env->GetStringUTFChars(str, nullptr);
  fake.throwJava("java/lang/RuntimeException", "boom");

  EXPECT_TRUE(env->ExceptionCheck());
  jthrowable thrown = env->ExceptionOccurred();
  env->ReleaseByteArrayElements(array, elems, 0);
  env->ReleaseStringUTFChars(str, chars);
  env->DeleteLocalRef(thrown);
  env->DeleteGlobalRef(nullptr);
  EXPECT_EQ(fake.violations(), std::vector<std::string>{});

  env->GetFieldID(cls, "native_mediaHandler", "J");
  ASSERT_EQ(fake.violations().size(), 1u);
  EXPECT_EQ(fake.violations()[0], "GetFieldID: called with java/lang/RuntimeException pending");
  env->ExceptionClear();
  EXPECT_FALSE(env->ExceptionCheck());
}

TEST_F(FaultTest, JavaExceptionsReachTheCaller) {
  fake.defineClass(kProxy).method(
      "onMsgCallBack", "(I)V", [](JNIEnv* e, jobject, const std::vector<jvalue>&) {
        e->ThrowNew(e->FindClass("java/lang/IllegalStateException"), "late");
        return jvalue{};
      });
  jmethodID m = env->GetMethodID(env->FindClass(kProxy), "onMsgCallBack", "(I)V");
  env->CallVoidMethod(fake.newObject(kProxy), m, 1);
  EXPECT_EQ(fake.pendingExceptionMessage(), "late");
  jthrowable t = env->ExceptionOccurred();
  EXPECT_EQ(fake.className(t), "java/lang/IllegalStateException");
  env->ExceptionClear();
  env->Throw(t);
  EXPECT_EQ(takeException(), "java/lang/IllegalStateException");
  EXPECT_EQ(fake.violations(), std::vector<std::string>{});
}

TEST_F(FaultTest, InjectedLookupFailuresHitOnlyTheirSubject) {
  fake.failFindClass("com/qvsdk/mobile/util/SdkEnvironment");
  fake.defineClass("com/qvsdk/mobile/util/SdkEnvironment");
  fake.failLookup(kProxy, "onMsgCallBack");
  EXPECT_EQ(env->FindClass("com/qvsdk/mobile/util/SdkEnvironment"), nullptr);
  EXPECT_EQ(takeException(), "java/lang/NoClassDefFoundError");
  jclass cls = env->FindClass(kProxy);
  ASSERT_NE(cls, nullptr);
  EXPECT_EQ(env->GetMethodID(cls, "onMsgCallBack", "(I)V"), nullptr);
  EXPECT_EQ(takeException(), "java/lang/NoSuchMethodError");
  EXPECT_NE(env->GetFieldID(cls, "native_mediaHandler", "J"), nullptr);

  fake.clearFaults();
  fake.failLookup(kProxy, "native_mediaHandler", "J");
  EXPECT_EQ(env->GetFieldID(cls, "native_mediaHandler", "J"), nullptr);
  EXPECT_EQ(takeException(), "java/lang/NoSuchFieldError");
}

TEST_F(FaultTest, TheKthCallFailsAndOthersSucceed) {
  fake.inject(fakejni::Fault("NewIntArray").afterSuccesses(1).times(1));
  EXPECT_NE(env->NewIntArray(1), nullptr);
  EXPECT_EQ(env->NewIntArray(1), nullptr);
  EXPECT_EQ(takeException(), "java/lang/OutOfMemoryError");
  EXPECT_NE(env->NewIntArray(1), nullptr);
}

TEST_F(FaultTest, AllocationFaultsReturnNullWithOrWithoutOutOfMemory) {
  jbyteArray bytes = fake.newByteArray({1});
  jshortArray shorts = fake.newShortArray({1});
  jstring str = fake.newString("x");
  jclass cls = env->FindClass(kProxy);
  fake.inject(fakejni::Fault("GetByteArrayElements", fake.label(bytes)));
  fake.inject(fakejni::Fault("GetShortArrayElements").withoutException());
  fake.inject(fakejni::Fault("GetStringUTFChars").withoutException());
  fake.inject(fakejni::Fault("NewObject", kProxy));
  fake.inject(fakejni::Fault("NewGlobalRef"));
  fake.inject(fakejni::Fault("NewByteArray").withoutException());

  EXPECT_EQ(env->GetByteArrayElements(bytes, nullptr), nullptr);
  EXPECT_EQ(takeException(), "java/lang/OutOfMemoryError");
  EXPECT_EQ(env->GetShortArrayElements(shorts, nullptr), nullptr);
  EXPECT_EQ(env->GetStringUTFChars(str, nullptr), nullptr);
  EXPECT_EQ(env->NewByteArray(3), nullptr);
  EXPECT_EQ(takeException(), "none");
  fake.defineClass(kProxy).constructor("()V");
  EXPECT_EQ(env->NewObject(cls, env->GetMethodID(cls, "<init>", "()V")), nullptr);
  EXPECT_EQ(takeException(), "java/lang/OutOfMemoryError");
  EXPECT_EQ(env->NewGlobalRef(cls), nullptr);
  EXPECT_EQ(takeException(), "none");
  EXPECT_EQ(fake.livePins(), 0u);
  EXPECT_EQ(fake.globalRefCount(), 0u);
}

TEST_F(FaultTest, UnknownCallsCannotBeFailed) {
  EXPECT_THROW(fakejni::Fault("MonitorEnter"), std::invalid_argument);
}

// Attach outcomes a VM can produce: the pointer and the status disagree in two.
TEST_F(FaultTest, AttachFailuresCoverEveryPointerAndStatusCombination) {
  struct Case {
    const char* what;
    fakejni::Fault fault;
    jint status;
    bool env;
  };
  const Case cases[] = {
      {"error, no env", fakejni::Fault("AttachCurrentThread"), JNI_ERR, false},
      {"error, env written",
       fakejni::Fault("AttachCurrentThread").returning(JNI_EDETACHED).writingEnv(), JNI_EDETACHED,
       true},
      {"ok, no env", fakejni::Fault("AttachCurrentThread").returning(JNI_OK), JNI_OK, false},
  };
  JavaVM* vm = fake.vm();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake.clearFaults();
    fake.inject(c.fault);
    std::thread([&] {
      JNIEnv* e = nullptr;
      EXPECT_EQ(vm->AttachCurrentThread(fakejni::envOut(&e), nullptr), c.status);
      EXPECT_EQ(e != nullptr, c.env);
      EXPECT_EQ(fake.isAttached(), c.env);
      vm->DetachCurrentThread();
    }).join();
  }
}

TEST_F(FaultTest, GetEnvFailsWithTheGivenStatus) {
  JavaVM* vm = fake.vm();
  void* e = reinterpret_cast<void*>(1);
  fake.failGetEnv();
  EXPECT_EQ(vm->GetEnv(&e, JNI_VERSION_1_4), JNI_EDETACHED);
  EXPECT_EQ(e, nullptr);
  fake.clearFaults();
  fake.failGetEnv(JNI_EVERSION);
  EXPECT_EQ(vm->GetEnv(&e, JNI_VERSION_1_4), JNI_EVERSION);
  fake.clearFaults();
  EXPECT_EQ(vm->GetEnv(&e, JNI_VERSION_1_4), JNI_OK);
  EXPECT_EQ(e, fake.env());
}

using TrapDeathTest = FaultTest;
TEST_F(TrapDeathTest, UnmodelledFunctionsAbortNamingThemselves) {
  EXPECT_DEATH(env->MonitorEnter(env->FindClass(kProxy)), "JNIEnv->MonitorEnter");
  EXPECT_DEATH(env->CallNonvirtualVoidMethodA(nullptr, nullptr, nullptr, nullptr),
               "JNIEnv->CallNonvirtualVoidMethodA");
  JavaVM* vm = fake.vm();
  EXPECT_DEATH(vm->DestroyJavaVM(), "DestroyJavaVM");
}

}  // namespace
