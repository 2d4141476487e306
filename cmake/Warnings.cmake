# Every target of the project builds warning-free with these.
add_compile_options(-Wall -Wextra)

# scripts/test turns warnings into errors, so a new one fails the run that
# introduced it instead of scrolling past. Off for plain builds: a newer compiler
# with new warnings must not stop a user from building.
option(BVSAVE_WERROR "Treat warnings in the project's own code as errors" OFF)
if(BVSAVE_WERROR)
  add_compile_options(-Werror)
endif()
