// nativeDecodeFile with a directory and two names of any length (up to tens
// of kilobytes), any bytes but NUL, null Strings, and Strings whose
// characters the VM cannot provide. On every input:
//  - with all three characters at hand the engine decodes exactly once,
//    from dir + "/" + first name to dir + "/" + second name, after the
//    third Get and before the first release (the engine reads the
//    characters' copies, but the paths are made from the characters), and
//    nothing is logged;
//  - otherwise nothing is decoded and one error line is written; taking
//    characters stops at the first String without them, and only a VM's
//    own refusal leaves an exception pending;
//  - characters are taken in order and released in reverse, none stays
//    pinned, and nothing is misused.
#include <fuzzer/FuzzedDataProvider.h>
#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <string>
#include <vector>

#include "com_qvsdk_mobile_audio_codec_SilkFileDecoder.h"
#include "fakejni/fakejni.h"
#include "fuzz_support.h"

namespace {

constexpr size_t kMaxRepeatedLength = 48 * 1024;

enum class Shape { kText, kNull, kUnavailable };

struct JavaString {
  Shape shape = Shape::kText;
  std::string text;
};

// Short literal strings, or a short pattern repeated to a long one, so that
// long paths need no long inputs. NUL cannot occur in modified UTF-8.
JavaString stringFrom(FuzzedDataProvider& input) {
  JavaString string;
  const int shape = input.ConsumeIntegralInRange(0, 15);
  string.shape = shape == 0 ? Shape::kNull : shape == 1 ? Shape::kUnavailable : Shape::kText;
  if (input.ConsumeBool()) {
    const size_t length = input.ConsumeIntegralInRange<size_t>(0, kMaxRepeatedLength);
    std::string pattern = input.ConsumeRandomLengthString(16);
    if (pattern.empty()) pattern = "d";
    for (size_t i = 0; i < length; ++i) string.text += pattern[i % pattern.size()];
  } else {
    string.text = input.ConsumeRandomLengthString(256);
  }
  std::replace(string.text.begin(), string.text.end(), '\0', '/');
  return string;
}

jstring makeString(fakejni::FakeJvm& jvm, const JavaString& string) {
  if (string.shape == Shape::kNull) return nullptr;
  jstring made = jvm.newString(string.text.c_str());
  if (string.shape == Shape::kUnavailable) {
    jvm.inject(fakejni::Fault("GetStringUTFChars", jvm.label(made)));
  }
  return made;
}

// The decode the engine is asked for when all three Strings have characters.
std::string expectedDecode(const JavaString* strings) {
  const std::string& dir = strings[0].text;
  return "qvmobile::decodeSilkFile(\"" + dir + "/" + strings[1].text + "\",\"" + dir + "/" +
         strings[2].text + "\")";
}

// The JNI calls the native makes, with the engine call among them: each
// String asked for in order until one has no characters (a null one is never
// handed to the VM), the decode when all three have them, then the
// characters obtained released in reverse.
std::vector<std::string> expectedCalls(fakejni::FakeJvm& jvm, const JavaString* strings,
                                       const jstring* handles, bool* allTaken, bool* vmRefused) {
  std::vector<std::string> taken;
  *allTaken = true;
  *vmRefused = false;
  std::vector<std::string> calls;
  for (int i = 0; i < 3; ++i) {
    if (strings[i].shape == Shape::kNull) {
      *allTaken = false;
      break;
    }
    calls.push_back("GetStringUTFChars(" + jvm.label(handles[i]) + ")");
    if (strings[i].shape == Shape::kUnavailable) {
      *allTaken = false;
      *vmRefused = true;
      break;
    }
    taken.push_back(jvm.label(handles[i]));
  }
  if (*allTaken) calls.push_back(expectedDecode(strings));
  for (auto it = taken.rbegin(); it != taken.rend(); ++it) {
    calls.push_back("ReleaseStringUTFChars(" + *it + ")");
  }
  return calls;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const JavaString strings[3] = {stringFrom(input), stringFrom(input), stringFrom(input)};
  fuzz::InputScope scope;
  fakejni::FakeJvm jvm;
  const jstring handles[3] = {makeString(jvm, strings[0]), makeString(jvm, strings[1]),
                              makeString(jvm, strings[2])};
  jclass decoder = jvm.defineClass("com/qvsdk/mobile/audio/codec/SilkFileDecoder").ref();
  bool allTaken = false;
  bool vmRefused = false;
  const std::vector<std::string> expected =
      expectedCalls(jvm, strings, handles, &allTaken, &vmRefused);
  jvm.clearJournal();
  fuzz::EngineCallsInJournal engineCalls(jvm);

  Java_com_qvsdk_mobile_audio_codec_SilkFileDecoder_nativeDecodeFile(jvm.env(), decoder, handles[0],
                                                                     handles[1], handles[2]);

  FUZZ_CHECK(jvm.violations().empty(), fuzz::joined(jvm.violations()));
  FUZZ_CHECK(jvm.livePins() == 0, std::to_string(jvm.livePins()));
  FUZZ_CHECK(jvm.liveLocalRefs() == 0, std::to_string(jvm.liveLocalRefs()));
  FUZZ_CHECK(jvm.journal() == expected, fuzz::joined(jvm.journal()));
  FUZZ_CHECK(jvm.pendingException().has_value() == vmRefused,
             jvm.pendingException().value_or("no exception pending"));
  FUZZ_CHECK(fuzz::allLinesAreErrors(), fuzz::joined(fuzz::logTexts()));
  FUZZ_CHECK(fuzz::engineJournal().size() == (allTaken ? 1u : 0u),
             fuzz::joined(fuzz::engineJournal()));
  FUZZ_CHECK(fuzz::logTexts().size() == (allTaken ? 0u : 1u), fuzz::joined(fuzz::logTexts()));
  jvm.clearException();
  return 0;
}
