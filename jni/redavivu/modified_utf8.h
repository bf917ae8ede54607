// Text from the engines, made into Java strings that every runtime takes.
//
// NewStringUTF reads modified UTF-8. Bytes outside it are taken badly
// everywhere: ART's CheckJNI (on in debuggable apps) aborts the process at a
// stray or truncated byte, ART before Android 6 also at any 4-byte sequence,
// and HotSpot builds a wrong string and drops the rest of the text. Engine
// text is nobody's promise, so it is checked and, where needed, converted.
#ifndef REDAVIVU_MODIFIED_UTF8_H
#define REDAVIVU_MODIFIED_UTF8_H

#include <jni.h>

namespace modutf8 {

// True when `text` (NUL-terminated) is modified UTF-8 as every runtime takes
// it: one byte 0x01-0x7F, or a 2- or 3-byte sequence of a lead byte and its
// continuation bytes. Overlong forms (0xC0 0x80) and surrogates in 3-byte
// form count as valid, as on both runtimes.
bool isValid(const char* text);

// A new Java string of `text`: the text itself when it is valid, without a
// copy; otherwise a converted copy, in which a well-formed 4-byte sequence
// (U+10000 to U+10FFFF) becomes its surrogate pair in 3-byte form and every
// other invalid piece (a stray byte, a sequence broken or cut off, a 4-byte
// form out of range or overlong) becomes U+FFFD. Without memory for the copy,
// an empty string and one log line that names `native`.
jstring newString(JNIEnv* env, const char* native, const char* text);

}  // namespace modutf8

#endif  // REDAVIVU_MODIFIED_UTF8_H
