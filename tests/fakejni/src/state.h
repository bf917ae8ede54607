// The whole state of one FakeJvm, guarded by one mutex. JNI functions reach it
// through their JNIEnv/JavaVM pointer; the test API through FakeJvm::impl_.
#pragma once

#include <jni.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model.h"

namespace fakejni::detail {

using EnvTable = std::remove_const_t<std::remove_pointer_t<decltype(JNIEnv::functions)>>;
using VmTable = std::remove_const_t<std::remove_pointer_t<decltype(JavaVM::functions)>>;

struct Impl;
struct ThreadRec;

enum class RefKind { kLocal, kGlobal, kTest };

// What a jobject handle points to. Slots live as long as the fake, so a
// deleted handle can still be recognised (and named) when it is misused.
struct RefSlot {
  Entity* entity;
  RefKind kind;
  ThreadRec* owner;   // local references: the thread they belong to
  std::uint64_t seq;  // creation order
  bool live = true;
};

// One JNIEnv per attachment of a thread; JNIEnv* points at `env`.
struct EnvBlock {
  JNIEnv env;
  Impl* impl;
  ThreadRec* thread;
  bool valid;  // false once its thread detached
};

struct VmBlock {
  JavaVM vm;
  Impl* impl;
};

struct ThreadRec {
  std::thread::id id;
  std::string label;
  bool attached = false;
  bool java = false;  // a Java thread: never detached by native code
  EnvBlock* env = nullptr;
  EnvBlock* last_env = nullptr;  // the env of its last attachment, once detached
  std::unordered_set<RefSlot*> locals;
  Entity* pending = nullptr;  // pending exception
  int attaches = 0;
  int detaches = 0;
  bool ended = false;
  bool ended_attached = false;
};

// A buffer handed out by Get<Type>ArrayElements or GetStringUTFChars.
struct Pin {
  Entity* entity;
  char kind;  // array element kind, or 's' for UTF chars
};

struct JournalEntry {
  std::string text;
  const ThreadRec* thread;
};

struct FaultState {
  Fault fault;
  int seen = 0;
};

struct Impl {
  Impl();
  ~Impl();

  std::mutex mu;
  std::uint64_t serial;
  VmBlock vm_block;
  jint version = JNI_VERSION_1_6;
  Model model;

  // References (refs.cpp).
  jobject makeRef(Entity* e, RefKind kind, ThreadRec* owner);
  RefSlot* slotOf(const void* handle);  // null when not a handle of this fake
  void killRef(RefSlot* slot);
  std::size_t dropLocals(ThreadRec& t, bool reportLeaks);
  std::string describe(const void* handle);  // label, "null" or "<invalid>"
  Entity* entityOf(const void* handle);      // for the test API: dead handles too
  std::deque<RefSlot> slots;
  std::unordered_set<const void*> known_slots;
  std::vector<RefSlot*> globals;  // creation order; dead ones skipped on read
  std::vector<std::string> leaked;
  std::vector<std::string> pending_at_detach;

  // Threads (threads.cpp).
  ThreadRec& currentThread();
  EnvBlock* attach(ThreadRec& t);
  void detach(ThreadRec& t);
  void onThreadExit(std::thread::id id);
  ThreadInfo infoOf(const ThreadRec& t) const;
  std::deque<ThreadRec> thread_recs;
  std::deque<EnvBlock> env_blocks;
  std::unordered_map<std::thread::id, ThreadRec*> live_threads;
  int attach_count = 0;
  int detach_count = 0;
  bool reuse_env = false;  // a re-attach gets the thread's previous env block again

  // Pins.
  std::unordered_map<const void*, Pin> pins;

  // Journal and violations (journal.cpp).
  void record(const ThreadRec& t, std::string text);
  void violation(std::string text);
  std::vector<JournalEntry> journal;
  std::vector<std::string> violations;
  // Run after each JNI call's journal entry, before the call acts, without mu.
  std::function<void(const std::string&)> call_hook;
  // Run after each JNI call's journal entry, env and invocation calls alike.
  std::function<void(const std::string&)> step_hook;
  // Records `text` on `t` and runs the hooks (call_hook for an env call)
  // with `lock` released, taking it again afterwards.
  void recordAndRunHooks(std::unique_lock<std::mutex>& lock, const ThreadRec& t, std::string text,
                         bool envCall);

  // Faults (faults.cpp). The returned fault is valid while mu is held.
  const Fault* takeFault(const char* call, const std::string& subject);
  std::vector<FaultState> faults;

  // Exceptions.
  void raise(ThreadRec& t, const std::string& className, const std::string& message);
};

Impl& implOf(JNIEnv* env);
Impl& implOf(JavaVM* vm);
const EnvTable& envTable();
const VmTable& vmTable();
void fillEnvTraps(EnvTable& table);
// True for the name of a JNIEnv function ("FindClass", "CallVoidMethodV").
bool isEnvFunctionName(const std::string& name);

// Thread-exit notification (threads.cpp).
void registerImpl(Impl* impl);
void unregisterImpl(Impl* impl);

}  // namespace fakejni::detail
