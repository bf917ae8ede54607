#include "signature.h"

namespace fakejni::detail {
namespace {

// Reads one descriptor starting at `pos`; returns its end, or npos if malformed.
std::size_t descriptorEnd(const std::string& s, std::size_t pos) {
  while (pos < s.size() && s[pos] == '[') ++pos;
  if (pos >= s.size()) return std::string::npos;
  if (s[pos] == 'L') {
    const std::size_t semi = s.find(';', pos);
    return semi == std::string::npos ? semi : semi + 1;
  }
  return std::string("ZBCSIJFDV").find(s[pos]) == std::string::npos ? std::string::npos : pos + 1;
}

}  // namespace

MethodShape parseMethodSignature(const std::string& sig) {
  MethodShape shape;
  if (sig.empty() || sig[0] != '(') return shape;
  std::size_t pos = 1;
  while (pos < sig.size() && sig[pos] != ')') {
    const std::size_t end = descriptorEnd(sig, pos);
    if (end == std::string::npos || sig[pos] == 'V') return shape;
    shape.params.push_back(sig.substr(pos, end - pos));
    pos = end;
  }
  if (pos >= sig.size()) return shape;
  const std::size_t end = descriptorEnd(sig, pos + 1);
  if (end != sig.size()) return shape;
  shape.result = sig.substr(pos + 1);
  shape.valid = true;
  return shape;
}

char kindOf(const std::string& descriptor) {
  if (descriptor.empty()) return '?';
  return descriptor[0] == '[' ? 'L' : descriptor[0];
}

std::size_t primitiveSize(char kind) {
  switch (kind) {
    case 'Z':
    case 'B':
      return 1;
    case 'C':
    case 'S':
      return 2;
    case 'I':
    case 'F':
      return 4;
    case 'J':
    case 'D':
      return 8;
    default:
      return 0;
  }
}

const char* primitiveName(char kind) {
  switch (kind) {
    case 'Z':
      return "boolean";
    case 'B':
      return "byte";
    case 'C':
      return "char";
    case 'S':
      return "short";
    case 'I':
      return "int";
    case 'J':
      return "long";
    case 'F':
      return "float";
    case 'D':
      return "double";
    default:
      return "?";
  }
}

std::string javaTypeName(const std::string& name) {
  if (name.empty()) return name;
  if (name[0] == '[') return javaTypeName(name.substr(1)) + "[]";
  std::string cls = name;
  if (cls.size() > 2 && cls[0] == 'L' && cls.back() == ';') {
    cls = cls.substr(1, cls.size() - 2);
  } else if (cls.size() == 1 && primitiveSize(cls[0]) != 0) {
    return primitiveName(cls[0]);
  }
  const std::size_t slash = cls.rfind('/');
  return slash == std::string::npos ? cls : cls.substr(slash + 1);
}

std::string arrayClassOf(const std::string& element) {
  if (element.empty()) return "[";
  if (element[0] == '[') return "[" + element;
  if (element.size() == 1 && primitiveSize(element[0]) != 0) return "[" + element;
  return "[L" + element + ";";
}

}  // namespace fakejni::detail
