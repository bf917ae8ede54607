// A stand-in shared library whose allocations the counter should see.
#include <new>

namespace {
struct alignas(64) Wide {
  char bytes[64];
};
}  // namespace

// Allocates once with each form of operator new into kept[0..6] (kept escapes,
// so nothing is elided); returns how many allocations it made.
extern "C" int fakejni_dummy_allocate_each_form(void** kept) {
  kept[0] = new int(1);
  kept[1] = new int[3]();
  kept[2] = new (std::nothrow) int(2);
  kept[3] = new (std::nothrow) int[2]();
  kept[4] = new Wide();
  kept[5] = new Wide[2]();
  kept[6] = new (std::nothrow) Wide();
  return 7;
}

// Returns how many it freed; the return keeps the last delete from being a
// tail call, which the counter could not attribute to this library.
extern "C" int fakejni_dummy_release(void** kept) {
  delete static_cast<int*>(kept[0]);
  delete[] static_cast<int*>(kept[1]);
  delete static_cast<int*>(kept[2]);
  delete[] static_cast<int*>(kept[3]);
  delete static_cast<Wide*>(kept[4]);
  delete[] static_cast<Wide*>(kept[5]);
  delete static_cast<Wide*>(kept[6]);
  return 7;
}

// Frees a block someone else allocated, as the bridge frees the engine's tables.
extern "C" int fakejni_dummy_free_array(int* block) {
  delete[] block;
  return 1;
}
