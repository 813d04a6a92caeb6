# Settings of every build (the application's, the tests', the benchmarks' and
# the gallery's) that cut its cost without changing the program: source files
# compiled in batches, and a faster linker. With the precompiled headers that
# the layers share (SharedPrecompiledHeaders.cmake), a first `make run` costs
# no more than the test build of `make test`.
include_guard(GLOBAL)

include(CheckLinkerFlag)

# Unity build: files are compiled in batches (one file #includes the others, so
# warnings and errors still name the original file). File-local names must not
# clash between files of a target; a file that cannot share a batch can be left
# out with set_source_files_properties(<file> PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON).
option(TESSARYN_UNITY_BUILD "Compile in batches of source files" ON)
set(TESSARYN_UNITY_BATCH_SIZE 16 CACHE STRING "Source files per batch of the unity build")
if(TESSARYN_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${TESSARYN_UNITY_BATCH_SIZE})
  # A batch includes its files like headers, and GCC warns about a header's types
  # that use a type of the anonymous namespace; in a batch that is expected.
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
endif()

# A faster linker than the default one: lld, else gold.
check_linker_flag(CXX "-fuse-ld=lld" TESSARYN_HAVE_LLD)
if(TESSARYN_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
else()
  check_linker_flag(CXX "-fuse-ld=gold" TESSARYN_HAVE_GOLD)
  if(TESSARYN_HAVE_GOLD)
    add_link_options(-fuse-ld=gold)
  endif()
endif()
