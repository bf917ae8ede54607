// Audio processing engine: the declarations the bridge links against.
//
// The closed engine exports these under their C++ mangled names (or plain C
// names for the three extern "C" functions), so every parameter type here is
// part of the binary contract: changing one changes the symbol the bridge
// asks the dynamic linker for.
#ifndef REDAVIVU_ENGINE_QVMOBILE_H
#define REDAVIVU_ENGINE_QVMOBILE_H

namespace qvmobile {

// Echo control routing; passed as a 32-bit value, the bridge sends 0 to 4.
enum RoutingMode {
  kRoutingQuietEarpiece = 0,
  kRoutingEarpiece = 1,
  kRoutingLoudEarpiece = 2,
  kRoutingSpeakerphone = 3,
  kRoutingLoudSpeakerphone = 4,
};

// Platform statistics the media engine asks for. The engine calls through
// the vtable: the order of these four operations is binding, and the base
// deliberately has no virtual destructor.
class PAL_MiscStat {
 public:
  virtual int getLocalNetworkType() = 0;
  virtual int getRemoteNetworkType() = 0;
  virtual int getUsedMemory() = 0;
  virtual int getCPUUsage() = 0;
};

// The engine's one process-wide parameter object. Plain non-virtual members
// without const qualifiers: the engine exports them exactly so. The class
// declares no data; only the engine creates and owns instances.
class AudioParams {
 public:
  void setParamFromIndex(int index, int value);
  int getParamFromIndex(int index);
  void loadVol2Ratio(int* table, int count);
  // Hands out a table made with new[]; the caller frees it with delete[].
  void saveVol2Ratio(int** table, int& count);
  void setBuildModel(const char* model);
  bool isFilePathsSet();
  bool isBuildModelSet();
  void setDefaultFilePaths();
  void fetchAecInfo();
  int getAecTrackedDelayInMs();
  int getAecInitDelayInMs();
  void setBGVoiceSuppressionEnable(bool enable);

 protected:
  AudioParams() = default;
};

void SetAgcMode(int mode, int targetLevelDbfs, int compressionGainDb);
void SetAecmRoutingMode(RoutingMode mode);
void SetSoundTouchEffect(bool enable, float value);
void EnableDumpEncode(bool enable);
void EnableNearendAudioProcessing(bool enable);
int CreateMixAecmAecChannel();
int ReleaseMixAecmAecChannel();
void DeInitAecmEnv();
void decodeSilkFile(const char* inputPath, const char* outputPath);

}  // namespace qvmobile

extern "C" {
// The process-wide parameter object, or null. Never freed by callers.
qvmobile::AudioParams* getAudioParams();
void EnableAecm(bool enable);
void SwitchMixAecType(int type);
}

#endif  // REDAVIVU_ENGINE_QVMOBILE_H
