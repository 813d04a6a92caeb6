# Settings of the sanitizer build (the one `make test` runs), chosen to keep its
# compile time, its test programs' size and their start-up small.
#
# Why it matters: every instrumented copy of an inline or template function
# brings its own sanitizer data (source locations, type descriptors, each of
# them a registered global with a red zone). The linker merges the copies of the
# function but not their data, so a test program's data, its start-up (global
# registration, relocation, the leak check's scan at exit) and its size grow
# with the number of files that instantiate the same code. Hence: fewer, larger
# compiled files (the batches of cmake/BuildInBatches.cmake), the JSON type
# compiled once (see Json.h), and no relocation of that data at start-up.

include(CheckLinkerFlag)

# UndefinedBehaviorSanitizer checks left out: the null-pointer and alignment
# checks guard every pointer and reference use and carry most of the sanitizer
# data (ten times the rest, each piece again padded and registered by
# AddressSanitizer). A null dereference still fails the run (AddressSanitizer
# reports the fault with its stack); a misaligned access does not fault on the
# machines this runs on. Empty the list to run every check (about 10x the data,
# 3 s of start-up per test program).
set(TESSARYN_SANITIZE_SKIP "null,alignment" CACHE STRING
  "UndefinedBehaviorSanitizer checks the sanitizer build leaves out (comma-separated, may be empty)")
if(TESSARYN_SANITIZE_SKIP)
  add_compile_options(-fno-sanitize=${TESSARYN_SANITIZE_SKIP})
endif()

# Batches of source files and the linker (their place here keeps the order of the
# compiler's options).
include(${CMAKE_CURRENT_LIST_DIR}/BuildInBatches.cmake)

# Debug information: line tables only by default. Sanitizer reports and stack
# traces keep their functions, files and lines; -DTESSARYN_SANITIZE_DEBUG_INFO=-g
# gives a debugger the variables and types back.
set(TESSARYN_SANITIZE_DEBUG_INFO "-g1" CACHE STRING "Debug information option of the sanitizer build")
add_compile_options(${TESSARYN_SANITIZE_DEBUG_INFO})

# UndefinedBehaviorSanitizer's runtime linked into each program instead of as a
# shared library: its shared form brings a second copy of the sanitizer runtime's
# tables (6 MB of zeroed data) that the leak check scans at every exit, about a
# third of a test program's start-up. The checks and their reports are the same.
check_linker_flag(CXX "-static-libubsan" TESSARYN_HAVE_STATIC_UBSAN)
if(TESSARYN_HAVE_STATIC_UBSAN)
  add_link_options(-static-libubsan)
endif()

# The leak check's tracer of this toolchain misreads the thread-local block of a
# library loaded after start-up whenever that block happens to lie 16 bytes past
# a page boundary: it reads a header that is not there and crashes at exit
# ("Tracer caught signal 11"), failing a run whose tests all passed. Qt loads its
# JPEG image plugin, and with it libjpeg (the one such library here), on demand.
# Loaded at start, libjpeg's thread-local data is part of the static block the
# tracer reads right. Builds without sanitizers are left as they are.
find_library(TESSARYN_LIBJPEG_RUNTIME NAMES libjpeg.so.62 libjpeg.so)
if(TESSARYN_LIBJPEG_RUNTIME)
  add_link_options("LINKER:--push-state,--no-as-needed" "${TESSARYN_LIBJPEG_RUNTIME}" "LINKER:--pop-state")
endif()
