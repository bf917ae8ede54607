// JNI natives of com.qvsdk.test.EngineProbe: the substitute engine's and
// log's control interfaces, made callable from Java tests.
//
// The library is loaded before the bridge, so it also keeps the substitute
// libraries resident when the bridge refuses to load and is unloaded again.
// Strings cross as byte arrays (decoded in Java) because journal and log
// text need not be modified UTF-8.
#include <jni.h>

#include <dlfcn.h>
#include <pthread.h>

#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "qvsub/engine_control.h"
#include "qvsub/log_control.h"

namespace {

JavaVM* gVm = nullptr;

// ---------------------------------------------------------------------------
// Conversions.

class Utf {
 public:
  Utf(JNIEnv* env, jstring s)
      : env_(env), s_(s), chars_(s ? env->GetStringUTFChars(s, nullptr) : nullptr) {}
  ~Utf() {
    if (chars_) env_->ReleaseStringUTFChars(s_, chars_);
  }
  Utf(const Utf&) = delete;
  Utf& operator=(const Utf&) = delete;
  const char* get() const { return chars_; }

 private:
  JNIEnv* env_;
  jstring s_;
  const char* chars_;
};

std::vector<int> Ints(JNIEnv* env, jintArray array) {
  std::vector<int> values;
  if (array) {
    values.resize(env->GetArrayLength(array));
    env->GetIntArrayRegion(array, 0, static_cast<jsize>(values.size()), values.data());
  }
  return values;
}

jbyteArray Bytes(JNIEnv* env, const std::string& s) {
  jbyteArray array = env->NewByteArray(static_cast<jsize>(s.size()));
  env->SetByteArrayRegion(array, 0, static_cast<jsize>(s.size()),
                          reinterpret_cast<const jbyte*>(s.data()));
  return array;
}

jintArray NewInts(JNIEnv* env, const std::vector<int>& values) {
  jintArray array = env->NewIntArray(static_cast<jsize>(values.size()));
  env->SetIntArrayRegion(array, 0, static_cast<jsize>(values.size()), values.data());
  return array;
}

// Stores `value` into element 0 of `out`, when there is one. A fire on the
// caller's thread ran Java code through the bridge, which checks no
// exception: check here before the next JNI call, and leave one pending for
// the Java caller to see.
void Put(JNIEnv* env, jintArray out, int value) {
  if (env->ExceptionCheck()) return;
  if (out && env->GetArrayLength(out) > 0) env->SetIntArrayRegion(out, 0, 1, &value);
}

std::string JournalEntry(int index) {
  int length = qvsub_journal_entry(index, nullptr, 0);
  if (length < 0) return std::string();
  std::string entry(static_cast<size_t>(length) + 1, '\0');
  qvsub_journal_entry(index, &entry[0], length + 1);
  entry.resize(static_cast<size_t>(length));
  return entry;
}

// ---------------------------------------------------------------------------
// Waiting for journal entries made on other threads.

std::mutex gJournalMutex;
std::condition_variable gJournalChanged;
uint64_t gJournalSerial = 0;

void OnJournalEntry(const char* /*entry*/, void* /*ctx*/) {
  {
    std::lock_guard<std::mutex> lock(gJournalMutex);
    ++gJournalSerial;
  }
  gJournalChanged.notify_all();
}

int CountJournalPrefix(const std::string& prefix) {
  int found = 0;
  int count = qvsub_journal_count();
  for (int i = 0; i < count; ++i) {
    if (JournalEntry(i).compare(0, prefix.size(), prefix) == 0) ++found;
  }
  return found;
}

// Blocks until `at_least` entries begin with `prefix`, or the deadline; returns the count seen.
int AwaitJournalPrefix(const std::string& prefix, int at_least, int64_t timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  std::unique_lock<std::mutex> lock(gJournalMutex);
  for (;;) {
    uint64_t seen = gJournalSerial;
    lock.unlock();
    int found = CountJournalPrefix(prefix);
    lock.lock();
    if (found >= at_least) return found;
    if (!gJournalChanged.wait_until(lock, deadline, [&] { return gJournalSerial != seen; })) {
      return found;
    }
  }
}

void ResetAll() {
  qvsub_reset();
  qvsub_set_java_vm(gVm);
  qvsub_journal_set_observer(OnJournalEntry, nullptr);
  qvsub_log_clear();
}

// ---------------------------------------------------------------------------
// Engine threads that a test keeps: each a native thread that runs the steps
// it is handed and waits for more, until a step tells it to return, so that
// a test orders what several engine threads do and lets one end between two
// steps of the others. Its thread-specific destructors (the bridge's among
// them) run as it returns.
//
// Steps: the letters of qvsub_fire_thread_sequence (C c j P Q p k), and
//   m  the message upcall, g  the getIntParamFromJava upcall,
//   o  the speaker-change upcall with a count no Java array can hold,
//   D  the engine detaches its own thread, A  the engine attaches it (named
//      engine-own-<thread>), both through the bridge's exported gJavaVM,
//   E  the thread function returns (last only).
// No step clears a Java exception: the engine knows nothing of Java.
//
// One run hands steps to one or more threads, which begin them together (a
// gate they all wait at), and waits until every one is done.

constexpr char kThreadSteps[] = "CcjPQpk";
constexpr char kSteps[] = "CcjPQpkmgoDAE";

// The VM as the bridge exports it to the engine; null when the bridge is not
// loaded.
JavaVM* BridgeExportedVm() {
  void* bridge = dlopen("libvlix_redavivu.so", RTLD_NOW | RTLD_NOLOAD);
  if (bridge == nullptr) return nullptr;
  auto* exported = static_cast<JavaVM**>(dlsym(bridge, "gJavaVM"));
  JavaVM* vm = exported ? *exported : nullptr;
  dlclose(bridge);
  return vm;
}

// Where the threads of one run wait until all of them are there.
class Gate {
 public:
  explicit Gate(size_t parties) : parties_(parties) {}

