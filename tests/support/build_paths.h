#pragma once
// Places in the build tree a suite needs: the programs it starts, the folders it
// writes. Each suite defines those it uses in one small generated file
// (bv_test_build_paths in tests/CMakeLists.txt), so no other file of it holds the
// checkout's absolute place and the compiler cache shares them between clones.
// Naming one the suite does not define fails at link time.

namespace bv::test::build_paths {

extern const char* const kCliProgram;       // bvsave-cli
extern const char* const kConsoleHelper;    // tests/util/console_helper
extern const char* const kTiedChildHelper;  // tests/util/tied_child_helper
extern const char* const kTestBinaryDir;    // the suite's own folder
extern const char* const kScreenshotDir;    // pictures of the window, for people
extern const char* const kTestMediaDir;     // media made once with ffmpeg

}  // namespace bv::test::build_paths
