# The library linked as Android's NDK links it:
#   - lld, the NDK's linker;
#   - full RELRO (-z relro -z now): every symbol bound at load, after which
#     the relocated data and the GOT are read-only;
#   - a build ID (crash reports match the stripped file to its symbols) and a
#     non-executable stack;
#   - on AArch64, segments aligned to 16 KiB, which loads on kernels with
#     4 KiB and 16 KiB pages (Android's); lld's default there is 64 KiB.
# No identical code folding: lld's --icf=safe finds nothing to fold in gcc's
# objects (they carry no address-significance table), and the one twin that
# --icf=all would fold is worth about 100 bytes (docs/performance.md).
# The sanitizer trees keep their toolchain's linker and defaults: their
# library is never shipped, and the sanitizer runtimes come with their own
# link requirements.
#
# REDAVIVU_LINKER=gold links with gold instead, to compare sizes
# (bench/library-size.sh); the other flags stay.
set(REDAVIVU_LINKER lld CACHE STRING "Linker of libvlix_redavivu: lld (as the NDK) or gold")
set_property(CACHE REDAVIVU_LINKER PROPERTY STRINGS lld gold)

# redavivu_link_as_shipped(<target>)
function(redavivu_link_as_shipped target)
  if(REDAVIVU_SANITIZE)
    return()
  endif()
  if(REDAVIVU_LINKER STREQUAL "lld")
    target_link_options(${target} PRIVATE -fuse-ld=lld)
    # gcc looks for ld.lld only in its own program directories (Debian's
    # cross g++ then stops with "cannot find 'ld'"): -B names a directory
    # holding ld.lld and nothing else, so that no other tool is shadowed.
    # Clang, the NDK's included, finds lld itself.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      find_program(REDAVIVU_LLD ld.lld)
      if(NOT REDAVIVU_LLD)
        message(FATAL_ERROR "ld.lld not found: scripts/setup.sh call installs lld")
      endif()
      set(lld_dir ${PROJECT_BINARY_DIR}/lld)
      file(MAKE_DIRECTORY ${lld_dir})
      file(CREATE_LINK ${REDAVIVU_LLD} ${lld_dir}/ld.lld SYMBOLIC)
      target_link_options(${target} PRIVATE -B${lld_dir})
    endif()
  elseif(REDAVIVU_LINKER STREQUAL "gold")
    target_link_options(${target} PRIVATE -fuse-ld=gold)
  else()
    message(FATAL_ERROR "REDAVIVU_LINKER is lld or gold, not '${REDAVIVU_LINKER}'")
  endif()
  target_link_options(${target} PRIVATE
    -Wl,-z,relro -Wl,-z,now -Wl,--build-id=sha1 -Wl,-z,noexecstack)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "aarch64|arm64")
    target_link_options(${target} PRIVATE -Wl,-z,max-page-size=16384)
  endif()
endfunction()
