// The orderings that the bridge's own atomics must make, on an env that
// takes no lock (fakejni::LockFreeEnv): the fake VM's one mutex orders every
// pair of JNI calls for ThreadSanitizer, and would hide a weakened acquire or
// release. Under TSan (the tsan tree) a missing order is reported as a data
// race on what a reference or a field ID stands for; in every tree the env
// also counts a use of a deleted reference.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "com_qvsdk_mobile_audio_cap_AudioParams.h"
#include "fakejni/lock_free_env.h"
#include "library_exports.h"
#include "qvsub/engine_control.h"
#include "qvsub/log_control.h"
#include "sdk_fixture.h"
#include "upcall_receiver.h"

namespace {

using fakejni::LockFreeEnv;

constexpr auto kPatience = std::chrono::seconds(30);  // turns a hang into a failure

// Waits for `flag` with a relaxed load: the wait itself must order nothing.
bool awaitRelaxed(const std::atomic<bool>& flag) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!flag.load(std::memory_order_relaxed)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

// Engine threads take the receiver and read through it while one Java thread
// publishes and clears it, cycle after cycle, each receiver held by an upcall
// before it is cleared. The flags between the threads are relaxed, so the
// only order between an upcall's read and the delete of its reference is the
// receiver's own. Bounded by the number of cycles.
constexpr int kEngineThreads = 4;
constexpr int kCycles = 3'000;
constexpr jlong kHandles[] = {0x51, 0x52};
const std::vector<LockFreeEnv::Field> kProxyFields = {{"native_mediaHandler", "J"}};

TEST(ReceiverOrdering, UpcallsAgainstPublishAndClearReadNoDeletedReference) {
  LockFreeEnv java(kProxyFields);
  JNIEnv* env = java.env();
  const jobject proxies[] = {java.newObject(), java.newObject()};
  java.setLongField(proxies[0], "native_mediaHandler", kHandles[0]);
  java.setLongField(proxies[1], "native_mediaHandler", kHandles[1]);
  const jfieldID handle =
      env->GetFieldID(env->GetObjectClass(proxies[0]), "native_mediaHandler", "J");

  upcall::Receiver receiver;
  std::atomic<bool> javaDone{false};
  std::atomic<int> held{0};
  std::atomic<int> wrong{0};
  std::vector<std::thread> engines;
  for (int t = 0; t < kEngineThreads; ++t) {
    engines.emplace_back([&] {
      while (!javaDone.load(std::memory_order_relaxed)) {
        upcall::Receiver::Use use = receiver.use(env);
        if (use.get() == nullptr) continue;
        const jlong read = env->GetLongField(use.get(), handle);
        if (read != kHandles[0] && read != kHandles[1]) {
          wrong.fetch_add(1, std::memory_order_relaxed);
        }
        held.fetch_add(1, std::memory_order_relaxed);
      }
    });
  }
  // Each cycle's receiver is held by an upcall before it is cleared.
  auto awaitUpcallSince = [&](int heldBefore) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (held.load(std::memory_order_relaxed) == heldBefore) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::yield();
    }
    return true;
  };
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    upcall::Receiver::Record* record = upcall::Receiver::reserve();
    if (record == nullptr) {
      ADD_FAILURE() << "cycle " << cycle << ": no receiver record";
      break;
    }
    const int heldBefore = held.load(std::memory_order_relaxed);
    receiver.publish(record, env->NewGlobalRef(proxies[cycle % 2]));
    const bool taken = awaitUpcallSince(heldBefore);
    receiver.clear(env);
    if (!taken) {
      ADD_FAILURE() << "cycle " << cycle << ": no upcall took the receiver";
      break;
    }
  }
  javaDone.store(true, std::memory_order_relaxed);
  for (std::thread& engine : engines) engine.join();

  EXPECT_EQ(java.violations(), std::vector<std::string>{});
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(java.liveGlobalRefs(), 0);
}

// The AudioParams field IDs are resolved once and published with the mark
// last. Readers wait (relaxed) until another thread has published them, so
// their exchanges take the IDs from the mark alone, without a lookup of
// their own: each reads what the publisher's lookups wrote, ordered by the
// mark's release and acquire only.
constexpr int kReaders = 4;
constexpr int kAecInfo = 3;
constexpr jint kAecInfoValue = 77;

const std::vector<LockFreeEnv::Field> kAudioParamsFields = {
    {"useOpenslPlay", "Z"},
    {"mVolumnInfoArray", "[I"},
    {"mBuildModel", "Ljava/lang/String;", true},
    {"params", "[I"},
    {"changedParamIndices", "[I"},
    {"changedParamNum", "I"},
};

TEST(FieldIdOrdering, ExchangesOnOtherThreadsUseTheIdsOneThreadPublished) {
  qvsub_reset();
  qvsub_log_clear();
  qvsub_script_param(kAecInfo, kAecInfoValue);
  LockFreeEnv java(kAudioParamsFields);
  JNIEnv* env = java.env();
  // One AudioParams object per reader, each asking for the echo canceller's info.
  std::vector<jobject> objects;
  std::vector<jintArray> values;
  for (int r = 0; r < kReaders; ++r) {
    jobject object = java.newObject();
    values.push_back(java.newIntArray({0, 0, 0, 0, 0}));
    java.setObjectField(object, "params", values.back());
    java.setObjectField(object, "changedParamIndices", java.newIntArray({kAecInfo}));
    java.setIntField(object, "changedParamNum", 1);
    objects.push_back(object);
  }
  const jobject publisherObject = java.newObject();

  std::atomic<bool> published{false};
  std::vector<std::thread> readers;
  std::vector<int> waited(kReaders, 0);
  for (int r = 0; r < kReaders; ++r) {
    readers.emplace_back([&, r] {
      waited[r] = awaitRelaxed(published);
      Java_com_qvsdk_mobile_audio_cap_AudioParams_getAudioParams(env, objects[r]);
    });
  }
  loadField(env, publisherObject);
  const int publisherLookups = java.fieldLookups();
  published.store(true, std::memory_order_relaxed);
  for (std::thread& reader : readers) reader.join();

  EXPECT_EQ(waited, std::vector<int>(kReaders, 1));
  EXPECT_EQ(publisherLookups, static_cast<int>(kAudioParamsFields.size()));
  EXPECT_EQ(java.fieldLookups(), publisherLookups) << "a reader resolved the IDs itself";
  for (int r = 0; r < kReaders; ++r) {
    EXPECT_EQ(java.intArray(values[r])[kAecInfo], kAecInfoValue) << "reader " << r;
  }
  std::vector<std::string> logged;
  for (const sdktest::LogLine& line : sdktest::logLines()) logged.push_back(line.text);
  EXPECT_EQ(logged, std::vector<std::string>{});
  EXPECT_EQ(java.violations(), std::vector<std::string>{});
}

}  // namespace
