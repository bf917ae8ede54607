// Counts heap allocations (global operator new, every form) whose immediate
// caller lies in one shared library, by default libvlix_redavivu.so, keeps
// each until it is freed (by anyone), and counts the frees the library's own
// code makes. Linking the fakejni_alloc library replaces operator new/delete
// for the whole program.
//
// Limits: only the caller of operator new is looked at, so an allocation made
// inside libstdc++ on the library's behalf (a non-inlined std::string growth,
// say) or reached through a tail call is not counted; malloc is not counted.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fakejni {

// Allocations (and their bytes) made from the library since the last reset.
std::size_t bridgeAllocationCount();
std::size_t bridgeAllocatedBytes();
// Of the allocations made since the last reset, those not freed yet.
std::size_t bridgeLiveAllocationCount();
// Non-null frees made by the library's code since the last reset, of any
// block: its own, or one the engine handed it to free. A delete reached by a
// tail call is not seen.
std::size_t bridgeFreeCount();
// A point in the library's allocations, and how many of those made since it
// are still live: `mark` before a native, `bridgeLiveAllocationsSince(mark)`
// after it is what the native kept.
using AllocationMark = std::uint64_t;
AllocationMark bridgeAllocationMark();
std::size_t bridgeLiveAllocationsSince(AllocationMark mark);
// Zeroes the counts and the live count's start, and looks for the library if
// it was not found yet.
void resetBridgeAllocationCount();
// The library's file name ("libvlix_redavivu.so"). Set it before the
// allocations of interest, not while other threads allocate.
void setCountedLibraryName(const char* fileName);
// True once the library's code has been located in the process.
bool countedLibraryLoaded();
// The library's next `successes` nothrow allocations succeed and the one
// after returns null, as when memory runs out there (it is still counted).
// Once only; throwing forms are never refused.
void refuseBridgeAllocationAfter(int successes);
// False in builds whose sanitizer runtime defines operator new itself (clang
// links it into the executable): nothing is counted there, counts stay 0.
bool allocationCountingAvailable();

}  // namespace fakejni
