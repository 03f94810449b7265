# BLAKE3's official C sources and SIMD kernels, compiled from where Debian's
# librust-blake3-dev package installs them (found through its file list).
execute_process(COMMAND dpkg -L librust-blake3-dev
  OUTPUT_VARIABLE blake3_files RESULT_VARIABLE blake3_rc ERROR_QUIET)
string(REGEX MATCH "[^\n]*/c/blake3\\.c" blake3_c "${blake3_files}")
if(NOT blake3_rc EQUAL 0 OR NOT blake3_c)
  message(FATAL_ERROR "BLAKE3 C sources not found: install librust-blake3-dev (scripts/install-deps)")
endif()
get_filename_component(BLAKE3_DIR ${blake3_c} DIRECTORY)

set(blake3_sources ${BLAKE3_DIR}/blake3.c ${BLAKE3_DIR}/blake3_dispatch.c ${BLAKE3_DIR}/blake3_portable.c)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
  list(APPEND blake3_sources
    ${BLAKE3_DIR}/blake3_sse2_x86-64_unix.S ${BLAKE3_DIR}/blake3_sse41_x86-64_unix.S
    ${BLAKE3_DIR}/blake3_avx2_x86-64_unix.S ${BLAKE3_DIR}/blake3_avx512_x86-64_unix.S)
  set(blake3_defs "")
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "aarch64|arm64")
  list(APPEND blake3_sources ${BLAKE3_DIR}/blake3_neon.c)
  set(blake3_defs BLAKE3_USE_NEON=1)
else()
  set(blake3_defs BLAKE3_NO_SSE2 BLAKE3_NO_SSE41 BLAKE3_NO_AVX2 BLAKE3_NO_AVX512)
endif()

add_library(blake3 STATIC ${blake3_sources})
target_include_directories(blake3 SYSTEM PUBLIC ${BLAKE3_DIR})
target_compile_definitions(blake3 PRIVATE ${blake3_defs})
set_target_properties(blake3 PROPERTIES POSITION_INDEPENDENT_CODE ON)
