// Must not compile: a thread unit's Java thread made with an argument its
// constructor does not take. The row and make() take the signature and the
// parameter type from the ID's one type, void(jboolean), "(Z)V"; NewObject,
// being variadic, would take the engine's bool without a word.
#include "jni_bind.h"

namespace {

constexpr bool same(const char* a, const char* b) {
  return *a == *b && (*a == '\0' || same(a + 1, b + 1));
}

jnisig::Constructor<void(jboolean)> playThreadInit;
constexpr jnibind::Member kRow = jnibind::constructor(&playThreadInit);
static_assert(same(kRow.name, "<init>") && same(kRow.signature, "(Z)V"),
              "the constructor and signature the row looks up");

}  // namespace

// The right type compiles.
jobject makePlayThread(JNIEnv* env, jclass cls, jboolean flag) {
  return playThreadInit.make(env, cls, flag);
}

#if defined(BOOL_FOR_JBOOLEAN)
// The engine's flag passed as it comes.
jobject makePlayThread(JNIEnv* env, jclass cls, bool flag) {
  return playThreadInit.make(env, cls, flag);
}
#endif
