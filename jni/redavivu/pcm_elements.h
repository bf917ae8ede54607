// The array access of the PCM data natives: the elements of one Java byte
// array, held for one engine call and released with mode 0, and the byte
// count the engine may use. The elements are whatever Get<T>ArrayElements
// gives: HotSpot a copy, which the release copies back; ART the array itself
// when it does not move, a copy otherwise. Nothing is allocated (by the
// bridge) and nothing is locked; the natives run once per audio frame.
#ifndef REDAVIVU_PCM_ELEMENTS_H
#define REDAVIVU_PCM_ELEMENTS_H

#include <jni.h>

#include "jni_scoped.h"
#include "qv_log.h"

namespace pcm {

// Returned by a data native that could not reach the array's bytes.
constexpr jint kNoElements = -1;

// A requested length never reaches past the Java array: larger lengths are
// cut to the array's length, negative ones to 0.
inline jint clampLength(jint requested, jsize arrayLength) {
  if (requested < 0) return 0;
  return requested > arrayLength ? arrayLength : requested;
}

// The bytes a capture write did not hand over. Wide enough for any count the
// engine may return, negative ones included.
inline long long droppedBytes(jint length, jint written) {
  return static_cast<long long>(length) - written;
}

class Elements {
 public:
  Elements(JNIEnv* env, jbyteArray array, jint requested)
      : elements_(env, array),
        length_(elements_.ok() ? clampLength(requested, env->GetArrayLength(array)) : 0) {}

  // The array's own length rather than a requested one.
  Elements(JNIEnv* env, jbyteArray array)
      : elements_(env, array), length_(elements_.ok() ? env->GetArrayLength(array) : 0) {}

  bool ok() const { return elements_.ok(); }
  bool refused() const { return elements_.refused(); }
  jbyte* bytes() const { return elements_.get(); }
  jint length() const { return length_; }

 private:
  jniscoped::ByteArrayElements elements_;
  jint length_;
};

// The failure policy of the data natives, with their one error line: a null
// array or one whose elements the VM cannot provide reaches no engine, and
// Java gets kNoElements rather than the VM's out-of-memory error. True when
// the native returns kNoElements, its error line written.
inline bool logIfNoElements(JNIEnv* env, const Elements& frame, const char* native) {
  return QV_LOGE_IF_EMPTY(env, frame, "%s: no elements of the Java array, nothing done", native);
}

}  // namespace pcm

#endif  // REDAVIVU_PCM_ELEMENTS_H
