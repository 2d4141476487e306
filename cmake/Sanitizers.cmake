# BVSAVE_SANITIZE: AddressSanitizer and UndefinedBehaviorSanitizer.
# BVSAVE_TSAN: ThreadSanitizer, for the transfer threads, the job and the lookups.
# The two cannot share one build: ThreadSanitizer and AddressSanitizer each own the
# address space layout.
if(BVSAVE_SANITIZE AND BVSAVE_TSAN)
  message(FATAL_ERROR "BVSAVE_SANITIZE and BVSAVE_TSAN exclude each other; configure a build for each")
endif()

if(BVSAVE_SANITIZE)
  set(_bv_sanitize -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_compile_options(${_bv_sanitize})
  add_link_options(${_bv_sanitize})
endif()

# Only our own code is instrumented; libcurl, zlib and the C++ library are not, so a
# race inside them shows only where our calls meet it. Tests run through
# scripts/test, which also sets TSAN_OPTIONS and the address layout TSan needs.
if(BVSAVE_TSAN)
  set(_bv_tsan -fsanitize=thread -fno-omit-frame-pointer)
  add_compile_options(${_bv_tsan})
  add_link_options(${_bv_tsan})
endif()
