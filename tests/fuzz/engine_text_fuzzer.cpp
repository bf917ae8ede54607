// Engine text of any bytes (but NUL, which ends a C string) made into a Java
// string, as getDebugMessage makes it. On every input:
//  - the VM is handed bytes that every runtime takes (the fake JNI flags
//    what ART's CheckJNI refuses, and every 4-byte sequence);
//  - text that is already so is handed over unchanged;
//  - no ASCII character is lost or moved: the rest of the text survives any
//    broken sequence before it;
//  - each input byte gives at most one 3-byte U+FFFD (or, four of them, a
//    6-byte surrogate pair), and nothing is logged.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "fakejni/fakejni.h"
#include "fuzz_support.h"
#include "modified_utf8.h"

namespace {

std::string asciiOf(const std::string& text) {
  std::string ascii;
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x80) ascii += c;
  }
  return ascii;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  for (char& c : text) {
    if (c == '\0') c = 'n';
  }
  fuzz::InputScope scope;
  fakejni::FakeJvm jvm;
  const bool valid = modutf8::isValid(text.c_str());

  const std::optional<std::string> made =
      jvm.string(modutf8::newString(jvm.env(), "fuzz", text.c_str()));

  FUZZ_CHECK(jvm.violations().empty(), fuzz::joined(jvm.violations()));
  FUZZ_CHECK(made.has_value(), "no string");
  FUZZ_CHECK(!valid || *made == text, "valid text changed");
  FUZZ_CHECK(asciiOf(*made) == asciiOf(text), "ASCII characters lost or moved");
  FUZZ_CHECK(made->size() <= 3 * text.size(), std::to_string(made->size()) + " bytes made");
  FUZZ_CHECK(fuzz::logTexts().empty(), fuzz::joined(fuzz::logTexts()));
  return 0;
}
