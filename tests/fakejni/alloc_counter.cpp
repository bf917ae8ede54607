// Replacement global operator new/delete that count allocations made by code
// of one shared library, and keep those allocations in a table until they are
// freed, so that a test can ask which of them are still live. The library's
// executable segments are found with dl_iterate_phdr, lazily: until they are,
// each allocation looks once more.
#include "fakejni/alloc_counter.h"

#include <link.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace {

constexpr int kMaxSegments = 8;

std::atomic<std::uintptr_t> gSegmentBegin[kMaxSegments];
std::atomic<std::uintptr_t> gSegmentEnd[kMaxSegments];
std::atomic<int> gSegments{0};
std::atomic<bool> gLocated{false};
std::atomic<std::size_t> gCount{0};
std::atomic<std::size_t> gBytes{0};
std::atomic<std::size_t> gFrees{0};
char gLibraryName[256] = "libvlix_redavivu.so";

// dl_iterate_phdr may allocate on some C libraries; never look from inside a look.
thread_local bool tLocating = false;

const char* baseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

int recordSegmentsOf(dl_phdr_info* info, std::size_t, void*) {
  if (info->dlpi_name == nullptr || std::strcmp(baseName(info->dlpi_name), gLibraryName) != 0) {
    return 0;
  }
  int n = 0;
  for (int i = 0; i < info->dlpi_phnum && n < kMaxSegments; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD || (ph.p_flags & PF_X) == 0) continue;
    const std::uintptr_t begin = info->dlpi_addr + ph.p_vaddr;
    gSegmentBegin[n].store(begin, std::memory_order_relaxed);
    gSegmentEnd[n].store(begin + ph.p_memsz, std::memory_order_relaxed);
    ++n;
  }
  gSegments.store(n, std::memory_order_release);
  gLocated.store(n > 0, std::memory_order_release);
  return 1;
}

bool locate() {
  if (gLocated.load(std::memory_order_acquire)) return true;
  if (tLocating) return false;
  tLocating = true;
  dl_iterate_phdr(recordSegmentsOf, nullptr);
  tLocating = false;
  return gLocated.load(std::memory_order_acquire);
}

// The library's live allocations, each with the serial number of its
// allocation: open addressing with linear probing, and deletion by shifting
// back the entries after the freed one, so that no tombstones build up. The
// library holds few blocks at a time; a full table aborts rather than count
// wrongly.
struct LiveBlock {
  const void* address;  // null: free slot
  std::uint64_t serial;
};
constexpr std::size_t kLiveSlots = 4096;
LiveBlock gLive[kLiveSlots];
std::uint64_t gSerial = 0;       // under gLiveMutex
std::uint64_t gResetSerial = 0;  // under gLiveMutex
std::mutex gLiveMutex;

#ifndef FAKEJNI_ALLOC_COUNTER_OFF
std::size_t gLiveBlocks = 0;            // under gLiveMutex
std::atomic<std::size_t> gLiveHint{0};  // gLiveBlocks, read without the lock

bool insideLibrary(const void* address) {
  if (!locate()) return false;
  const auto a = reinterpret_cast<std::uintptr_t>(address);
  const int n = gSegments.load(std::memory_order_acquire);
  for (int i = 0; i < n; ++i) {
    if (a >= gSegmentBegin[i].load(std::memory_order_relaxed) &&
        a < gSegmentEnd[i].load(std::memory_order_relaxed)) {
      return true;
    }
  }
  return false;
}

std::size_t home(const void* address) {
  return (reinterpret_cast<std::uintptr_t>(address) >> 4) % kLiveSlots;
}

void remember(const void* address) {
  std::lock_guard<std::mutex> lock(gLiveMutex);
  if (gLiveBlocks + 1 >= kLiveSlots) {
    std::fprintf(stderr, "fakejni_alloc: more than %zu live allocations of the library\n",
                 kLiveSlots - 1);
    std::abort();
  }
  std::size_t i = home(address);
  while (gLive[i].address != nullptr) i = (i + 1) % kLiveSlots;
  gLive[i] = LiveBlock{address, gSerial++};
  gLiveHint.store(++gLiveBlocks, std::memory_order_relaxed);
}

