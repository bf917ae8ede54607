// Natives of com.qvsdk.mobile.audio.cap.AudioParams: the parameters that the
// Java object marks as changed go to the audio processing engine's parameter
// object and come back from it, with the volume-to-ratio table, the build
// model and the echo delays.
#include "com_qvsdk_mobile_audio_cap_AudioParams.h"

#include <algorithm>
#include <atomic>

#include "jni_bind.h"
#include "jni_scoped.h"
#include "library_exports.h"
#include "qv_log.h"
#include "qvmobile.h"

namespace {

// Field IDs of the Java object, resolved on the first exchange and kept for
// the life of the process. gChangedParamIndicesFieldID doubles as the mark:
// while it is null, the next exchange resolves all six. Exchanges on several
// Java threads may resolve at once (storing the same values), so every ID is
// atomic; the mark is stored last with release and read with acquire, so a
// thread that sees it also sees the other five.
std::atomic<jfieldID> gUseOpenslPlayFieldID{nullptr};
std::atomic<jfieldID> gVolumnInfoArrayFieldID{nullptr};
std::atomic<jfieldID> gBuildModelFieldID{nullptr};
std::atomic<jfieldID> gParamsFieldID{nullptr};
std::atomic<jfieldID> gChangedParamIndicesFieldID{nullptr};
std::atomic<jfieldID> gChangedParamNumFieldID{nullptr};

// The five IDs besides the mark; reading them after the mark's acquire load
// needs no further ordering.
jfieldID loaded(const std::atomic<jfieldID>& id) { return id.load(std::memory_order_relaxed); }

// Parameter numbers with a meaning here; all others pass by number only.
constexpr int kMixAecType = 0;
constexpr int kAecTrackedDelay = 1;
constexpr int kAecInfo = 3;
constexpr int kVolumeTableCount = 4;

// Handed to the engine when the Java class has no build model field.
constexpr const char* kUnknownBuildModel = " ";

// One resolution of the six IDs, published when all six were looked up.
struct FieldIds {
  jfieldID useOpenslPlay = nullptr;
  jfieldID volumeTable = nullptr;
  jfieldID buildModel = nullptr;
  jfieldID params = nullptr;
  jfieldID changedIndices = nullptr;
  jfieldID changedNum = nullptr;
};

// The mark goes last, with release.
void publish(const FieldIds& ids) {
  constexpr std::memory_order kRelaxed = std::memory_order_relaxed;
  gUseOpenslPlayFieldID.store(ids.useOpenslPlay, kRelaxed);
  gVolumnInfoArrayFieldID.store(ids.volumeTable, kRelaxed);
  gBuildModelFieldID.store(ids.buildModel, kRelaxed);
  gParamsFieldID.store(ids.params, kRelaxed);
  gChangedParamNumFieldID.store(ids.changedNum, kRelaxed);
  gChangedParamIndicesFieldID.store(ids.changedIndices, std::memory_order_release);
}

}  // namespace

// Every field is looked up, in the table's order. A failed lookup is cleared
// at once, so that the next one does not run with its error pending, and
// leaves its ID null.
extern "C" JNIEXPORT void loadField(JNIEnv* env, jobject javaParams) {
  if (javaParams == nullptr) return;
  jclass cls = env->GetObjectClass(javaParams);
  FieldIds ids;
  const jnibind::Member fields[] = {
      jnibind::field(&ids.useOpenslPlay, "useOpenslPlay", "Z"),
      jnibind::field(&ids.volumeTable, "mVolumnInfoArray", "[I"),
      jnibind::staticField(&ids.buildModel, "mBuildModel", "Ljava/lang/String;"),
      jnibind::field(&ids.params, "params", "[I"),
      jnibind::field(&ids.changedIndices, "changedParamIndices", "[I"),
      jnibind::field(&ids.changedNum, "changedParamNum", "I"),
  };
  jnibind::resolveFindingMissing(env, cls, fields, jnibind::OnMissing::kSkip);
  publish(ids);
}

