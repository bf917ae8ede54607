// Java values as the engines take them.
#ifndef REDAVIVU_JNI_VALUES_H
#define REDAVIVU_JNI_VALUES_H

#include <jni.h>

namespace jnivalues {

// Any non-zero jboolean is true, as the VM itself reads one; an engine's
// int switch gets 1 or 0.
inline bool isTrue(jboolean value) { return value != JNI_FALSE; }

}  // namespace jnivalues

#endif  // REDAVIVU_JNI_VALUES_H
