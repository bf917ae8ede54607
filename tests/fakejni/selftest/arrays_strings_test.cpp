// Primitive and object arrays, pinned elements and modified UTF-8 strings.
#include <gtest/gtest.h>

#include <cstring>

#include "fakejni/fakejni.h"

namespace {

class ArrayTest : public ::testing::Test {
 protected:
  fakejni::FakeJvm fake;
  JNIEnv* env = fake.env();
};

struct ReleaseCase {
  jint mode;
  bool copiedBack;
  bool stillPinned;
};

TEST_F(ArrayTest, ElementsAreAFreshCopyAndReleaseModesDecideCopyBack) {
  const ReleaseCase cases[] = {
      {0, true, false}, {JNI_COMMIT, true, true}, {JNI_ABORT, false, false}};
  for (const ReleaseCase& c : cases) {
    SCOPED_TRACE(c.mode);
    jbyteArray array = fake.newByteArray({1, 2, 3});
    jboolean isCopy = JNI_FALSE;
    jbyte* elems = env->GetByteArrayElements(array, &isCopy);
    ASSERT_NE(elems, nullptr);
    EXPECT_EQ(isCopy, JNI_TRUE);
    elems[0] = 9;
    EXPECT_EQ(fake.byteArray(array)[0], 1) << "a copy: the array is untouched until release";

    env->ReleaseByteArrayElements(array, elems, c.mode);
    EXPECT_EQ(fake.byteArray(array)[0], c.copiedBack ? 9 : 1);
    EXPECT_EQ(fake.livePins(), c.stillPinned ? 1u : 0u);
    if (c.stillPinned) env->ReleaseByteArrayElements(array, elems, JNI_ABORT);
  }
  EXPECT_EQ(fake.violations(), std::vector<std::string>{});
}

TEST_F(ArrayTest, EveryGetPinsItsOwnBuffer) {
  jshortArray shorts = fake.newShortArray({1, 2});
  jintArray ints = fake.newIntArray({});
  jshort* a = env->GetShortArrayElements(shorts, nullptr);
  jshort* b = env->GetShortArrayElements(shorts, nullptr);
  jint* empty = env->GetIntArrayElements(ints, nullptr);
  EXPECT_NE(a, b);
  EXPECT_NE(empty, nullptr) << "an empty array still yields a pointer";
  EXPECT_EQ(fake.livePins(), 3u);
  env->ReleaseShortArrayElements(shorts, b, 0);
  env->ReleaseShortArrayElements(shorts, a, 0);
  env->ReleaseIntArrayElements(ints, empty, 0);
  EXPECT_EQ(fake.livePins(), 0u);
  EXPECT_EQ(fake.violations(), std::vector<std::string>{});
}

TEST_F(ArrayTest, ReleasingWhatWasNotHandedOutIsAViolation) {
  jbyteArray array = fake.newByteArray({1});
  jbyteArray other = fake.newByteArray({2});
  jbyte local[1] = {0};
  env->ReleaseByteArrayElements(array, local, 0);  // never pinned
  jbyte* elems = env->GetByteArrayElements(array, nullptr);
  env->ReleaseByteArrayElements(other, elems, 0);  // wrong array
  env->ReleaseByteArrayElements(array, elems, 0);  // already released above
  EXPECT_EQ(fake.violations().size(), 3u);
  EXPECT_EQ(fake.livePins(), 0u);
}

TEST_F(ArrayTest, RegionsCopyInRangeAndThrowOutOfRange) {
  jintArray array = env->NewIntArray(4);
  const jint in[] = {10, 20};
  env->SetIntArrayRegion(array, 1, 2, in);
  EXPECT_EQ(fake.intArray(array), (std::vector<jint>{0, 10, 20, 0}));
  jint out[4] = {-1, -1, -1, -1};
  env->GetIntArrayRegion(array, 0, 4, out);
  EXPECT_EQ(out[2], 20);

  struct Range {
    jsize start, len;
  };
  for (const Range r : {Range{-1, 1}, Range{0, 5}, Range{3, 2}, Range{4, -1}}) {
    SCOPED_TRACE(testing::Message() << r.start << "+" << r.len);
    jint untouched[8] = {7, 7, 7, 7, 7, 7, 7, 7};
    env->GetIntArrayRegion(array, r.start, r.len, untouched);
    EXPECT_EQ(fake.pendingException(), "java/lang/ArrayIndexOutOfBoundsException");
    fake.clearException();
    env->SetIntArrayRegion(array, r.start, r.len, untouched);
    EXPECT_EQ(fake.pendingException(), "java/lang/ArrayIndexOutOfBoundsException");
    fake.clearException();
    EXPECT_EQ(untouched[0], 7);
    EXPECT_EQ(fake.intArray(array), (std::vector<jint>{0, 10, 20, 0}));
  }
  EXPECT_EQ(fake.violations(), std::vector<std::string>{});
}

TEST_F(ArrayTest, ObjectArraysHoldArrays) {
  jobjectArray rows = fake.newObjectArray("[S", {fake.newShortArray({1, 2}), nullptr});
  EXPECT_EQ(fake.label(rows), "short[][]#1");
  EXPECT_EQ(env->GetArrayLength(rows), 2);
  jobject row = env->GetObjectArrayElement(rows, 0);
  EXPECT_EQ(fake.shortArray(row), (std::vector<jshort>{1, 2}));
  EXPECT_EQ(env->GetObjectArrayElement(rows, 1), nullptr);

  jobjectArray made = env->NewObjectArray(1, env->FindClass("[S"), nullptr);
  env->SetObjectArrayElement(made, 0, row);
  EXPECT_TRUE(fake.sameObject(fake.objectArray(made)[0], row));
  env->GetObjectArrayElement(made, 1);
  EXPECT_EQ(fake.pendingException(), "java/lang/ArrayIndexOutOfBoundsException");
  fake.clearException();
  EXPECT_EQ(fake.violations(), std::vector<std::string>{});
}

TEST_F(ArrayTest, WrongElementTypeIsAViolation) {
  jintArray ints = fake.newIntArray({1});
  EXPECT_EQ(env->GetByteArrayElements(reinterpret_cast<jbyteArray>(ints), nullptr), nullptr);
  EXPECT_EQ(fake.violations().size(), 1u);
}

TEST(Strings, LengthsCountModifiedUtf8) {
  fakejni::FakeJvm fake;
  JNIEnv* env = fake.env();
  struct Case {
    const char* bytes;
    jsize utf16;
  };
  const Case cases[] = {
      {"", 0},
      {"abc", 3},
      {"\xC3\xA9", 1},                  // e-acute, two bytes
      {"\xC0\x80", 1},                  // NUL as modified UTF-8 writes it
      {"\xE2\x82\xAC", 1},              // euro sign, three bytes
      {"\xED\xA0\xBD\xED\xB8\x80", 2},  // a supplementary character: two surrogates
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    jstring s = env->NewStringUTF(c.bytes);
    EXPECT_EQ(env->GetStringLength(s), c.utf16);
    EXPECT_EQ(env->GetStringUTFLength(s), static_cast<jsize>(std::strlen(c.bytes)));
    EXPECT_EQ(fake.string(s), c.bytes);
  }
  EXPECT_EQ(env->NewStringUTF(nullptr), nullptr);
  EXPECT_EQ(fake.violations(), std::vector<std::string>{});
}

// NewStringUTF flags the bytes ART's CheckJNI aborts on, and every 4-byte
// start byte, which older ART refuses; overlong forms and surrogates pass.
TEST(Strings, NewStringUtfFlagsWhatArtRefuses) {
  struct Case {
    const char* bytes;
    const char* violation;  // null: none
  };
  const Case cases[] = {
      {"a\xC0\x80\xED\xA0\xBD\xED\xB8\x80\xE0\x80\x80", nullptr},
      {"a\x80", "NewStringUTF: illegal start byte 0x80 at offset 1"},
      {"\xBF", "NewStringUTF: illegal start byte 0xBF at offset 0"},
      {"\xF8\x80\x80\x80\x80", "NewStringUTF: illegal start byte 0xF8 at offset 0"},
      {"\xFF", "NewStringUTF: illegal start byte 0xFF at offset 0"},
      {"x\xC3\x41", "NewStringUTF: illegal continuation byte 0x41 at offset 2"},
      {"\xE2\x82", "NewStringUTF: illegal continuation byte 0x00 at offset 2"},
      {"\xF0\x9F\x98\x80", "NewStringUTF: 4-byte sequence, start byte 0xF0 at offset 0"},
      {"ab\xF7\xBF\xBF\xBF", "NewStringUTF: 4-byte sequence, start byte 0xF7 at offset 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    fakejni::FakeJvm fake;
    jstring s = fake.env()->NewStringUTF(c.bytes);
    EXPECT_EQ(fake.string(s), c.bytes);
    EXPECT_EQ(fake.violations(),
              c.violation ? std::vector<std::string>{c.violation} : std::vector<std::string>{});
  }
}

TEST(Strings, UtfCharsArePinnedCopies) {
  fakejni::FakeJvm fake;
  JNIEnv* env = fake.env();
  jstring s = fake.newString("dir");
  jboolean isCopy = JNI_FALSE;
  const char* a = env->GetStringUTFChars(s, &isCopy);
  const char* b = env->GetStringUTFChars(s, nullptr);
  EXPECT_STREQ(a, "dir");
  EXPECT_NE(a, b);
  EXPECT_EQ(isCopy, JNI_TRUE);
  EXPECT_EQ(fake.livePins(), 2u);
  env->ReleaseStringUTFChars(s, b);
  env->ReleaseStringUTFChars(s, a);
  EXPECT_EQ(fake.livePins(), 0u);
  EXPECT_EQ(fake.violations(), std::vector<std::string>{});

  env->ReleaseStringUTFChars(s, "dir");
  EXPECT_EQ(fake.violations().size(), 1u);
}

}  // namespace
