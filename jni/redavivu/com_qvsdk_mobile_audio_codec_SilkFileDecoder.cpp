// Natives of com.qvsdk.mobile.audio.codec.SilkFileDecoder: the engine decodes
// a SILK file into a second file, both named by a directory and a file name.
#include "com_qvsdk_mobile_audio_codec_SilkFileDecoder.h"

#include <string.h>

#include <string>

#include "jni_scoped.h"
#include "qv_log.h"
#include "qvmobile.h"

namespace {

// directory + "/" + name, in storage of exactly the size needed, so a path of
// any length reaches the engine whole. The separator is always inserted, even
// after a directory that ends in one.
std::string joinPath(const char* directory, const char* name) {
  const size_t directoryLength = strlen(directory);
  const size_t nameLength = strlen(name);
  std::string path;
  path.reserve(directoryLength + 1 + nameLength);
  path.append(directory, directoryLength).append(1, '/').append(name, nameLength);
  return path;
}

}  // namespace

extern "C" JNIEXPORT void JNICALL
Java_com_qvsdk_mobile_audio_codec_SilkFileDecoder_nativeDecodeFile(JNIEnv* env, jclass /*decoder*/,
                                                                   jstring directory,
                                                                   jstring firstName,
                                                                   jstring secondName) {
  // Taken in order and released in reverse. Taking stops at the first string
  // without characters: a VM that could not provide them has an exception
  // pending, which no further Get may run with and which is left for the
  // Java caller.
  jniscoped::UtfChars dir(env, directory);
  jniscoped::UtfChars first(env, dir.ok() ? firstName : nullptr);
  jniscoped::UtfChars second(env, first.ok() ? secondName : nullptr);
  if (!dir.ok() || !first.ok() || !second.ok()) {
    QV_LOGE("nativeDecodeFile: a directory or file name is missing, nothing decoded");
    return;
  }
  const std::string input = joinPath(dir.get(), first.get());
  const std::string output = joinPath(dir.get(), second.get());
  qvmobile::decodeSilkFile(input.c_str(), output.c_str());
}
