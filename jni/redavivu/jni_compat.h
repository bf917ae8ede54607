// The one place where the JDK's and Android's jni.h differ for this library:
// AttachCurrentThread takes a void** in one and a JNIEnv** in the other.
#ifndef REDAVIVU_JNI_COMPAT_H
#define REDAVIVU_JNI_COMPAT_H

#include <jni.h>

namespace jnicompat {

template <typename Fn>
struct SecondParameter;
template <typename R, typename A, typename B, typename C>
struct SecondParameter<R (*)(A, B, C)> {
  using type = B;
};

// AttachCurrentThread; null attach arguments give no name and no thread group.
inline jint attachCurrentThread(JavaVM* vm, JNIEnv** env, JavaVMAttachArgs* args = nullptr) {
  using EnvOut = typename SecondParameter<decltype(vm->functions->AttachCurrentThread)>::type;
  return vm->functions->AttachCurrentThread(vm, reinterpret_cast<EnvOut>(env), args);
}

inline jint getEnv(JavaVM* vm, JNIEnv** env) {
  return vm->GetEnv(reinterpret_cast<void**>(env), JNI_VERSION_1_4);
}

}  // namespace jnicompat

#endif  // REDAVIVU_JNI_COMPAT_H
