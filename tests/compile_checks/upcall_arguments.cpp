// Must not compile: an upcall whose arguments differ from its Java method's
// type. The row and the call take the signature and the parameter types from
// the ID's one type, void(jint, jfloat), "(IF)V"; the variadic JNI call would
// take either mistake below without a word.
#include "jni_bind.h"

namespace {

constexpr bool same(const char* a, const char* b) {
  return *a == *b && (*a == '\0' || same(a + 1, b + 1));
}

jnisig::Method<void(jint, jfloat)> onStatEvent;
constexpr jnibind::Member kRow = jnibind::method(&onStatEvent, "onStatEvent");
static_assert(same(kRow.signature, "(IF)V"), "the signature the row looks up");

}  // namespace

// The right types compile, and the float is passed as a double.
void sendStatEvent(JNIEnv* env, jobject proxy, jint type, jfloat value) {
  onStatEvent.call(env, proxy, type, value);
}

#if defined(DOUBLE_FOR_FLOAT)
// The value kept as the double the varargs would have made of it.
void sendStatEvent(JNIEnv* env, jobject proxy, jint type, double value) {
  onStatEvent.call(env, proxy, type, value);
}
#elif defined(FLOAT_FOR_INT)
// The two arguments swapped: a jfloat where the method takes its jint.
void sendStatEvent(JNIEnv* env, jobject proxy, jfloat value, jint type) {
  onStatEvent.call(env, proxy, value, type);
}
#endif
