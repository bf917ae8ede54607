// Text of journal entries: every argument is rendered without pointer values.
#pragma once

#include <jni.h>

#include <string>
#include <vector>

namespace fakejni::detail {

struct Impl;

// "Name(a, b, c)".
std::string callText(const char* name, const std::vector<std::string>& args);
// A C string in double quotes with \" \\ and \xNN escapes; "null" for null.
std::string quoted(const char* text);
// "JNI_VERSION_1_4", or the number.
std::string versionName(jint version);
// "0", "JNI_COMMIT", "JNI_ABORT", or the number.
std::string releaseModeName(jint mode);
// A value of JNI kind `kind` ('Z', 'I', 'L', ...); references by label.
std::string valueText(Impl& impl, char kind, const jvalue& v);

}  // namespace fakejni::detail
