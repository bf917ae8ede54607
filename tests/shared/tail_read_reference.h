// The playback thread's reads, the plain one and the tail-aligned one, as
// plainly as they can be written, for the tests and fuzz targets to compare
// the bridge against.
#ifndef REDAVIVU_TESTS_TAIL_READ_REFERENCE_H
#define REDAVIVU_TESTS_TAIL_READ_REFERENCE_H

#include <jni.h>

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace reference {

// The Java array after the engine wrote what it delivers at its front
// (`delivered`, at most `n` bytes, n the requested length cut to the array):
// what a plain read (readNativeData) leaves there.
template <typename Byte>
std::vector<jbyte> engineWrote(std::vector<jbyte> buffer, jint n,
                               const std::vector<Byte>& delivered) {
  const std::size_t written = std::min(delivered.size(), static_cast<std::size_t>(n));
  for (std::size_t i = 0; i < written; ++i) buffer[i] = static_cast<jbyte>(delivered[i]);
  return buffer;
}

// The Java array after readNativeDataInTailUnblocked, from `buffer` (the
// array before the call): the engine writes what it delivers (`delivered`,
// at most `n` bytes, n the requested length cut to the array) at the front
// and returns `count`; when the count is below n, the first `count` bytes
// (none for a negative count) move to the end of the n bytes, last byte
// first, and silence fills the front. Bytes from n on keep their values.
template <typename Byte>
std::vector<jbyte> tailRead(std::vector<jbyte> buffer, jint n, const std::vector<Byte>& delivered,
                            jint count) {
  buffer = engineWrote(std::move(buffer), n, delivered);
  if (count >= n) return buffer;
  const jint kept = std::max<jint>(count, 0);
  for (jint j = kept - 1; j >= 0; --j) buffer[static_cast<std::size_t>(n - kept + j)] = buffer[j];
  for (jint j = 0; j < n - kept; ++j) buffer[static_cast<std::size_t>(j)] = 0;
  return buffer;
}

}  // namespace reference

#endif  // REDAVIVU_TESTS_TAIL_READ_REFERENCE_H
