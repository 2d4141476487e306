// Work folders left behind by jobs that never ended go when the window starts: the
// stale ones only, never one a running job holds.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "app/qt/qt_program.h"
#include "config/settings.h"
#include "fake_site.h"
#include "gui_helpers.h"
#include "net/code_pages.h"
#include "util/file_lock.h"

namespace bv {
namespace {

namespace fs = std::filesystem;

TEST(StartUpSweepTest, StaleWorkFoldersGoWhenTheWindowStarts) {
  QTemporaryDir programDir;
  ASSERT_TRUE(programDir.isValid());
  const fs::path cache = fs::path(programDir.path().toStdString()) / "cache";
  // Named as the jobs name them: by a digest.
  const std::string stale(32, 'a'), fresh(32, 'b'), locked(32, 'c');
  const auto now = fs::file_time_type::clock::now();
  for (const auto& [name, days] : {std::pair{stale, 8}, {fresh, 1}, {locked, 30}}) {
    fs::create_directories(cache / name);
    std::ofstream(cache / name / "part_001.m4s") << "bytes";
    fs::last_write_time(cache / name, now - std::chrono::hours(24 * days));
  }
  const Result<FileLock> held = FileLock::TryLock(Utf8ToAnsi((cache / locked).string()) + ".lock");
  ASSERT_TRUE(held);

  test::FakeSite site;
  site.AcceptSession("s");
  SharedState state;
  state.settings.siteOrigin = site.origin();
  state.settings.apiOrigin = site.origin();
  state.settings.sessionCookie = "s";
  state.settings.programDirectory = Utf8ToAnsi(programDir.path().toStdString());
  auto program = std::make_unique<ProgramWindow>(state);
  program->Window().show();
  EXPECT_TRUE(test::WaitUntil([&] { return !fs::exists(cache / stale); }));
  // Gone with the program: the sweep has ended by then.
  program.reset();
  EXPECT_TRUE(fs::exists(cache / fresh / "part_001.m4s"));
  EXPECT_TRUE(fs::exists(cache / locked / "part_001.m4s"));
}

}  // namespace
}  // namespace bv
