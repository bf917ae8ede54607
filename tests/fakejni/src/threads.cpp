// Per-thread attach state, and the notice a thread leaves when it exits.
#include <pthread.h>

#include <map>

#include "state.h"

namespace fakejni::detail {
namespace {

// Live fakes by serial. A thread that exits looks its fakes up here, so a fake
// destroyed before the thread ends is simply not found.
struct Registry {
  std::mutex mu;
  std::map<std::uint64_t, Impl*> live;
};

Registry& registry() {
  static Registry* r = new Registry;  // never destroyed: threads may exit late
  return *r;
}

// Per thread: the fakes this thread has touched, told when it exits. A
// thread-specific value rather than a thread_local: C++ thread_local objects
// die before any pthread key destructor runs, and a VM's exit check comes
// after those destructors (a library's thread-exit detach runs in them). So
// the watcher passes once more, as ART's exit check does: it sees the thread
// only after every destructor of the first pass.
struct ExitWatcher {
  std::vector<std::uint64_t> fakes;
  bool second_pass = false;
};

pthread_key_t watcherKey();

void onThreadExit(void* value) {
  auto* watcher = static_cast<ExitWatcher*>(value);
  if (!watcher->second_pass) {
    watcher->second_pass = true;
    pthread_setspecific(watcherKey(), watcher);
    return;
  }
  {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mu);
    for (std::uint64_t serial : watcher->fakes) {
      auto it = r.live.find(serial);
      if (it != r.live.end()) it->second->onThreadExit(std::this_thread::get_id());
    }
  }
  delete watcher;
}

pthread_key_t watcherKey() {
  static const pthread_key_t key = [] {
    pthread_key_t made;
    pthread_key_create(&made, onThreadExit);
    return made;
  }();
  return key;
}

void watchCurrentThread(std::uint64_t serial) {
  auto* watcher = static_cast<ExitWatcher*>(pthread_getspecific(watcherKey()));
  if (watcher == nullptr) {
    watcher = new ExitWatcher;
    pthread_setspecific(watcherKey(), watcher);
  }
  watcher->fakes.push_back(serial);
}

}  // namespace

void registerImpl(Impl* impl) {
  static std::uint64_t next = 0;
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mu);
  impl->serial = ++next;
  r.live[impl->serial] = impl;
}

void unregisterImpl(Impl* impl) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mu);
  r.live.erase(impl->serial);
}

ThreadRec& Impl::currentThread() {
  const std::thread::id id = std::this_thread::get_id();
  auto it = live_threads.find(id);
  if (it != live_threads.end()) return *it->second;
  ThreadRec& t = thread_recs.emplace_back();
  t.id = id;
  t.label = thread_recs.size() == 1 ? "main" : "T" + std::to_string(thread_recs.size() - 1);
  live_threads[id] = &t;
  watchCurrentThread(serial);
  return t;
}

EnvBlock* Impl::attach(ThreadRec& t) {
  EnvBlock& block = reuse_env && t.last_env != nullptr ? *t.last_env : env_blocks.emplace_back();
  block.env.functions = &envTable();
  block.impl = this;
  block.thread = &t;
  block.valid = true;
  t.env = &block;
  t.attached = true;
  return &block;
}

void Impl::detach(ThreadRec& t) {
  // A native thread's references die with its attachment; left over, they leaked.
  // A Java thread's are those of the native frames it returned from.
  dropLocals(t, !t.java);
  if (t.pending != nullptr && !t.java) {
    pending_at_detach.push_back(t.pending->cls->name + " (thread " + t.label + ")");
  }
  if (t.env) t.env->valid = false;
  if (t.env) t.last_env = t.env;
  t.env = nullptr;
  t.attached = false;
  t.pending = nullptr;
}

void Impl::onThreadExit(std::thread::id id) {
  std::lock_guard<std::mutex> lock(mu);
  auto it = live_threads.find(id);
  if (it == live_threads.end()) return;
  ThreadRec& t = *it->second;
  t.ended = true;
  t.ended_attached = t.attached;
  if (t.env) t.env->valid = false;
  live_threads.erase(it);
}

ThreadInfo Impl::infoOf(const ThreadRec& t) const {
  ThreadInfo info;
  info.label = t.label;
  info.attached = t.attached && !t.ended;
  info.java_thread = t.java;
  info.attaches = t.attaches;
  info.detaches = t.detaches;
  info.live_local_refs = t.locals.size();
  info.ended = t.ended;
  info.ended_attached = t.ended_attached;
  return info;
}

}  // namespace fakejni::detail