// Whether slot `i`'s entry, whose home is `h`, may move to the free slot `gap`:
// its probe from h passes gap before it reaches i.
bool mayMoveBack(std::size_t h, std::size_t gap, std::size_t i) {
  return gap <= i ? (h <= gap || h > i) : (h <= gap && h > i);
}

// Returns whether `address` was a live allocation of the library.
bool forget(const void* address) {
  // A block freed here was allocated before, on this thread or on one that
  // handed it over with synchronisation: a stale zero cannot hide it.
  if (address == nullptr || gLiveHint.load(std::memory_order_relaxed) == 0) return false;
  std::lock_guard<std::mutex> lock(gLiveMutex);
  std::size_t gap = home(address);
  while (gLive[gap].address != address) {
    if (gLive[gap].address == nullptr) return false;
    gap = (gap + 1) % kLiveSlots;
  }
  gLive[gap].address = nullptr;
  for (std::size_t i = (gap + 1) % kLiveSlots; gLive[i].address != nullptr;
       i = (i + 1) % kLiveSlots) {
    if (!mayMoveBack(home(gLive[i].address), gap, i)) continue;
    gLive[gap] = gLive[i];
    gLive[i].address = nullptr;
    gap = i;
  }
  gLiveHint.store(--gLiveBlocks, std::memory_order_relaxed);
  return true;
}

// Returns whether the allocation is the library's.
bool count(const void* caller, std::size_t size) {
  if (!insideLibrary(caller)) return false;
  gCount.fetch_add(1, std::memory_order_relaxed);
  gBytes.fetch_add(size, std::memory_order_relaxed);
  return true;
}

// Every form of operator new ends here with the block it made.
void* track(bool counted, void* block) {
  if (counted && block != nullptr) remember(block);
  return block;
}

// Every form of operator delete: the library's code freeing anything (the
// engine hands it tables to free) is counted, and a block of the library's
// stops being live whoever frees it.
void release(const void* caller, void* block) {
  if (block == nullptr) return;
  forget(block);
  if (insideLibrary(caller)) gFrees.fetch_add(1, std::memory_order_relaxed);
  std::free(block);
}

// Counts down the library's nothrow allocations to the one to refuse, as if
// memory ran out there; 0 means none is to be refused.
std::atomic<int> gRefusalCountdown{0};

bool takeRefusal() {
  int left = gRefusalCountdown.load(std::memory_order_relaxed);
  while (left > 0) {
    if (gRefusalCountdown.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) {
      return left == 1;
    }
  }
  return false;
}

void* tryAllocate(std::size_t size, std::size_t alignment) {
  if (size == 0) size = 1;
  if (alignment <= alignof(std::max_align_t)) return std::malloc(size);
  void* p = nullptr;
  if (alignment < sizeof(void*)) alignment = sizeof(void*);
  return posix_memalign(&p, alignment, size) == 0 ? p : nullptr;
}

