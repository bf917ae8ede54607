// Fields, method calls and constructors of the modelled Java classes.
#include <gtest/gtest.h>

#include "fakejni/fakejni.h"

namespace {

constexpr char kProxy[] = "com/qvsdk/mobile/mediasdk/QVMediaJniProxy";

class ModelTest : public ::testing::Test {
 protected:
  fakejni::FakeJvm fake;
  JNIEnv* env = fake.env();

  void TearDown() override { EXPECT_EQ(fake.violations(), std::vector<std::string>{}); }
};

TEST_F(ModelTest, InstanceFieldsReadAndWriteThroughJni) {
  fake.defineClass(kProxy)
      .field("native_mediaHandler", "J", 0x1234567890LL)
      .field("count", "I", 7)
      .field("enabled", "Z", true)
      .field("name", "Ljava/lang/String;", fake.newString("n"));
  jobject proxy = fake.newObject(kProxy);
  jclass cls = env->FindClass(kProxy);

  jfieldID handle = env->GetFieldID(cls, "native_mediaHandler", "J");
  jfieldID count = env->GetFieldID(cls, "count", "I");
  EXPECT_EQ(env->GetLongField(proxy, handle), 0x1234567890LL);
  EXPECT_EQ(env->GetIntField(proxy, count), 7);
  EXPECT_EQ(env->GetBooleanField(proxy, env->GetFieldID(cls, "enabled", "Z")), JNI_TRUE);

  env->SetLongField(proxy, handle, -5);
  env->SetIntField(proxy, count, 9);
  EXPECT_EQ(fake.longField(proxy, "native_mediaHandler"), -5);
  EXPECT_EQ(fake.intField(proxy, "count"), 9);

  jfieldID name = env->GetFieldID(cls, "name", "Ljava/lang/String;");
  jobject str = env->GetObjectField(proxy, name);
  EXPECT_EQ(fake.string(str), "n");
  env->SetObjectField(proxy, name, nullptr);
  EXPECT_EQ(fake.objectField(proxy, "name"), nullptr);

  // A second object starts from the declared initial values.
  EXPECT_EQ(fake.longField(fake.newObject(kProxy), "native_mediaHandler"), 0x1234567890LL);
}

TEST_F(ModelTest, StaticFieldsReadAndWriteThroughJni) {
  constexpr char kEnv[] = "com/qvsdk/mobile/util/SdkEnvironment";
  fake.defineClass(kEnv)
      .staticField("localNetType", "I", 3)
      .staticField("debugOutputDir", "Ljava/lang/String;", fake.newString("/sdcard/x"));
  jclass cls = env->FindClass(kEnv);
  jfieldID net = env->GetStaticFieldID(cls, "localNetType", "I");
  EXPECT_EQ(env->GetStaticIntField(cls, net), 3);
  env->SetStaticIntField(cls, net, 4);
  EXPECT_EQ(fake.staticIntField(kEnv, "localNetType"), 4);
  jobject dir = env->GetStaticObjectField(
      cls, env->GetStaticFieldID(cls, "debugOutputDir", "Ljava/lang/String;"));
  EXPECT_EQ(fake.string(dir), "/sdcard/x");
}

// Every kind of argument travels through C varargs with its own promotion.
TEST_F(ModelTest, VariadicArgumentsAreDecodedBySignature) {
  std::vector<jvalue> got;
  jobject self = nullptr;
  fake.defineClass(kProxy).method("all", "(ZBCSIJFDLjava/lang/String;[I)V",
                                  [&](JNIEnv*, jobject s, const std::vector<jvalue>& a) {
                                    self = s;
                                    got = a;
                                    return jvalue{};
                                  });
  jobject proxy = fake.newObject(kProxy);
  jstring str = fake.newString("s");
  jintArray ints = fake.newIntArray({1});
  jmethodID all =
      env->GetMethodID(env->FindClass(kProxy), "all", "(ZBCSIJFDLjava/lang/String;[I)V");
  fake.clearJournal();

  env->CallVoidMethod(proxy, all, JNI_TRUE, jbyte{-2}, jchar{0xFFFF}, jshort{-3}, jint{-4},
                      jlong{1} << 40, jfloat{0.5f}, jdouble{-0.25}, str, ints);

  ASSERT_EQ(got.size(), 10u);
  EXPECT_TRUE(fake.sameObject(self, proxy));
  EXPECT_EQ(got[0].z, JNI_TRUE);
  EXPECT_EQ(got[1].b, -2);
  EXPECT_EQ(got[2].c, 0xFFFF);
  EXPECT_EQ(got[3].s, -3);
  EXPECT_EQ(got[4].i, -4);
  EXPECT_EQ(got[5].j, jlong{1} << 40);
  EXPECT_EQ(got[6].f, 0.5f);
  EXPECT_EQ(got[7].d, -0.25);
  EXPECT_TRUE(fake.sameObject(got[8].l, str));
  EXPECT_TRUE(fake.sameObject(got[9].l, ints));
  EXPECT_EQ(fake.journal(),
            std::vector<std::string>{"CallVoidMethod(QVMediaJniProxy#1, all, true, -2, 65535, -3, "
                                     "-4, 1099511627776, 0.5, -0.25, String#1, int[]#1)"});
}

TEST_F(ModelTest, CallResultsComeFromTheHandler) {
  constexpr char kParams[] = "com/qvsdk/mobile/audio/cap/AudioParams";
  auto sum = [](JNIEnv*, jobject, const std::vector<jvalue>& a) {
    jvalue r{};
    r.i = a[0].i + a[1].i;
    return r;
  };
  auto yes = [](JNIEnv*, jobject, const std::vector<jvalue>&) {
    jvalue r{};
    r.z = 2;  // any non-zero jboolean
    return r;
  };
  fake.defineClass(kParams).staticMethod("getIntParamFromJava", "(II)I", sum);
  fake.defineClass(kProxy)
      .method("getCPUUsage", "()I",
              [](JNIEnv*, jobject, const std::vector<jvalue>&) {
                jvalue r{};
                r.i = -1;
                return r;
              })
      .method("setThreadPriority", "(I)Z", yes)
      .method("onRingtoneCompletion", "()V");
  jobject proxy = fake.newObject(kProxy);
  jclass proxyClass = env->FindClass(kProxy);
  jclass paramsClass = env->FindClass(kParams);

  EXPECT_EQ(env->CallIntMethod(proxy, env->GetMethodID(proxyClass, "getCPUUsage", "()I")), -1);
  EXPECT_EQ(
      env->CallBooleanMethod(proxy, env->GetMethodID(proxyClass, "setThreadPriority", "(I)Z"), 5),
      2);
  env->CallVoidMethod(proxy, env->GetMethodID(proxyClass, "onRingtoneCompletion", "()V"));
  jmethodID get = env->GetStaticMethodID(paramsClass, "getIntParamFromJava", "(II)I");
  EXPECT_EQ(env->CallStaticIntMethod(paramsClass, get, 40, -42), -2);
}

TEST_F(ModelTest, ObjectResultBecomesALocalReferenceOfTheCaller) {
  fake.defineClass(kProxy).method("name", "()Ljava/lang/String;",
                                  [this](JNIEnv*, jobject, const std::vector<jvalue>&) {
                                    jvalue r{};
                                    r.l = fake.newString("abc");
                                    return r;
                                  });
  jobject proxy = fake.newObject(kProxy);
  jmethodID name = env->GetMethodID(env->FindClass(kProxy), "name", "()Ljava/lang/String;");
  const std::size_t before = fake.liveLocalRefs();
  jobject str = env->CallObjectMethod(proxy, name);
  EXPECT_EQ(fake.liveLocalRefs(), before + 1);
  EXPECT_EQ(fake.string(str), "abc");
}

TEST_F(ModelTest, NewObjectRunsTheConstructorOnTheNewObject) {
  constexpr char kPlay[] = "com/qvsdk/mobile/audio/render/AudioPlayThread";
  std::vector<jvalue> args;
  jobject constructed = nullptr;
  fake.defineClass(kPlay)
      .field("flag", "Z")
      .constructor("(Z)V", [&](JNIEnv* e, jobject self, const std::vector<jvalue>& a) {
        args = a;
        constructed = e->NewGlobalRef(self);  // handlers may re-enter JNI
        return jvalue{};
      });
  jclass cls = env->FindClass(kPlay);
  jobject obj = env->NewObject(cls, env->GetMethodID(cls, "<init>", "(Z)V"), JNI_TRUE);
  ASSERT_NE(obj, nullptr);
  ASSERT_EQ(args.size(), 1u);
  EXPECT_EQ(args[0].z, JNI_TRUE);
  EXPECT_TRUE(env->IsSameObject(obj, constructed));
  EXPECT_EQ(fake.label(obj), "AudioPlayThread#1");
  EXPECT_EQ(fake.className(obj), kPlay);
}

TEST_F(ModelTest, ConstructorThatThrowsYieldsNull) {
  fake.defineClass(kProxy).constructor("()V", [this](JNIEnv*, jobject, const std::vector<jvalue>&) {
    fake.throwJava("java/lang/IllegalStateException", "no");
    return jvalue{};
  });
  jclass cls = env->FindClass(kProxy);
  const std::size_t before = fake.liveLocalRefs();
  EXPECT_EQ(env->NewObject(cls, env->GetMethodID(cls, "<init>", "()V")), nullptr);
  EXPECT_EQ(fake.liveLocalRefs(), before);
  EXPECT_EQ(fake.pendingException(), "java/lang/IllegalStateException");
  fake.clearException();
}

// Calls that do not fit the method are recorded, and the handler does not run.
TEST(ModelMisuse, MismatchedCallsAreViolations) {
  fakejni::FakeJvm fake;
  JNIEnv* env = fake.env();
  int runs = 0;
  auto count = [&runs](JNIEnv*, jobject, const std::vector<jvalue>&) {
    ++runs;
    return jvalue{};
  };
  fake.defineClass(kProxy).method("onMsgCallBack", "(I)V", count).staticMethod("s", "()I", count);
  fake.defineClass("com/x/Other");
  jclass cls = env->FindClass(kProxy);
  jmethodID msg = env->GetMethodID(cls, "onMsgCallBack", "(I)V");
  jmethodID stat = env->GetStaticMethodID(cls, "s", "()I");

  env->CallIntMethod(fake.newObject(kProxy), msg, 1);          // wrong return type
  env->CallVoidMethod(fake.newObject("com/x/Other"), msg, 1);  // wrong class
  env->CallIntMethod(fake.newObject(kProxy), stat);            // static ID, instance call
  env->CallVoidMethod(nullptr, msg, 1);                        // null receiver
  env->CallVoidMethod(fake.newObject(kProxy), nullptr, 1);     // null method ID
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(fake.violations().size(), 5u);
}

}  // namespace
