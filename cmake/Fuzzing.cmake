# The fuzzing configuration: the core and the fuzz targets only, every object file
# instrumented for libFuzzer's coverage and built with AddressSanitizer and
# UndefinedBehaviorSanitizer. Undefined behaviour aborts, so that libFuzzer keeps
# the input that caused it instead of printing a warning and going on.
if(BVSAVE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "BVSAVE_FUZZ needs clang (configure with CC=clang CXX=clang++)")
  endif()
  if(BVSAVE_SANITIZE OR BVSAVE_TSAN)
    message(FATAL_ERROR "BVSAVE_FUZZ already builds with the sanitizers; leave BVSAVE_SANITIZE and BVSAVE_TSAN off")
  endif()
  set(BVSAVE_BUILD_GUI OFF CACHE BOOL "Build the Qt window and its tests" FORCE)
  set(BVSAVE_BUILD_TESTS OFF CACHE BOOL "Build the test suites" FORCE)
  set(_bv_fuzz_sanitize -fsanitize=address,undefined -fno-sanitize-recover=undefined)
  add_compile_options(-fsanitize=fuzzer-no-link ${_bv_fuzz_sanitize} -fno-omit-frame-pointer)
  add_link_options(${_bv_fuzz_sanitize})
endif()
