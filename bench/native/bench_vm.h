// The Java VM of the benchmark library, for floors that run native threads.
#ifndef REDAVIVU_BENCH_VM_H
#define REDAVIVU_BENCH_VM_H

#include <jni.h>

namespace benchvm {

// The VM that loaded the library.
JavaVM* vm();

// Attaches the calling thread (no name, no group) and returns its env.
jint attach(JNIEnv** env);

}  // namespace benchvm

#endif  // REDAVIVU_BENCH_VM_H
