#include "model.h"

#include "signature.h"

namespace fakejni::detail {
namespace {

// Classes a VM always has; exceptions the fake raises itself are among them.
const char* const kBuiltinClasses[] = {
    "java/lang/Object",
    "java/lang/String",
    "java/lang/Class",
    "java/lang/Thread",
    "java/lang/Throwable",
    "java/lang/Error",
    "java/lang/Exception",
    "java/lang/RuntimeException",
    "java/lang/NoClassDefFoundError",
    "java/lang/NoSuchFieldError",
    "java/lang/NoSuchMethodError",
    "java/lang/OutOfMemoryError",
    "java/lang/ArrayIndexOutOfBoundsException",
    "java/lang/ArrayStoreException",
    "java/lang/NegativeArraySizeException",
    "java/lang/NullPointerException",
    "java/lang/IllegalArgumentException",
    "java/lang/IllegalStateException",
};

}  // namespace

std::size_t Entity::length() const {
  if (kind == EntityKind::kObjectArray) return elements.size();
  if (kind == EntityKind::kPrimitiveArray) return raw.size() / primitiveSize(element_kind);
  return 0;
}

FieldInfo* ClassInfo::findField(const std::string& n, const std::string& s, bool st) {
  for (FieldInfo& f : fields) {
    if (f.name == n && (s.empty() || f.sig == s) && f.is_static == st) return &f;
  }
  return nullptr;
}

MethodInfo* ClassInfo::findMethod(const std::string& n, const std::string& s, bool st) {
  for (MethodInfo& m : methods) {
    if (m.name == n && (s.empty() || m.sig == s) && m.is_static == st) return &m;
  }
  return nullptr;
}

Model::Model() {
  for (const char* name : kBuiltinClasses) defineClass(name);
}

ClassInfo& Model::defineClass(const std::string& name) {
  auto [it, inserted] = classes_.try_emplace(name);
  ClassInfo& cls = it->second;
  if (inserted) {
    cls.name = name;
    cls.entity = newEntity(EntityKind::kClass, &cls, "");
    cls.entity->label = name;
  }
  return cls;
}

ClassInfo* Model::findClass(const std::string& name) {
  auto it = classes_.find(name);
  if (it != classes_.end()) return &it->second;
  if (!name.empty() && name[0] == '[') {
    const MethodShape shape = parseMethodSignature("(" + name + ")V");
    if (shape.valid) return &defineClass(name);
  }
  return nullptr;
}

ClassInfo& Model::classOrDefine(const std::string& name) {
  ClassInfo* cls = findClass(name);
  return cls ? *cls : defineClass(name);
}

Entity* Model::newEntity(EntityKind kind, ClassInfo* cls, const std::string& prefix) {
  Entity& e = entities_.emplace_back();
  e.kind = kind;
  e.cls = cls;
  if (!prefix.empty()) e.label = prefix + "#" + std::to_string(++label_counters_[prefix]);
  return &e;
}

Entity* Model::newObject(ClassInfo& cls) {
  return newEntity(EntityKind::kObject, &cls, javaTypeName(cls.name));
}

Entity* Model::newString(std::string utf) {
  Entity* e = newEntity(EntityKind::kString, &classOrDefine("java/lang/String"), "String");
  e->utf = std::move(utf);
  return e;
}

Entity* Model::newPrimitiveArray(char kind, std::size_t length) {
  const std::string cls = arrayClassOf(std::string(1, kind));
  Entity* e = newEntity(EntityKind::kPrimitiveArray, &classOrDefine(cls), javaTypeName(cls));
  e->element_kind = kind;
  e->raw.assign(length * primitiveSize(kind), 0);
  return e;
}

Entity* Model::newObjectArray(const std::string& elementClass, std::size_t length,
                              Entity* initial) {
  const std::string cls = arrayClassOf(elementClass);
  Entity* e = newEntity(EntityKind::kObjectArray, &classOrDefine(cls), javaTypeName(cls));
  e->elements.assign(length, initial);
  return e;
}

Value Model::fieldValue(const Entity& obj, const FieldInfo& field) const {
  auto it = obj.fields.find(&field);
  return it == obj.fields.end() ? field.value : it->second;
}

jvalue primitiveFrom(const Init& v, char kind) {
  jvalue out{};
  const bool floating = v.kind() == Init::Kind::kFloating;
  const std::int64_t i = floating ? static_cast<std::int64_t>(v.floating()) : v.integral();
  const double d = floating ? v.floating() : static_cast<double>(v.integral());
  switch (kind) {
    case 'Z':
      out.z = i != 0 ? JNI_TRUE : JNI_FALSE;
      break;
    case 'B':
      out.b = static_cast<jbyte>(i);
      break;
    case 'C':
      out.c = static_cast<jchar>(i);
      break;
    case 'S':
      out.s = static_cast<jshort>(i);
      break;
    case 'I':
      out.i = static_cast<jint>(i);
      break;
    case 'J':
      out.j = static_cast<jlong>(i);
      break;
    case 'F':
      out.f = static_cast<jfloat>(d);
      break;
    case 'D':
      out.d = d;
      break;
    default:
      break;
  }
  return out;
}

}  // namespace fakejni::detail
