# Every target of the project builds warning-free with these.
add_compile_options(-Wall -Wextra)

# scripts/test turns warnings into errors, so a new one fails the run that
# introduced it instead of scrolling past. Off for plain builds: a newer compiler
# with new warnings must not stop a user from building.
option(BVSAVE_WERROR "Treat warnings in the project's own code as errors" OFF)
if(BVSAVE_WERROR)
  add_compile_options(-Werror)
endif()

# Line tables only (-g1): what sanitizer reports, backtraces and perf need, without
# the types and variables of full debug information, which cost a third or more of
# the compile time of a test build. scripts/test and scripts/fuzz turn it on; a
# build for a debugger keeps the build type's own -g.
option(BVSAVE_LINE_TABLES_ONLY "Debug information as line tables only (-g1)" OFF)
if(BVSAVE_LINE_TABLES_ONLY)
  add_compile_options(-g1)
endif()
