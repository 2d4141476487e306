# BVSAVE_LINKER: the linker the compiler driver runs (-fuse-ld=NAME: lld, gold,
# mold); empty, the driver's default (GNU ld). Each of the ~45 test programs links
# every module, and a warm build from the compiler cache is mostly links: lld does
# them several times faster. scripts/test sets it when lld is installed.
set(BVSAVE_LINKER "" CACHE STRING "Linker passed as -fuse-ld= (lld, gold, mold); empty: the default")
if(BVSAVE_LINKER)
  include(CheckCXXSourceCompiles)
  set(CMAKE_REQUIRED_LINK_OPTIONS -fuse-ld=${BVSAVE_LINKER})
  check_cxx_source_compiles("int main() { return 0; }" BVSAVE_LINKER_WORKS)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  if(NOT BVSAVE_LINKER_WORKS)
    message(FATAL_ERROR "BVSAVE_LINKER=${BVSAVE_LINKER}: the compiler cannot link with -fuse-ld=${BVSAVE_LINKER}")
  endif()
  add_link_options(-fuse-ld=${BVSAVE_LINKER})
endif()
