// Load hook of the benchmark library: keeps the VM for the floors.
#include "bench_vm.h"

namespace benchvm {
namespace {

JavaVM* gVm = nullptr;

// AttachCurrentThread takes a void** in the JDK's jni.h and a JNIEnv** in
// Android's; the parameter type is taken from the function table.
template <typename Fn>
struct EnvOut;
template <typename R, typename V, typename E, typename A>
struct EnvOut<R (*)(V, E, A)> {
  using type = E;
};

}  // namespace

JavaVM* vm() { return gVm; }

jint attach(JNIEnv** env) {
  using Out = EnvOut<decltype(gVm->functions->AttachCurrentThread)>::type;
  return gVm->functions->AttachCurrentThread(gVm, reinterpret_cast<Out>(env), nullptr);
}

}  // namespace benchvm

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*) {
  benchvm::gVm = vm;
  return JNI_VERSION_1_6;
}