  void pass() {
    std::unique_lock<std::mutex> lock(mu_);
    ++arrived_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
  }

  // False when not every party came by the deadline; the gate opens anyway.
  bool openOnceAllArrived(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(mu_);
    bool all = changed_.wait_until(lock, deadline, [this] { return arrived_ == parties_; });
    open_ = true;
    changed_.notify_all();
    return all;
  }

 private:
  const size_t parties_;
  std::mutex mu_;
  std::condition_variable changed_;
  size_t arrived_ = 0;
  bool open_ = false;
};

struct EngineThread {
  explicit EngineThread(int thread_id) : id(thread_id) {}

  const int id;
  std::mutex mu;
  std::condition_variable changed;
  std::string steps;  // handed over, not yet taken
  std::shared_ptr<Gate> gate;
  bool busy = false;      // steps handed over and not yet done
  bool returned = false;  // its function returned: it is to be joined
  int start_status = 0;   // of the last capture start
  std::string failure;    // of the last steps; empty when they all ran
  // Written by the thread's last destructor, read after the join.
  int destructor_rounds = 0;
  int attached_at_end = -1;
  std::thread thread;
};

std::mutex gEngineThreadsMutex;
std::map<int, std::shared_ptr<EngineThread>> gEngineThreads;
int gLastEngineThread = 0;
pthread_key_t gEndKey;

std::shared_ptr<EngineThread> FindEngineThread(int id) {
  std::lock_guard<std::mutex> lock(gEngineThreadsMutex);
  auto found = gEngineThreads.find(id);
  return found == gEngineThreads.end() ? nullptr : found->second;
}

bool IsThreadStep(char op) { return std::string(kThreadSteps).find(op) != std::string::npos; }

// Where AttachCurrentThread writes the env: a void** in OpenJDK's jni.h, a
// JNIEnv** in Android's.
struct EnvOut {
  JNIEnv** env;
  operator JNIEnv**() const { return env; }
  operator void**() const { return reinterpret_cast<void**>(env); }
};

// The engine attaches or detaches its own thread; JNI's status.
int EngineOwnAttach(EngineThread& self, JavaVM* vm, char op) {
  if (op == 'D') return vm->DetachCurrentThread();
  std::string name = "engine-own-" + std::to_string(self.id);
  JavaVMAttachArgs args = {JNI_VERSION_1_6, const_cast<char*>(name.c_str()), nullptr};
  JNIEnv* env = nullptr;
  return vm->AttachCurrentThread(EnvOut{&env}, &args);
}

// One step on the calling engine thread; an empty string when it ran.
std::string RunStep(EngineThread& self, char op) {
  int status = QVSUB_OK;
  int ignored = 0;
  if (IsThreadStep(op)) {
    const char letter[] = {op, '\0'};
    int result = 0;
    status = qvsub_fire_thread_sequence(letter, QVSUB_CALLER_THREAD, &result);
    if (op == 'C') self.start_status = result;
  } else if (op == 'm') {
    status = qvsub_fire_msg(self.id, QVSUB_CALLER_THREAD);
  } else if (op == 'g') {
    status = qvsub_fire_get_int_param(self.id, 0, QVSUB_CALLER_THREAD, &ignored);
  } else if (op == 'o') {
    status = qvsub_fire_speaker_change_count(INT_MAX, QVSUB_CALLER_THREAD);
  } else {
    JavaVM* vm = BridgeExportedVm();
    if (vm == nullptr) return std::string(1, op) + ": no gJavaVM exported";
    status = EngineOwnAttach(self, vm, op);
  }
  if (status == QVSUB_OK) return std::string();
  return std::string(1, op) + ": status " + std::to_string(status);
}

// The key's destructor. Its first round may come before the bridge's, so it
// asks for a second one, by when every destructor that had a value has run:
// whether the thread is still attached then is what the thread's end left.
// An engine that attached its own thread detaches it at its end: so does
// this one, whoever left the thread attached.
void ObserveThreadEnd(void* value) {
  auto* self = static_cast<EngineThread*>(value);
  if (++self->destructor_rounds == 1) {
    pthread_setspecific(gEndKey, self);
    return;
  }
  JNIEnv* env = nullptr;
  self->attached_at_end =
      gVm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) == JNI_OK ? 1 : 0;
  if (self->attached_at_end) gVm->DetachCurrentThread();
}

