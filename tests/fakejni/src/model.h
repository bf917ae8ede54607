// The modelled Java world: classes with their members, and the entities
// (objects, classes, strings, arrays) that references point to. Not locked:
// every access happens under Impl::mu.
#pragma once

#include <jni.h>

#include <deque>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "fakejni/fakejni.h"

namespace fakejni::detail {

struct Entity;
struct ClassInfo;

// A field or array slot: primitives in `prim`, references in `ref`.
struct Value {
  jvalue prim{};
  Entity* ref = nullptr;
};

struct FieldInfo {
  ClassInfo* owner;
  std::string name;
  std::string sig;
  bool is_static;
  Value value;  // the static value, or the initial value of new objects
};

struct MethodInfo {
  ClassInfo* owner;
  std::string name;
  std::string sig;
  bool is_static;
  Handler handler;
  std::vector<std::string> params;
  std::string result;
};

enum class EntityKind { kClass, kObject, kString, kPrimitiveArray, kObjectArray };

struct Entity {
  EntityKind kind;
  std::string label;
  ClassInfo* cls = nullptr;  // the object's class (for a class entity: itself)
  std::unordered_map<const FieldInfo*, Value> fields;  // instance fields set so far
  std::string utf;                                     // string: modified UTF-8 bytes
  std::string message;                                 // throwable: its message
  char element_kind = 0;                               // primitive array: 'B', 'S', ...
  std::vector<unsigned char> raw;                      // primitive array contents
  std::vector<Entity*> elements;                       // object array contents

  std::size_t length() const;
};

struct ClassInfo {
  std::string name;  // slash form
  Entity* entity = nullptr;
  std::deque<FieldInfo> fields;
  std::deque<MethodInfo> methods;

  // sig "" matches any signature.
  FieldInfo* findField(const std::string& name, const std::string& sig, bool is_static);
  MethodInfo* findMethod(const std::string& name, const std::string& sig, bool is_static);
};

class Model {
 public:
  Model();
  ClassInfo& defineClass(const std::string& name);
  // Defined classes, plus array classes made on first use; null otherwise.
  ClassInfo* findClass(const std::string& name);
  ClassInfo& classOrDefine(const std::string& name);

  Entity* newObject(ClassInfo& cls);
  Entity* newString(std::string utf);
  Entity* newPrimitiveArray(char kind, std::size_t length);
  Entity* newObjectArray(const std::string& elementClass, std::size_t length, Entity* initial);

  // Reads an instance field of `obj` (its initial value if never written).
  Value fieldValue(const Entity& obj, const FieldInfo& field) const;

  bool isFieldId(const void* id) const { return field_ids_.count(id) != 0; }
  bool isMethodId(const void* id) const { return method_ids_.count(id) != 0; }
  void registerMember(const FieldInfo& f) { field_ids_.insert(&f); }
  void registerMember(const MethodInfo& m) { method_ids_.insert(&m); }

 private:
  Entity* newEntity(EntityKind kind, ClassInfo* cls, const std::string& labelPrefix);

  std::map<std::string, ClassInfo> classes_;
  std::deque<Entity> entities_;
  std::map<std::string, int> label_counters_;
  std::unordered_set<const void*> field_ids_;
  std::unordered_set<const void*> method_ids_;
};

// Converts a test-supplied value to the jvalue slot of a field with kind `kind`.
// References are resolved by the caller.
jvalue primitiveFrom(const Init& v, char kind);

}  // namespace fakejni::detail