// operator new's contract: retry through the new-handler, or throw.
void* allocateOrThrow(std::size_t size, std::size_t alignment) {
  for (;;) {
    if (void* p = tryAllocate(size, alignment)) return p;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

void* allocateOrNull(std::size_t size, std::size_t alignment) noexcept {
  try {
    return allocateOrThrow(size, alignment);
  } catch (...) {
    return nullptr;
  }
}

// A nothrow allocation of the library, or null when one was to be refused.
void* countedOrNull(const void* caller, std::size_t size, std::size_t alignment) noexcept {
  const bool counted = count(caller, size);
  if (counted && takeRefusal()) return nullptr;
  return track(counted, allocateOrNull(size, alignment));
}

constexpr std::size_t kDefault = alignof(std::max_align_t);
std::size_t toSize(std::align_val_t a) { return static_cast<std::size_t>(a); }
#endif  // FAKEJNI_ALLOC_COUNTER_OFF

}  // namespace

namespace fakejni {

std::size_t bridgeAllocationCount() { return gCount.load(std::memory_order_relaxed); }

std::size_t bridgeAllocatedBytes() { return gBytes.load(std::memory_order_relaxed); }

std::size_t bridgeFreeCount() { return gFrees.load(std::memory_order_relaxed); }

AllocationMark bridgeAllocationMark() {
  std::lock_guard<std::mutex> lock(gLiveMutex);
  return gSerial;
}

std::size_t bridgeLiveAllocationsSince(AllocationMark mark) {
  std::lock_guard<std::mutex> lock(gLiveMutex);
  std::size_t live = 0;
  for (const LiveBlock& block : gLive) {
    if (block.address != nullptr && block.serial >= mark) ++live;
  }
  return live;
}

std::size_t bridgeLiveAllocationCount() {
  AllocationMark mark;
  {
    std::lock_guard<std::mutex> lock(gLiveMutex);
    mark = gResetSerial;
  }
  return bridgeLiveAllocationsSince(mark);
}

void resetBridgeAllocationCount() {
  locate();
  gCount.store(0, std::memory_order_relaxed);
  gBytes.store(0, std::memory_order_relaxed);
  gFrees.store(0, std::memory_order_relaxed);
  std::lock_guard<std::mutex> lock(gLiveMutex);
  gResetSerial = gSerial;
}

void setCountedLibraryName(const char* fileName) {
  gLocated.store(false, std::memory_order_release);
  gSegments.store(0, std::memory_order_release);
  std::strncpy(gLibraryName, fileName, sizeof gLibraryName - 1);
  gLibraryName[sizeof gLibraryName - 1] = '\0';
  locate();
}

bool countedLibraryLoaded() { return locate(); }

void refuseBridgeAllocationAfter(int successes) {
#ifndef FAKEJNI_ALLOC_COUNTER_OFF
  gRefusalCountdown.store(successes + 1, std::memory_order_relaxed);
#else
  (void)successes;
#endif
}

#ifdef FAKEJNI_ALLOC_COUNTER_OFF
bool allocationCountingAvailable() { return false; }
#else
bool allocationCountingAvailable() { return true; }
#endif

}  // namespace fakejni

#ifndef FAKEJNI_ALLOC_COUNTER_OFF
// Each form reads its own return address: that is the allocating code.
void* operator new(std::size_t size) {
  return track(count(__builtin_return_address(0), size), allocateOrThrow(size, kDefault));
}
void* operator new[](std::size_t size) {
  return track(count(__builtin_return_address(0), size), allocateOrThrow(size, kDefault));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return countedOrNull(__builtin_return_address(0), size, kDefault);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return countedOrNull(__builtin_return_address(0), size, kDefault);
}
void* operator new(std::size_t size, std::align_val_t al) {
  return track(count(__builtin_return_address(0), size), allocateOrThrow(size, toSize(al)));
}
void* operator new[](std::size_t size, std::align_val_t al) {
  return track(count(__builtin_return_address(0), size), allocateOrThrow(size, toSize(al)));
}
void* operator new(std::size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
  return track(count(__builtin_return_address(0), size), allocateOrNull(size, toSize(al)));
}
void* operator new[](std::size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
  return track(count(__builtin_return_address(0), size), allocateOrNull(size, toSize(al)));
}

void operator delete(void* p) noexcept { release(__builtin_return_address(0), p); }
void operator delete[](void* p) noexcept { release(__builtin_return_address(0), p); }
void operator delete(void* p, std::size_t) noexcept { release(__builtin_return_address(0), p); }
void operator delete[](void* p, std::size_t) noexcept { release(__builtin_return_address(0), p); }
void operator delete(void* p, const std::nothrow_t&) noexcept {
  release(__builtin_return_address(0), p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  release(__builtin_return_address(0), p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  release(__builtin_return_address(0), p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  release(__builtin_return_address(0), p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  release(__builtin_return_address(0), p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  release(__builtin_return_address(0), p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  release(__builtin_return_address(0), p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  release(__builtin_return_address(0), p);
}
#endif  // FAKEJNI_ALLOC_COUNTER_OFF
