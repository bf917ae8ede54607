// Helpers over JNI type descriptors ("I", "[S", "Ljava/lang/String;") and method
// signatures ("(I[BLjava/lang/String;)V").
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace fakejni::detail {

struct MethodShape {
  std::vector<std::string> params;  // one descriptor per parameter
  std::string result;               // descriptor of the result, "V" for none
  bool valid = false;
};

// Splits a method signature into parameter and result descriptors.
MethodShape parseMethodSignature(const std::string& sig);

// The JNI "kind" of a descriptor: its first character, with '[' folded into 'L'
// (both are references).
char kindOf(const std::string& descriptor);

// Bytes per element of a primitive array with element kind `kind` ('B', 'S', ...).
std::size_t primitiveSize(char kind);

// Java source name of a descriptor or class name: "[S" -> "short[]",
// "[Ljava/lang/String;" -> "String[]", "com/x/Foo" -> "Foo".
std::string javaTypeName(const std::string& descriptorOrClass);

// The class name for an array whose elements have class (or descriptor) `element`:
// "[S" -> "[[S", "java/lang/String" -> "[Ljava/lang/String;".
std::string arrayClassOf(const std::string& elementClass);

// Primitive name for a kind: 'B' -> "byte".
const char* primitiveName(char kind);

}  // namespace fakejni::detail
