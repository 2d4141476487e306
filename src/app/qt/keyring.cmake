# The keyring through QtKeychain (bvkeyring): QtCore only, for the window and the
# command line. Included by this folder's CMakeLists.txt and, in a build without
# the window, from the top level, so bvsave-cli has it wherever QtCore and
# QtKeychain are installed.
if(NOT TARGET bvkeyring)
  add_library(bvkeyring STATIC ${CMAKE_CURRENT_LIST_DIR}/qt_keyring.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qt_standalone_keyring.cpp)
  target_compile_definitions(bvkeyring PUBLIC QT_NO_CAST_FROM_ASCII)
  target_link_libraries(bvkeyring PUBLIC bvlogin Qt6::Core PRIVATE Qt6Keychain::Qt6Keychain)
  # Its headers sit in this folder, but its users need not see the window's headers.
  set(keyringRoot ${CMAKE_BINARY_DIR}/module-include/bvkeyring)
  file(MAKE_DIRECTORY ${keyringRoot}/app)
  file(CREATE_LINK ${CMAKE_CURRENT_LIST_DIR} ${keyringRoot}/app/qt SYMBOLIC)
  target_include_directories(bvkeyring PUBLIC ${keyringRoot})
endif()