namespace {

// Resolves the fields on first use. Without the three that name the changed
// parameters there is nothing to exchange.
bool exchangeFieldsFound(JNIEnv* env, jobject javaParams, const char* native) {
  if (gChangedParamIndicesFieldID.load(std::memory_order_acquire) == nullptr) {
    loadField(env, javaParams);
  }
  if (loaded(gParamsFieldID) != nullptr && loaded(gChangedParamIndicesFieldID) != nullptr &&
      loaded(gChangedParamNumFieldID) != nullptr) {
    return true;
  }
  QV_LOGE("%s: AudioParams has no params/changedParamIndices/changedParamNum", native);
  return false;
}

jintArray intArrayField(JNIEnv* env, jobject object, jfieldID field) {
  return static_cast<jintArray>(env->GetObjectField(object, field));
}

// The Java side of one exchange: the elements of `params` (the values) and of
// `changedParamIndices`, pinned until release() or the end of the scope,
// which give back the indices first, then the values, both with mode 0. Only
// indices that lie within `params` and only entries that exist in
// `changedParamIndices` are offered. Without ok() the exchange ends at once,
// and the error of a refused Get stays pending for the Java caller.
class ChangedParams {
 public:
  ChangedParams(JNIEnv* env, jobject javaParams)
      : valuesArray_(intArrayField(env, javaParams, loaded(gParamsFieldID))),
        values_(env, valuesArray_),
        indicesArray_(values_.ok()
                          ? intArrayField(env, javaParams, loaded(gChangedParamIndicesFieldID))
                          : nullptr),
        indices_(env, indicesArray_) {
    if (!ok()) return;
    const jint claimed = env->GetIntField(javaParams, loaded(gChangedParamNumFieldID));
    valueCount_ = env->GetArrayLength(valuesArray_);
    changedCount_ = claimed < 0 ? 0 : std::min(claimed, env->GetArrayLength(indicesArray_));
  }

  bool ok() const { return values_.ok() && indices_.ok(); }
  jint changedCount() const { return changedCount_; }
  jint changedIndex(jint position) const { return indices_.get()[position]; }
  bool has(jint index) const { return index >= 0 && index < valueCount_; }
  jint& value(jint index) { return values_.get()[index]; }

  void release() {
    indices_.reset();
    values_.reset();
  }

 private:
  jintArray valuesArray_;
  jniscoped::IntArrayElements values_;
  jintArray indicesArray_;
  jniscoped::IntArrayElements indices_;
  jint valueCount_ = 0;
  jint changedCount_ = 0;
};

// mVolumnInfoArray as a local reference, null when the field is missing or
// holds no array. Deleted by the caller's scope: index 4 may appear many
// times in one exchange.
jintArray volumeTableOf(JNIEnv* env, jobject javaParams) {
  const jfieldID field = loaded(gVolumnInfoArrayFieldID);
  if (field == nullptr) return nullptr;
  return intArrayField(env, javaParams, field);
}

// Java to engine: the first `count` entries of the table, never more than
// the Java array holds.
void loadVolumeTable(JNIEnv* env, jobject javaParams, qvmobile::AudioParams* engine, jint count) {
  jniscoped::LocalRef<jintArray> table(env, volumeTableOf(env, javaParams));
  if (count < 1) return;
  if (!table.ok()) {
    QV_LOGE("setAudioParams: no mVolumnInfoArray, volume table not loaded");
    return;
  }
  const jint usable = std::min(count, env->GetArrayLength(table.get()));
  if (usable < 1) return;
  jniscoped::IntArrayElements entries(env, table.get());
  // The exchange goes on, with the VM's error cleared.
  if (jniscoped::emptyAfterClearing(env, entries)) {
    QV_LOGE("setAudioParams: no elements of mVolumnInfoArray, volume table not loaded");
    return;
  }
  engine->loadVol2Ratio(entries.get(), usable);
}

// Engine to Java: the whole table in one region. A table longer than
// mVolumnInfoArray makes the VM copy nothing and raise
// ArrayIndexOutOfBoundsException, which is left pending for the Java caller.
// True when the region was handed to the VM.
bool copyVolumeTable(JNIEnv* env, jintArray table, const int* entries, jint count) {
  if (table == nullptr) {
    QV_LOGE("getAudioParams: no mVolumnInfoArray, volume table not copied");
    return false;
  }
  if (entries == nullptr) return false;  // a count without a table: nothing to copy
  env->SetIntArrayRegion(table, 0, count, entries);
  return true;
}

// One read of the engine's volume table. values[4] becomes the table's count
// when the engine has entries, otherwise keeps what getParamFromIndex(4)
// gave. Once a copy has raised an exception for Java (index 4 listed again
// after a table that did not fit), the later tables make no JNI call.
class VolumeTableReader {
 public:
  VolumeTableReader(JNIEnv* env, jobject javaParams) : env_(env), javaParams_(javaParams) {}

  void read(qvmobile::AudioParams* engine, jint& tableCount) {
    const bool javaCallsAllowed = !copied_ || !env_->ExceptionCheck();
    jniscoped::LocalRef<jintArray> table(
        env_, javaCallsAllowed ? volumeTableOf(env_, javaParams_) : nullptr);
    int* entries = nullptr;
    int count = 0;
    engine->saveVol2Ratio(&entries, count);
    if (count >= 1) {
      if (javaCallsAllowed && copyVolumeTable(env_, table.get(), entries, count)) copied_ = true;
      tableCount = count;
    }
    delete[] entries;  // made by the engine with new[], also when it is empty
  }

