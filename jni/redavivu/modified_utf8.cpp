// Checking and converting engine text for NewStringUTF (modified_utf8.h).
#include "modified_utf8.h"

#include <stddef.h>
#include <stdint.h>

#include <new>

#include "code_size.h"
#include "qv_log.h"

namespace modutf8 {
namespace {

// What the next piece of the text is, and how many of its bytes it takes.
enum class Kind {
  kValid,          // kept as it is
  kSupplementary,  // a 4-byte sequence in range: its surrogate pair
  kReplaced,       // invalid: U+FFFD
};
struct Piece {
  Kind kind;
  size_t bytes;
  uint32_t codePoint;  // for kSupplementary
};

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Continuation bytes that follow a lead byte; -1 for a byte that starts
// nothing (a continuation byte, or 0xF8-0xFF).
int continuationsAfter(unsigned char lead) {
  if (lead < 0x80) return 0;
  if (lead < 0xC0) return -1;
  if (lead < 0xE0) return 1;
  if (lead < 0xF0) return 2;
  if (lead < 0xF8) return 3;
  return -1;
}

// A broken sequence ends before the byte that broke it, which starts the next
// piece; a stray byte is one piece on its own.
Piece pieceAt(const unsigned char* p) {
  const int expected = continuationsAfter(p[0]);
  if (expected < 0) return {Kind::kReplaced, 1, 0};
  int found = 0;
  while (found < expected && isContinuation(p[1 + found])) ++found;
  const size_t bytes = 1 + found;
  if (found < expected) return {Kind::kReplaced, bytes, 0};
  if (expected < 3) return {Kind::kValid, bytes, 0};
  const uint32_t codePoint = (uint32_t{p[0]} & 0x07) << 18 | (uint32_t{p[1]} & 0x3F) << 12 |
                             (uint32_t{p[2]} & 0x3F) << 6 | (uint32_t{p[3]} & 0x3F);
  if (codePoint < 0x10000 || codePoint > 0x10FFFF) return {Kind::kReplaced, bytes, 0};
  return {Kind::kSupplementary, bytes, codePoint};
}

constexpr size_t kUnitBytes = 3;  // a UTF-16 unit above U+07FF in modified UTF-8

char* putUnit(char* out, uint32_t unit) {
  *out++ = static_cast<char>(0xE0 | unit >> 12);
  *out++ = static_cast<char>(0x80 | (unit >> 6 & 0x3F));
  *out++ = static_cast<char>(0x80 | (unit & 0x3F));
  return out;
}

size_t convertedSize(const unsigned char* p) {
  size_t size = 0;
  for (Piece piece; *p != 0; p += piece.bytes) {
    piece = pieceAt(p);
    size += piece.kind == Kind::kValid           ? piece.bytes
            : piece.kind == Kind::kSupplementary ? 2 * kUnitBytes
                                                 : kUnitBytes;
  }
  return size;
}

void convert(const unsigned char* p, char* out) {
  for (Piece piece; *p != 0; p += piece.bytes) {
    piece = pieceAt(p);
    switch (piece.kind) {
      case Kind::kValid:
        for (size_t i = 0; i < piece.bytes; ++i) *out++ = static_cast<char>(p[i]);
        break;
      case Kind::kSupplementary: {
        const uint32_t offset = piece.codePoint - 0x10000;
        out = putUnit(out, 0xD800 | offset >> 10);
        out = putUnit(out, 0xDC00 | (offset & 0x3FF));
        break;
      }
      case Kind::kReplaced:
        out = putUnit(out, 0xFFFD);
        break;
    }
  }
  *out = '\0';
}

// The uncommon path: text that no runtime takes as it is.
REDAVIVU_COLD jstring newConvertedString(JNIEnv* env, const char* native,
                                         const unsigned char* text) {
  const size_t size = convertedSize(text);
  char* copy = new (std::nothrow) char[size + 1];
  if (copy == nullptr) {
    QV_LOGE("%s: no memory to convert the engine's text (%zu bytes), empty instead", native, size);
    return env->NewStringUTF("");
  }
  convert(text, copy);
  jstring string = env->NewStringUTF(copy);
  delete[] copy;
  return string;
}

}  // namespace

bool isValid(const char* text) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  for (Piece piece; *p != 0; p += piece.bytes) {
    piece = pieceAt(p);
    if (piece.kind != Kind::kValid) return false;
  }
  return true;
}

jstring newString(JNIEnv* env, const char* native, const char* text) {
  if (isValid(text)) return env->NewStringUTF(text);
  return newConvertedString(env, native, reinterpret_cast<const unsigned char*>(text));
}

}  // namespace modutf8
