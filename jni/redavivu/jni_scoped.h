// Scoped JNI resources. Each guard makes exactly one Get call in its
// constructor and the matching Release in its destructor (or in reset(),
// where the order of releases matters); nothing else. Array elements are
// always released with mode 0: copied back and freed.
#ifndef REDAVIVU_JNI_SCOPED_H
#define REDAVIVU_JNI_SCOPED_H

#include <jni.h>

namespace jniscoped {

template <typename JArray, typename Element, Element* (JNIEnv::*Get)(JArray, jboolean*),
          void (JNIEnv::*Release)(JArray, Element*, jint)>
class ArrayElements {
 public:
  // A null array is not handed to the VM: the guard then holds no elements.
  ArrayElements(JNIEnv* env, JArray array)
      : env_(env), array_(array), elements_(array ? (env->*Get)(array, nullptr) : nullptr) {}
  ~ArrayElements() { reset(); }
  ArrayElements(const ArrayElements&) = delete;
  ArrayElements& operator=(const ArrayElements&) = delete;

  Element* get() const { return elements_; }
  bool ok() const { return elements_ != nullptr; }

  void reset() {
    if (elements_ != nullptr) {
      (env_->*Release)(array_, elements_, 0);
      elements_ = nullptr;
    }
  }

 private:
  JNIEnv* env_;
  JArray array_;
  Element* elements_;
};

using ByteArrayElements = ArrayElements<jbyteArray, jbyte, &JNIEnv::GetByteArrayElements,
                                        &JNIEnv::ReleaseByteArrayElements>;
using ShortArrayElements = ArrayElements<jshortArray, jshort, &JNIEnv::GetShortArrayElements,
                                         &JNIEnv::ReleaseShortArrayElements>;
using IntArrayElements =
    ArrayElements<jintArray, jint, &JNIEnv::GetIntArrayElements, &JNIEnv::ReleaseIntArrayElements>;

// Modified UTF-8 characters of a String; a null String yields no characters
// and is never handed to the VM.
class UtfChars {
 public:
  UtfChars(JNIEnv* env, jstring string)
      : env_(env),
        string_(string),
        chars_(string ? env->GetStringUTFChars(string, nullptr) : nullptr) {}
  ~UtfChars() { reset(); }
  UtfChars(const UtfChars&) = delete;
  UtfChars& operator=(const UtfChars&) = delete;

  const char* get() const { return chars_; }

  void reset() {
    if (chars_ != nullptr) {
      env_->ReleaseStringUTFChars(string_, chars_);
      chars_ = nullptr;
    }
  }

 private:
  JNIEnv* env_;
  jstring string_;
  const char* chars_;
};

// A local reference deleted when the scope ends.
template <typename T>
class LocalRef {
 public:
  LocalRef(JNIEnv* env, T ref) : env_(env), ref_(ref) {}
  ~LocalRef() {
    if (ref_ != nullptr) env_->DeleteLocalRef(ref_);
  }
  LocalRef(const LocalRef&) = delete;
  LocalRef& operator=(const LocalRef&) = delete;

  T get() const { return ref_; }

 private:
  JNIEnv* env_;
  T ref_;
};

}  // namespace jniscoped

#endif  // REDAVIVU_JNI_SCOPED_H