void EngineThreadMain(EngineThread* self) {
  pthread_setspecific(gEndKey, self);
  std::unique_lock<std::mutex> lock(self->mu);
  while (!self->returned) {
    self->changed.wait(lock, [self] { return !self->steps.empty(); });
    std::string steps;
    steps.swap(self->steps);
    std::shared_ptr<Gate> gate = std::move(self->gate);
    // The steps call into Java: no lock is held across them.
    lock.unlock();
    gate->pass();
    std::string failure;
    for (char op : steps) {
      if (op == 'E' || !(failure = RunStep(*self, op)).empty()) break;
    }
    lock.lock();
    self->failure = failure;
    self->returned = failure.empty() && steps.back() == 'E';
    self->busy = false;
    self->changed.notify_all();
  }
}

int NewEngineThread() {
  std::lock_guard<std::mutex> lock(gEngineThreadsMutex);
  auto thread = std::make_shared<EngineThread>(++gLastEngineThread);
  thread->thread = std::thread(EngineThreadMain, thread.get());
  gEngineThreads[thread->id] = thread;
  return thread->id;
}

std::string CheckedSteps(const std::string& steps) {
  if (steps.empty()) return "no steps";
  for (size_t i = 0; i < steps.size(); ++i) {
    if (std::string(kSteps).find(steps[i]) == std::string::npos) {
      return std::string("not a step: ") + steps[i];
    }
    if (steps[i] == 'E' && i + 1 != steps.size()) return "E comes last: " + steps;
  }
  return std::string();
}

// Hands steps to one thread; false when it is busy.
bool HandOver(EngineThread& thread, const std::string& steps, std::shared_ptr<Gate> gate) {
  std::lock_guard<std::mutex> lock(thread.mu);
  if (thread.busy || thread.returned) return false;
  thread.steps = steps;
  thread.gate = std::move(gate);
  thread.busy = true;
  thread.changed.notify_all();
  return true;
}

// Waits until the thread did its steps, and joins it when they ended it.
// `result` gets its last capture start's status, or for a thread that
// ended, 1 when it was still attached once its destructors had run, else 0.
std::string AwaitSteps(const std::shared_ptr<EngineThread>& thread,
                       std::chrono::steady_clock::time_point deadline, int* result) {
  std::unique_lock<std::mutex> lock(thread->mu);
  if (!thread->changed.wait_until(lock, deadline, [&] { return !thread->busy; })) {
    return "engine thread " + std::to_string(thread->id) + " still busy";
  }
  *result = thread->start_status;
  if (!thread->failure.empty())
    return "engine thread " + std::to_string(thread->id) + ": " + thread->failure;
  if (!thread->returned) return std::string();
  lock.unlock();
  thread->thread.join();
  *result = thread->attached_at_end;
  std::lock_guard<std::mutex> table(gEngineThreadsMutex);
  gEngineThreads.erase(thread->id);
  return std::string();
}