 private:
  JNIEnv* env_;
  jobject javaParams_;
  bool copied_ = false;  // a region was set: the VM may have raised
};

// The build model is handed over once: after the engine reports it set, the
// Java field is not read again. A null field or characters the VM cannot
// provide reach the engine as a null pointer; a refusal's error stays pending
// for the Java caller, as nothing follows.
void handOverBuildModel(JNIEnv* env, jobject javaParams, qvmobile::AudioParams* engine) {
  const jfieldID field = loaded(gBuildModelFieldID);
  if (field == nullptr) {
    engine->setBuildModel(kUnknownBuildModel);
    return;
  }
  if (engine->isBuildModelSet()) return;
  jclass cls = env->GetObjectClass(javaParams);
  jstring model = static_cast<jstring>(env->GetStaticObjectField(cls, field));
  jniscoped::UtfChars chars(env, model);
  engine->setBuildModel(chars.get());
}

// Java to engine: each changed parameter, then the build model.
void setChanged(JNIEnv* env, jobject javaParams, qvmobile::AudioParams* engine,
                ChangedParams& changed) {
  for (jint i = 0; i < changed.changedCount(); ++i) {
    const jint k = changed.changedIndex(i);
    if (!changed.has(k)) continue;
    engine->setParamFromIndex(k, changed.value(k));
    if (k == kMixAecType) SwitchMixAecType(changed.value(k));
    if (k == kVolumeTableCount) loadVolumeTable(env, javaParams, engine, changed.value(k));
  }
  changed.release();  // before the build model's JNI calls
  if (!engine->isFilePathsSet()) engine->setDefaultFilePaths();
  handOverBuildModel(env, javaParams, engine);
}

// Engine to Java: each changed parameter, then the echo delays.
void getChanged(JNIEnv* env, jobject javaParams, qvmobile::AudioParams* engine,
                ChangedParams& changed) {
  VolumeTableReader volumeTable(env, javaParams);
  for (jint i = 0; i < changed.changedCount(); ++i) {
    const jint k = changed.changedIndex(i);
    if (!changed.has(k)) continue;
    changed.value(k) = engine->getParamFromIndex(k);
    if (k == kVolumeTableCount) volumeTable.read(engine, changed.value(k));
  }
  // Refreshed on every call, whatever was marked as changed.
  engine->fetchAecInfo();
  const int trackedDelayMs = engine->getAecTrackedDelayInMs();
  const int aecInfo = engine->getParamFromIndex(kAecInfo);
  if (changed.has(kAecInfo)) changed.value(kAecInfo) = aecInfo;
  if (changed.has(kAecTrackedDelay)) changed.value(kAecTrackedDelay) = trackedDelayMs;
}

using Exchange = void (*)(JNIEnv*, jobject, qvmobile::AudioParams*, ChangedParams&);

// The prologue of both exchanges: with the engine's parameter object, the
// fields found and both arrays pinned, `exchange` runs; otherwise nothing is
// exchanged. The arrays are released when it returns, if it has not already.
void exchangeChanged(JNIEnv* env, jobject javaParams, const char* native, Exchange exchange) {
  qvmobile::AudioParams* engine = getAudioParams();
  if (engine == nullptr) return;
  if (!exchangeFieldsFound(env, javaParams, native)) return;
  ChangedParams changed(env, javaParams);
  if (!changed.ok()) {
    QV_LOGE("%s: no params or changedParamIndices, nothing exchanged", native);
    return;
  }
  exchange(env, javaParams, engine, changed);
}

}  // namespace

extern "C" JNIEXPORT void JNICALL
Java_com_qvsdk_mobile_audio_cap_AudioParams_setAudioParams(JNIEnv* env, jobject javaParams) {
  exchangeChanged(env, javaParams, "setAudioParams", setChanged);
}

extern "C" JNIEXPORT void JNICALL
Java_com_qvsdk_mobile_audio_cap_AudioParams_getAudioParams(JNIEnv* env, jobject javaParams) {
  exchangeChanged(env, javaParams, "getAudioParams", getChanged);
}

extern "C" JNIEXPORT void JNICALL
Java_com_qvsdk_mobile_audio_cap_AudioParams_enableLowVoiceSuppression(JNIEnv* /*env*/,
                                                                      jclass /*params*/) {
  qvmobile::AudioParams* engine = getAudioParams();
  if (engine == nullptr) return;
  engine->setBGVoiceSuppressionEnable(true);
}

extern "C" JNIEXPORT void JNICALL
Java_com_qvsdk_mobile_audio_cap_AudioParams_disableLowVoiceSuppression(JNIEnv* /*env*/,
                                                                       jclass /*params*/) {
  qvmobile::AudioParams* engine = getAudioParams();
  if (engine == nullptr) return;
  engine->setBGVoiceSuppressionEnable(false);
}

extern "C" JNIEXPORT jint JNICALL
Java_com_qvsdk_mobile_audio_cap_AudioParams_fetchAecInitDelay(JNIEnv* /*env*/, jclass /*params*/) {
  constexpr jint kNoEngine = -1;
  qvmobile::AudioParams* engine = getAudioParams();
  if (engine == nullptr) return kNoEngine;
  return engine->getAecInitDelayInMs();
}
