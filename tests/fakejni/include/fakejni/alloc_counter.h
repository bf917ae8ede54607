// Counts heap allocations (global operator new, every form) whose immediate
// caller lies in one shared library, by default libvlix_redavivu.so. Linking
// the fakejni_alloc library replaces operator new/delete for the whole program.
//
// Limits: only the caller of operator new is looked at, so an allocation made
// inside libstdc++ on the library's behalf (a non-inlined std::string growth,
// say) or reached through a tail call is not counted; malloc is not counted.
#pragma once

#include <cstddef>

namespace fakejni {

// Allocations (and their bytes) made from the library since the last reset.
std::size_t bridgeAllocationCount();
std::size_t bridgeAllocatedBytes();
// Zeroes both counts, and looks for the library if it was not found yet.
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