// One run: steps[i] on threads[i], begun together; the first failure, or an
// empty string.
std::string RunTogether(const std::vector<int>& ids, const std::vector<std::string>& steps,
                        int64_t timeout_ms, std::vector<int>* results) {
  std::vector<std::shared_ptr<EngineThread>> threads;
  for (size_t i = 0; i < ids.size(); ++i) {
    std::string refused = CheckedSteps(steps[i]);
    if (!refused.empty()) return refused;
    threads.push_back(FindEngineThread(ids[i]));
    if (!threads.back()) return "no engine thread " + std::to_string(ids[i]);
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  auto gate = std::make_shared<Gate>(threads.size());
  size_t handed = 0;
  std::string failure;
  for (; handed < threads.size(); ++handed) {
    if (!HandOver(*threads[handed], steps[handed], gate)) {
      failure = "engine thread " + std::to_string(ids[handed]) + " busy or ended";
      break;
    }
  }
  // With a thread refused, those handed their steps are let through at once.
  auto open_by = failure.empty() ? deadline : std::chrono::steady_clock::now();
  if (!gate->openOnceAllArrived(open_by) && failure.empty()) {
    failure = "the threads did not all reach the gate";
  }
  results->assign(threads.size(), 0);
  for (size_t i = 0; i < handed; ++i) {
    std::string late = AwaitSteps(threads[i], deadline, &(*results)[i]);
    if (failure.empty()) failure = late;
  }
  return failure;
}

// ---------------------------------------------------------------------------
// Natives. Each name is the Java method's.

void reset(JNIEnv*, jclass) { ResetAll(); }
void setJavaVm(JNIEnv*, jclass, jboolean set) { qvsub_set_java_vm(set ? gVm : nullptr); }
jint lastThreadWasAttachedAfter(JNIEnv*, jclass) { return qvsub_last_thread_was_attached_after(); }
jint pendingExceptionsFound(JNIEnv*, jclass) { return qvsub_pending_exceptions_found(); }

jobjectArray journalBytes(JNIEnv* env, jclass) {
  int count = qvsub_journal_count();
  std::vector<std::string> entries;
  for (int i = 0; i < count; ++i) entries.push_back(JournalEntry(i));
  jclass bytes_class = env->FindClass("[B");
  jobjectArray result =
      env->NewObjectArray(static_cast<jsize>(entries.size()), bytes_class, nullptr);
  for (size_t i = 0; i < entries.size(); ++i) {
    jbyteArray entry = Bytes(env, entries[i]);
    env->SetObjectArrayElement(result, static_cast<jsize>(i), entry);
    env->DeleteLocalRef(entry);
  }
  env->DeleteLocalRef(bytes_class);
  return result;
}
void clearJournal(JNIEnv*, jclass) { qvsub_journal_clear(); }
void journalEnable(JNIEnv*, jclass, jboolean on) { qvsub_journal_enable(on ? 1 : 0); }
void journalBuffers(JNIEnv*, jclass, jboolean on) { qvsub_journal_buffers(on ? 1 : 0); }
jint awaitJournal(JNIEnv* env, jclass, jstring prefix, jint at_least, jlong timeout_ms) {
  Utf p(env, prefix);
  return AwaitJournalPrefix(p.get() ? p.get() : "", at_least, timeout_ms);
}

void scriptCreateNull(JNIEnv*, jclass, jboolean on) { qvsub_script_create_null(on ? 1 : 0); }
jint liveInstances(JNIEnv*, jclass) { return qvsub_live_instances(); }
jlong instanceHandle(JNIEnv*, jclass, jint serial) {
  return static_cast<jlong>(reinterpret_cast<intptr_t>(qvsub_instance_handle(serial)));
}
jint instanceSerial(JNIEnv*, jclass, jlong handle) {
  return qvsub_instance_serial(reinterpret_cast<const void*>(static_cast<intptr_t>(handle)));
}

jint scriptResult(JNIEnv* env, jclass, jstring function, jint value) {
  Utf f(env, function);
  return qvsub_script_result(f.get(), value);
}
jint unscriptResult(JNIEnv* env, jclass, jstring function) {
  Utf f(env, function);
  return qvsub_unscript_result(f.get());
}
jint scriptOutputs(JNIEnv* env, jclass, jstring function, jint first, jint second) {
  Utf f(env, function);
  return qvsub_script_outputs(f.get(), first, second);
}
jint scriptString(JNIEnv* env, jclass, jstring function, jbyteArray value) {
  Utf f(env, function);
  if (!value) return qvsub_script_string(f.get(), nullptr);
  std::string s(static_cast<size_t>(env->GetArrayLength(value)), '\0');
  env->GetByteArrayRegion(value, 0, static_cast<jsize>(s.size()), reinterpret_cast<jbyte*>(&s[0]));
  return qvsub_script_string(f.get(), s.c_str());
}
jint scriptWriteBack(JNIEnv* env, jclass, jstring function, jint arg, jbyteArray bytes) {
  Utf f(env, function);
  std::vector<jbyte> copy;
  if (bytes) {
    copy.resize(static_cast<size_t>(env->GetArrayLength(bytes)));
    env->GetByteArrayRegion(bytes, 0, static_cast<jsize>(copy.size()), copy.data());
  }
  return qvsub_script_write_back(f.get(), arg, bytes ? copy.data() : nullptr,
                                 static_cast<int>(copy.size()));
}
void scriptPlayDelivery(JNIEnv* env, jclass, jbyteArray bytes, jint available, jint result) {
  std::vector<jbyte> copy;
  if (bytes) {
    copy.resize(static_cast<size_t>(env->GetArrayLength(bytes)));
    env->GetByteArrayRegion(bytes, 0, static_cast<jsize>(copy.size()), copy.data());
  }
  qvsub_script_play_delivery(bytes ? copy.data() : nullptr, available, result);
}
jint pendingPlayDeliveries(JNIEnv*, jclass) { return qvsub_pending_play_deliveries(); }
jlong capturedByteCount(JNIEnv*, jclass) { return qvsub_captured_bytes(nullptr, 0); }
jbyteArray capturedBytes(JNIEnv* env, jclass, jint max) {
  std::string buf(static_cast<size_t>(max > 0 ? max : 0), '\0');
  int64_t total = qvsub_captured_bytes(&buf[0], max);
  if (total < static_cast<int64_t>(buf.size())) buf.resize(static_cast<size_t>(total));
  return Bytes(env, buf);
}

void scriptAudioParamsNull(JNIEnv*, jclass, jboolean on) {
  qvsub_script_audio_params_null(on ? 1 : 0);
}
void scriptParam(JNIEnv*, jclass, jint index, jint value) { qvsub_script_param(index, value); }
jintArray paramsSet(JNIEnv* env, jclass) {
  std::vector<int> pairs;
  int count = qvsub_params_set_count();
  for (int i = 0; i < count; ++i) {
    int index = 0, value = 0;
    if (qvsub_params_set_entry(i, &index, &value) != 0) break;
    pairs.push_back(index);
    pairs.push_back(value);
  }
  return NewInts(env, pairs);
}
void scriptVol2Ratio(JNIEnv* env, jclass, jint mode, jintArray values) {
  std::vector<int> v = Ints(env, values);
  qvsub_script_vol2ratio(mode, v.data(), static_cast<int>(v.size()));
}
jint vol2RatioTablesHandedOut(JNIEnv*, jclass) { return qvsub_vol2ratio_tables_handed_out(); }
jintArray loadedVol2Ratio(JNIEnv* env, jclass) {
  int count = qvsub_loaded_vol2ratio(nullptr, 0);
  if (count < 0) return nullptr;
  std::vector<int> values(static_cast<size_t>(count));
  qvsub_loaded_vol2ratio(values.data(), count);
  return NewInts(env, values);
}
void scriptFilePathsSet(JNIEnv*, jclass, jboolean on) { qvsub_script_file_paths_set(on ? 1 : 0); }
void scriptBuildModelSet(JNIEnv*, jclass, jboolean on) { qvsub_script_build_model_set(on ? 1 : 0); }
void scriptAecDelays(JNIEnv*, jclass, jint tracked, jint init) {
  qvsub_script_aec_delays(tracked, init);
}
jint buildModelState(JNIEnv*, jclass) { return qvsub_build_model(nullptr, 0); }
jbyteArray buildModelBytes(JNIEnv* env, jclass) {
  int length = qvsub_build_model(nullptr, 0);
  if (length < 0) return nullptr;
  std::string model(static_cast<size_t>(length) + 1, '\0');
  qvsub_build_model(&model[0], length + 1);
  model.resize(static_cast<size_t>(length));
  return Bytes(env, model);
}
jint bgSuppression(JNIEnv*, jclass) { return qvsub_bg_suppression(); }

jint serverCount(JNIEnv*, jclass, jint which) { return qvsub_server_count(which); }
// {ip, countB, countA, portsB..., portsA...}, ports as unsigned 16-bit values; null if absent.
jintArray serverRecord(JNIEnv* env, jclass, jint which, jint i) {
  int32_t ip = 0, count_b = 0, count_a = 0;
  if (qvsub_server_get(which, i, &ip, &count_b, nullptr, 0, &count_a, nullptr, 0) != 0) {
    return nullptr;
  }
  std::vector<unsigned short> b(static_cast<size_t>(count_b)), a(static_cast<size_t>(count_a));
  qvsub_server_get(which, i, nullptr, nullptr, b.data(), count_b, nullptr, a.data(), count_a);
  std::vector<int> record = {ip, count_b, count_a};
  record.insert(record.end(), b.begin(), b.end());
  record.insert(record.end(), a.begin(), a.end());
  return NewInts(env, record);
}

jint fireMsg(JNIEnv*, jclass, jint code, jint where) { return qvsub_fire_msg(code, where); }
jint fireCallConfig(JNIEnv* env, jclass, jintArray a, jintArray b, jint count, jint where) {
  std::vector<int> va = Ints(env, a), vb = Ints(env, b);
  return qvsub_fire_call_config(va.data(), vb.data(), count, where);
}
jint fireMediaParams(JNIEnv* env, jclass, jintArray a, jintArray b, jint count, jint where) {
  std::vector<int> va = Ints(env, a), vb = Ints(env, b);
  return qvsub_fire_media_params(va.data(), vb.data(), count, where);
}
jint fireSpeakerChange(JNIEnv* env, jclass, jintArray values, jint count, jint where) {
  std::vector<int> v = Ints(env, values);
  return qvsub_fire_speaker_change(v.data(), count, where);
}
jint fireLocalSpeakChange(JNIEnv*, jclass, jint value, jint where) {
  return qvsub_fire_local_speak_change(value, where);
}
jint fireLocalSpeakVol(JNIEnv*, jclass, jint value, jint where) {
  return qvsub_fire_local_speak_vol(value, where);
}
jint fireCallerFeeUseout(JNIEnv*, jclass, jint a, jint b, jint where) {
  return qvsub_fire_caller_fee_useout(a, b, where);
}
jint fireStatEvent(JNIEnv*, jclass, jint type, jfloat value, jint where) {
  return qvsub_fire_stat_event(type, value, where);
}
jint fireGetIntParam(JNIEnv* env, jclass, jint a, jint b, jint where, jintArray out) {
  int result = 0;
  int status = qvsub_fire_get_int_param(a, b, where, &result);
  Put(env, out, result);
  return status;
}
jint fireSetIntParam(JNIEnv* env, jclass, jint a, jint b, jint where, jintArray out) {
  int result = 0;
  int status = qvsub_fire_set_int_param(a, b, where, &result);
  Put(env, out, result);
  return status;
}
jint fireThreadPriority(JNIEnv* env, jclass, jint priority, jint where, jintArray out) {
  int result = 0;
  int status = qvsub_fire_thread_priority(priority, where, &result);
  Put(env, out, result);
  return status;
}
jint fireStartCaptureThread(JNIEnv* env, jclass, jint where, jintArray out) {
  int result = 0;
  int status = qvsub_fire_start_capture_thread(where, &result);
  Put(env, out, result);
  return status;
}
jint fireStopCaptureThread(JNIEnv*, jclass, jint where) {
  return qvsub_fire_stop_capture_thread(where);
}
jint fireJoinCaptureThread(JNIEnv*, jclass, jint where) {
  return qvsub_fire_join_capture_thread(where);
}
jint fireStartPlayThread(JNIEnv*, jclass, jint flag, jint where) {
  return qvsub_fire_start_play_thread(flag, where);
}
jint fireStopPlayThread(JNIEnv*, jclass, jint where) { return qvsub_fire_stop_play_thread(where); }
jint fireJoinPlayThread(JNIEnv*, jclass, jint where) { return qvsub_fire_join_play_thread(where); }
jint fireThreadSequence(JNIEnv* env, jclass, jstring ops, jint where, jintArray out) {
  Utf o(env, ops);
  int result = 0;
  int status = qvsub_fire_thread_sequence(o.get(), where, &result);
  Put(env, out, result);
  return status;
}
jint fireStatProvider(JNIEnv* env, jclass, jint operation, jint where, jintArray out) {
  int result = 0;
  int status = qvsub_fire_stat_provider(operation, where, &result);
  Put(env, out, result);
  return status;
}
jint fireRingtoneCompletion(JNIEnv*, jclass, jint where) {
  return qvsub_fire_ringtone_completion(where);
}
jint fireKaraokeStart(JNIEnv*, jclass, jint value, jint where) {
  return qvsub_fire_karaoke_start(value, where);
}
jint fireKaraokeStop(JNIEnv*, jclass, jint reason, jint where) {
  return qvsub_fire_karaoke_stop(reason, where);
}
jint fireBurst(JNIEnv* env, jclass, jint threads, jint per_thread, jint kinds, jint seed,
               jintArray attached_after) {
  int attached = 0;
  int fired = qvsub_fire_burst(threads, per_thread, static_cast<unsigned>(kinds),
                               static_cast<unsigned>(seed), &attached);
  Put(env, attached_after, attached);
  return fired;
}

// The configuration as the ints of qvsub_sim_config, in field order.
constexpr int kSimFields = 11;
std::vector<int> SimToInts(const qvsub_sim_config& c) {
  return {c.sample_rate,
          c.channels,
          c.frame_bytes,
          c.delay_bytes,
          c.delay_ms,
          c.capture_queue_bytes,
          static_cast<int>(c.events),
          c.connect_code,
          c.hangup_code,
          c.speaking_threshold,
          c.speaker_change_every};
}
jintArray simDefaults(JNIEnv* env, jclass) {
  qvsub_sim_config config;
  qvsub_sim_defaults(&config);
  return NewInts(env, SimToInts(config));
}
jint simConfigure(JNIEnv* env, jclass, jintArray fields) {
  if (!fields) return qvsub_sim_configure(nullptr);
  std::vector<int> f = Ints(env, fields);
  if (f.size() != kSimFields) return QVSUB_BAD_ARGUMENT;
  qvsub_sim_config c;
  c.sample_rate = f[0];
  c.channels = f[1];
  c.frame_bytes = f[2];
  c.delay_bytes = f[3];
  c.delay_ms = f[4];
  c.capture_queue_bytes = f[5];
  c.events = static_cast<unsigned>(f[6]);
  c.connect_code = f[7];
  c.hangup_code = f[8];
  c.speaking_threshold = f[9];
  c.speaker_change_every = f[10];
  return qvsub_sim_configure(&c);
}
jlong simCounter(JNIEnv*, jclass, jint which) { return qvsub_sim_counter(which); }
jint simWaitStarted(JNIEnv*, jclass) { return qvsub_sim_wait_started(); }

jint logCount(JNIEnv*, jclass) { return qvsub_log_count(); }
jint logPriority(JNIEnv*, jclass, jint i) {
  int prio = -1;
  if (qvsub_log_entry(i, &prio, nullptr, 0, nullptr, 0) < 0) return -1;
  return prio;
}
jbyteArray logTag(JNIEnv* env, jclass, jint i) {
  char tag[256] = {0};
  if (qvsub_log_entry(i, nullptr, tag, sizeof tag, nullptr, 0) < 0) return nullptr;
  return Bytes(env, tag);
}
jbyteArray logText(JNIEnv* env, jclass, jint i) {
  int length = qvsub_log_entry(i, nullptr, nullptr, 0, nullptr, 0);
  if (length < 0) return nullptr;
  std::string text(static_cast<size_t>(length) + 1, '\0');
  qvsub_log_entry(i, nullptr, nullptr, 0, &text[0], length + 1);
  text.resize(static_cast<size_t>(length));
  return Bytes(env, text);
}
jint newEngineThread(JNIEnv*, jclass) { return NewEngineThread(); }
jstring runTogether(JNIEnv* env, jclass, jintArray threads, jobjectArray steps, jlong timeout_ms,
                    jintArray results) {
  std::vector<int> ids = Ints(env, threads);
  if (steps == nullptr || env->GetArrayLength(steps) != static_cast<jsize>(ids.size()) ||
      results == nullptr || env->GetArrayLength(results) != static_cast<jsize>(ids.size())) {
    return env->NewStringUTF("one string of steps and one result per thread");
  }
  std::vector<std::string> each;
  for (size_t i = 0; i < ids.size(); ++i) {
    auto text = static_cast<jstring>(env->GetObjectArrayElement(steps, static_cast<jsize>(i)));
    {
      Utf utf(env, text);
      each.push_back(utf.get() ? utf.get() : "");
    }
    env->DeleteLocalRef(text);
  }
  std::vector<int> out;
  std::string failure = RunTogether(ids, each, timeout_ms, &out);
  env->SetIntArrayRegion(results, 0, static_cast<jsize>(out.size()), out.data());
  return failure.empty() ? nullptr : env->NewStringUTF(failure.c_str());
}

void logClear(JNIEnv*, jclass) { qvsub_log_clear(); }
void logEcho(JNIEnv*, jclass, jboolean on) { qvsub_log_echo(on ? 1 : 0); }

// ---------------------------------------------------------------------------
// Registration.

#define PROBE_NATIVE(name, signature) \
  { const_cast<char*>(#name), const_cast<char*>(signature), reinterpret_cast<void*>(name) }

const JNINativeMethod kNatives[] = {
    PROBE_NATIVE(reset, "()V"),
    PROBE_NATIVE(setJavaVm, "(Z)V"),
    PROBE_NATIVE(lastThreadWasAttachedAfter, "()I"),
    PROBE_NATIVE(pendingExceptionsFound, "()I"),
    PROBE_NATIVE(journalBytes, "()[[B"),
    PROBE_NATIVE(clearJournal, "()V"),
    PROBE_NATIVE(journalEnable, "(Z)V"),
    PROBE_NATIVE(journalBuffers, "(Z)V"),
    PROBE_NATIVE(awaitJournal, "(Ljava/lang/String;IJ)I"),
    PROBE_NATIVE(scriptCreateNull, "(Z)V"),
    PROBE_NATIVE(liveInstances, "()I"),
    PROBE_NATIVE(instanceHandle, "(I)J"),
    PROBE_NATIVE(instanceSerial, "(J)I"),
    PROBE_NATIVE(scriptResult, "(Ljava/lang/String;I)I"),
    PROBE_NATIVE(unscriptResult, "(Ljava/lang/String;)I"),
    PROBE_NATIVE(scriptOutputs, "(Ljava/lang/String;II)I"),
    PROBE_NATIVE(scriptString, "(Ljava/lang/String;[B)I"),
    PROBE_NATIVE(scriptWriteBack, "(Ljava/lang/String;I[B)I"),
    PROBE_NATIVE(scriptPlayDelivery, "([BII)V"),
    PROBE_NATIVE(pendingPlayDeliveries, "()I"),
    PROBE_NATIVE(capturedByteCount, "()J"),
    PROBE_NATIVE(capturedBytes, "(I)[B"),
    PROBE_NATIVE(scriptAudioParamsNull, "(Z)V"),
    PROBE_NATIVE(scriptParam, "(II)V"),
    PROBE_NATIVE(paramsSet, "()[I"),
    PROBE_NATIVE(scriptVol2Ratio, "(I[I)V"),
    PROBE_NATIVE(vol2RatioTablesHandedOut, "()I"),
    PROBE_NATIVE(loadedVol2Ratio, "()[I"),
    PROBE_NATIVE(scriptFilePathsSet, "(I)V"),
    PROBE_NATIVE(scriptBuildModelSet, "(I)V"),
    PROBE_NATIVE(scriptAecDelays, "(II)V"),
    PROBE_NATIVE(buildModelState, "()I"),
    PROBE_NATIVE(buildModelBytes, "()[B"),
    PROBE_NATIVE(bgSuppression, "()I"),
    PROBE_NATIVE(serverCount, "(I)I"),
    PROBE_NATIVE(serverRecord, "(II)[I"),
    PROBE_NATIVE(fireMsg, "(II)I"),
    PROBE_NATIVE(fireCallConfig, "([I[III)I"),
    PROBE_NATIVE(fireMediaParams, "([I[III)I"),
    PROBE_NATIVE(fireSpeakerChange, "([III)I"),
    PROBE_NATIVE(fireLocalSpeakChange, "(II)I"),
    PROBE_NATIVE(fireLocalSpeakVol, "(II)I"),
    PROBE_NATIVE(fireCallerFeeUseout, "(III)I"),
    PROBE_NATIVE(fireStatEvent, "(IFI)I"),
    PROBE_NATIVE(fireGetIntParam, "(III[I)I"),
    PROBE_NATIVE(fireSetIntParam, "(III[I)I"),
    PROBE_NATIVE(fireThreadPriority, "(II[I)I"),
    PROBE_NATIVE(fireStartCaptureThread, "(I[I)I"),
    PROBE_NATIVE(fireStopCaptureThread, "(I)I"),
    PROBE_NATIVE(fireJoinCaptureThread, "(I)I"),
    PROBE_NATIVE(fireStartPlayThread, "(II)I"),
    PROBE_NATIVE(fireStopPlayThread, "(I)I"),
    PROBE_NATIVE(fireJoinPlayThread, "(I)I"),
    PROBE_NATIVE(fireThreadSequence, "(Ljava/lang/String;I[I)I"),
    PROBE_NATIVE(fireStatProvider, "(II[I)I"),
    PROBE_NATIVE(fireRingtoneCompletion, "(I)I"),
    PROBE_NATIVE(fireKaraokeStart, "(II)I"),
    PROBE_NATIVE(fireKaraokeStop, "(II)I"),
    PROBE_NATIVE(fireBurst, "(IIII[I)I"),
    PROBE_NATIVE(simDefaults, "()[I"),
    PROBE_NATIVE(simConfigure, "([I)I"),
    PROBE_NATIVE(simCounter, "(I)J"),
    PROBE_NATIVE(simWaitStarted, "()I"),
    PROBE_NATIVE(logCount, "()I"),
    PROBE_NATIVE(logPriority, "(I)I"),
    PROBE_NATIVE(logTag, "(I)[B"),
    PROBE_NATIVE(logText, "(I)[B"),
    PROBE_NATIVE(newEngineThread, "()I"),
    PROBE_NATIVE(runTogether, "([I[Ljava/lang/String;J[I)Ljava/lang/String;"),
    PROBE_NATIVE(logClear, "()V"),
    PROBE_NATIVE(logEcho, "(Z)V"),
};

}  // namespace

extern "C" JNIEXPORT jint JNI_OnLoad(JavaVM* vm, void*) {
  JNIEnv* env = nullptr;
  if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK) return JNI_ERR;
  if (pthread_key_create(&gEndKey, ObserveThreadEnd) != 0) return JNI_ERR;
  jclass probe = env->FindClass("com/qvsdk/test/EngineProbe");
  if (!probe) return JNI_ERR;
  jint status = env->RegisterNatives(probe, kNatives, sizeof kNatives / sizeof kNatives[0]);
  env->DeleteLocalRef(probe);
  if (status != JNI_OK) return JNI_ERR;
  gVm = vm;
  ResetAll();
  return JNI_VERSION_1_6;
}
