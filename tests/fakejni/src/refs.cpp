// Reference slots: local (per thread), global, and handles held by the test.
#include <algorithm>

#include "state.h"

namespace fakejni::detail {

jobject Impl::makeRef(Entity* e, RefKind kind, ThreadRec* owner) {
  if (e == nullptr) return nullptr;
  RefSlot& slot = slots.emplace_back(RefSlot{e, kind, owner, slots.size()});
  known_slots.insert(&slot);
  if (kind == RefKind::kLocal) owner->locals.insert(&slot);
  if (kind == RefKind::kGlobal) globals.push_back(&slot);
  return reinterpret_cast<jobject>(&slot);
}

RefSlot* Impl::slotOf(const void* handle) {
  if (handle == nullptr || known_slots.count(handle) == 0) return nullptr;
  return static_cast<RefSlot*>(const_cast<void*>(handle));
}

void Impl::killRef(RefSlot* slot) {
  slot->live = false;
  if (slot->kind == RefKind::kLocal) slot->owner->locals.erase(slot);
}

std::size_t Impl::dropLocals(ThreadRec& t, bool reportLeaks) {
  std::vector<RefSlot*> dropped(t.locals.begin(), t.locals.end());
  std::sort(dropped.begin(), dropped.end(),
            [](const RefSlot* a, const RefSlot* b) { return a->seq < b->seq; });
  for (RefSlot* slot : dropped) {
    slot->live = false;
    if (reportLeaks) leaked.push_back(slot->entity->label + " (thread " + t.label + ")");
  }
  t.locals.clear();
  return dropped.size();
}

std::string Impl::describe(const void* handle) {
  if (handle == nullptr) return "null";
  RefSlot* slot = slotOf(handle);
  return slot ? slot->entity->label : "<invalid>";
}

Entity* Impl::entityOf(const void* handle) {
  RefSlot* slot = slotOf(handle);
  return slot ? slot->entity : nullptr;
}

}  // namespace fakejni::detail
