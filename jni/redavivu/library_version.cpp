// The release this library was built as, readable in any copy of it: `strings`
// or `readelf -n` on a library taken from an APK, a device or a symbols
// directory shows "libvlix_redavivu version <x.y.z>".
//
// It is an ELF note, as the NDK marks its libraries with .note.android.ident:
// strip keeps allocated sections, and bfd, gold and lld all keep notes through
// --gc-sections, which would drop a plain string that no code reads. Nothing
// looks it up at run time and it exports no name.
#include <stdint.h>

#include "library_version.h"

#define REDAVIVU_VERSION_TEXT "libvlix_redavivu version " REDAVIVU_VERSION

namespace {

constexpr uint32_t kNoteVersion = 1;  // NT_VERSION

// The ELF note layout: sizes, type, then owner and text, each padded to 4 bytes.
struct VersionNote {
  uint32_t ownerSize;
  uint32_t textSize;
  uint32_t type;
  char owner[12];
  char text[(sizeof(REDAVIVU_VERSION_TEXT) + 3) / 4 * 4];
};

__attribute__((used, section(".note.redavivu.version"), aligned(4)))
const VersionNote kVersionNote = {sizeof("redavivu"), sizeof(REDAVIVU_VERSION_TEXT), kNoteVersion,
                                  "redavivu", REDAVIVU_VERSION_TEXT};

}  // namespace
