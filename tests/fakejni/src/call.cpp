/*
 * Opens and checks a single JNI call against the fake's state. Constructing a Call takes the lock,
 * finds the current thread and checks the env and the pending exception; the lookups then turn
 * handles and IDs into entities and member records. Misuse is recorded as a violation and the call
 * goes on, with null standing for whatever could not be resolved. The lock is held for the life of
 * the Call, except while a Java handler runs. Arguments of variadic calls are decoded from the
 * method's parameter descriptors.
 */
#include "call.h"

#include <cstdio>
#include <cstdlib>

#include "format.h"
#include "signature.h"

namespace fakejni::detail {

// The JNIEnv pointer is the address of an EnvBlock, which leads back to the fake that owns it. A
// null env leads to no fake, so there is nowhere to record a violation and the process stops.
Impl& implOf(JNIEnv* env) {
  if (env == nullptr) {
    std::fprintf(stderr, "fakejni: JNI function called through a null JNIEnv*\n");
    std::abort();
  }
  return *reinterpret_cast<EnvBlock*>(env)->impl;
}

Call::Call(JNIEnv* e, const char* n, WithPending pending)
    : env(e), impl(implOf(e)), lock(impl.mu), thread(impl.currentThread()), name(n) {
  // The three env checks exclude each other, so a call reports at most one of them, the most
  // specific first. The pending check is separate and can add a second violation. None of them
  // stops the call.
  const EnvBlock* block = reinterpret_cast<EnvBlock*>(e);
  if (!block->valid) {
    violation("JNIEnv of thread " + block->thread->label + " used after it detached");
  } else if (block->thread != &thread) {
    violation("JNIEnv of thread " + block->thread->label + " used on thread " + thread.label);
  } else if (!thread.attached) {
    violation("called on thread " + thread.label + ", which is not attached");
  }
  if (pending == WithPending::kForbidden && thread.pending != nullptr) {
    violation("called with " + thread.pending->cls->name + " pending");
  }
}

void Call::log(const std::vector<std::string>& args) {
  // The lock is handed over because step hooks run without it. State read before this line may
  // have changed afterwards, so handles are best resolved after logging.
  impl.recordAndRunHooks(lock, thread, callText(name, args), true);
}

void Call::violation(const std::string& what) { impl.violation(std::string(name) + ": " + what); }

std::string Call::describe(jfieldID id) {
  if (id == nullptr) return "null";
  // Checked before the cast, so a stray pointer is never read as a FieldInfo. Only the journal
  // text is made here; reporting the bad ID is left to field().
  if (!impl.model.isFieldId(id)) return "<invalid>";
  return reinterpret_cast<const FieldInfo*>(id)->name;
}

std::string Call::describe(jmethodID id) {
  if (id == nullptr) return "null";
  if (!impl.model.isMethodId(id)) return "<invalid>";
  return reinterpret_cast<const MethodInfo*>(id)->name;
}

Entity* Call::resolve(const void* handle) {
  if (handle == nullptr) return nullptr;
  RefSlot* slot = impl.slotOf(handle);
  if (slot == nullptr) {
    violation("not a reference");
    return nullptr;
  }
  // A deleted slot still knows its entity, so the violation can name it and the caller can carry
  // on. The owner check applies to live local references only; global and test handles may be used
  // on any thread.
  if (!slot->live) {
    violation("use of deleted reference to " + slot->entity->label);
  } else if (slot->kind == RefKind::kLocal && slot->owner != &thread) {
    violation("local reference to " + slot->entity->label + " of thread " + slot->owner->label +
              " used on thread " + thread.label);
  }
  return slot->entity;
}

Entity* Call::resolveNonNull(const void* handle, const char* role) {
  if (handle == nullptr) {
    violation(std::string("null ") + role);
    return nullptr;
  }
  return resolve(handle);
}

Entity* Call::resolveClass(jclass cls) {
  Entity* e = resolveNonNull(cls, "class");
  if (e && e->kind != EntityKind::kClass) {
    violation(e->label + " is not a class");
    return nullptr;
  }
  return e;
}

Entity* Call::resolveArray(jarray array, char elementKind) {
  Entity* e = resolveNonNull(array, "array");
  if (e == nullptr) return nullptr;
  // Object arrays are matched by entity kind alone, primitive arrays also by element letter, so an
  // int array passed where 'B' is expected is refused.
  const bool ok = elementKind == 'L'
                      ? e->kind == EntityKind::kObjectArray
                      : e->kind == EntityKind::kPrimitiveArray && e->element_kind == elementKind;
  if (!ok) {
    violation(e->label + " is not a " +
              (elementKind == 'L' ? "object" : primitiveName(elementKind)) + " array");
    return nullptr;
  }
  return e;
}

Entity* Call::resolveString(jstring str) {
  Entity* e = resolveNonNull(str, "string");
  if (e && e->kind != EntityKind::kString) {
    violation(e->label + " is not a string");
    return nullptr;
  }
  return e;
}

FieldInfo* Call::field(jfieldID id, bool isStatic) {
  if (id == nullptr || !impl.model.isFieldId(id)) {
    violation(id == nullptr ? "null field ID" : "not a field ID");
    return nullptr;
  }
  FieldInfo* f = reinterpret_cast<FieldInfo*>(id);
  if (f->is_static != isStatic) {
    // The message names what the ID is, not what was asked for: an instance field used through a
    // static function is reported as "instance field".
    violation(std::string(isStatic ? "instance" : "static") + " field " + f->name);
    return nullptr;
  }
  return f;
}

MethodInfo* Call::method(jmethodID id, bool isStatic) {
  if (id == nullptr || !impl.model.isMethodId(id)) {
    violation(id == nullptr ? "null method ID" : "not a method ID");
    return nullptr;
  }
  MethodInfo* m = reinterpret_cast<MethodInfo*>(id);
  if (m->is_static != isStatic) {
    violation(std::string(isStatic ? "instance" : "static") + " method " + m->name);
    return nullptr;
  }
  return m;
}

void Call::failAllocation(const Fault& f) {
  // The caller returns null in either case. Without raise, native code sees a null result with no
  // exception pending.
  if (f.raise) raise("java/lang/OutOfMemoryError", std::string(name) + " failed");
}

jvalue Call::runJava(const MethodInfo& m, jobject self, const std::vector<jvalue>& args) {
  const Handler handler = m.handler;  // copied: the class may be redefined meanwhile
  const char result = kindOf(m.result);
  if (!handler) return jvalue{};
  // The handler may call JNI functions or wait for another thread that does. Each of those takes
  // this same non-recursive mutex, so holding it here would deadlock.
  lock.unlock();
  jvalue r = handler(env, self, args);
  lock.lock();
  // With an exception pending the handler's result is dropped and the caller gets a zero value.
  if (thread.pending != nullptr) return jvalue{};
  // The handler's handle is resolved, with the usual checks, and the caller gets a new local
  // reference to the same entity. A null result stays null.
  if (result == 'L') r.l = local(resolve(r.l));
  return r;
}

std::vector<jvalue> decodeArgs(const std::vector<std::string>& params, va_list ap) {
  std::vector<jvalue> args;
  // Arguments must be read in declaration order and with their promoted types, since a va_arg of
  // the wrong type is undefined behaviour. For the parameters I, F and L the reads are jint,
  // double and jobject.
  for (const std::string& p : params) {
    jvalue v{};
    switch (kindOf(p)) {
      case 'Z':
        v.z = static_cast<jboolean>(va_arg(ap, int));
        break;
      case 'B':
        v.b = static_cast<jbyte>(va_arg(ap, int));
        break;
      case 'C':
        v.c = static_cast<jchar>(va_arg(ap, int));
        break;
      case 'S':
        v.s = static_cast<jshort>(va_arg(ap, int));
        break;
      case 'I':
        v.i = va_arg(ap, jint);
        break;
      case 'J':
        v.j = va_arg(ap, jlong);
        break;
      case 'F':
        v.f = static_cast<jfloat>(va_arg(ap, double));
        break;
      case 'D':
        v.d = va_arg(ap, double);
        break;
      default:
        v.l = va_arg(ap, jobject);
        break;
    }
    args.push_back(v);
  }
  return args;
}

}  // namespace fakejni::detail
