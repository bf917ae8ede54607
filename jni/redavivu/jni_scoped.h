// Scoped JNI resources. Each guard makes exactly one Get call in its
// constructor and the matching Release in its destructor (or in reset(),
// where the order of releases matters); nothing else. Array elements are
// always released with mode 0: copied back and freed.
//
// The failure policy, the same for every guard. A guard whose Java value is
// null makes no Get and holds nothing. A guard whose Get the VM refused holds
// nothing either, and the VM has raised OutOfMemoryError. The native does not
// let that error travel on: clearRefusal() clears it at once, because no
// further JNI call may run with it pending and Java learns of the failure
// from the native's result; the native then writes its one error line, if it
// has one, and returns its default (or goes on without the value).
// QV_LOGE_IF_EMPTY clears, and writes the error line. The few natives
// whose refused Get is their last JNI call, and which return nothing, leave
// the error pending for their Java caller instead; they say so where they do.
#ifndef REDAVIVU_JNI_SCOPED_H
#define REDAVIVU_JNI_SCOPED_H

#include <jni.h>

#include "qv_log.h"

namespace jniscoped {

template <typename JArray, typename Element, Element* (JNIEnv::*Get)(JArray, jboolean*),
          void (JNIEnv::*Release)(JArray, Element*, jint)>
class ArrayElements {
 public:
  // A null array is not handed to the VM: the guard then holds no elements.
  ArrayElements(JNIEnv* env, JArray array)
      : env_(env),
        array_(array),
        elements_(array ? (env->*Get)(array, nullptr) : nullptr),
        refused_(array != nullptr && elements_ == nullptr) {}
  ~ArrayElements() { reset(); }
  ArrayElements(const ArrayElements&) = delete;
  ArrayElements& operator=(const ArrayElements&) = delete;

  Element* get() const { return elements_; }
  bool ok() const { return elements_ != nullptr; }
  // The VM refused the Get: OutOfMemoryError is pending.
  bool refused() const { return refused_; }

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
  bool refused_;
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
        chars_(string ? env->GetStringUTFChars(string, nullptr) : nullptr),
        refused_(string != nullptr && chars_ == nullptr) {}
  ~UtfChars() { reset(); }
  UtfChars(const UtfChars&) = delete;
  UtfChars& operator=(const UtfChars&) = delete;

  const char* get() const { return chars_; }
  bool ok() const { return chars_ != nullptr; }
  // The VM refused the Get: OutOfMemoryError is pending.
  bool refused() const { return refused_; }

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
  bool refused_;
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
  bool ok() const { return ref_ != nullptr; }

 private:
  JNIEnv* env_;
  T ref_;
};

// The failure policy's first step: clears the error of a refused Get; a
// guard that holds nothing stays empty.
template <typename Guard>
void clearRefusal(JNIEnv* env, const Guard& guard) {
  if (guard.refused()) env->ExceptionClear();
}

// clearRefusal(), then true when the guard holds nothing.
template <typename Guard>
bool emptyAfterClearing(JNIEnv* env, const Guard& guard) {
  clearRefusal(env, guard);
  return !guard.ok();
}

}  // namespace jniscoped

// Both steps of the failure policy: clears the error of a refused Get
// (emptyAfterClearing()), then, when the guard holds nothing, writes the
// native's one error line from the calling line and is true. Use:
// if (QV_LOGE_IF_EMPTY(...)) return default;
#define QV_LOGE_IF_EMPTY(env, guard, fmt, ...) \
  (jniscoped::emptyAfterClearing(env, guard) && (QV_LOGE(fmt, ##__VA_ARGS__), true))

#endif  // REDAVIVU_JNI_SCOPED_H
