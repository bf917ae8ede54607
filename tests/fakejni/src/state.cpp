#include "state.h"

#include <cstdlib>

namespace fakejni::detail {

Impl::Impl() {
  vm_block.vm.functions = &vmTable();
  vm_block.impl = this;
  registerImpl(this);
}

Impl::~Impl() {
  unregisterImpl(this);
  // Buffers a test left pinned are freed here, so leak checkers stay quiet.
  for (auto& pin : pins) std::free(const_cast<void*>(pin.first));
}

void Impl::raise(ThreadRec& t, const std::string& className, const std::string& message) {
  Entity* e = model.newObject(model.classOrDefine(className));
  e->message = message;
  t.pending = e;
}

}  // namespace fakejni::detail
