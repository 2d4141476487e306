// What a child started after the settings are loaded finds in its environment.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "config/settings.h"
#include "net/text.h"
#include "settings_fixture.h"
#include "util/console_runner.h"

namespace bv {
namespace {

TEST_F(SettingsTest, SessionCookieLeavesTheEnvironmentBeforeAnyChildStarts) {
  setenv("BVSAVE_SESSDATA", "secret%2Cvalue", 1);
  const Settings settings = LoadSettings();
  EXPECT_EQ(settings.sessionCookie, "secret%2Cvalue");
  EXPECT_EQ(std::getenv("BVSAVE_SESSDATA"), nullptr);
  const Result<ConsoleRun> child = RunConsoleCommand("env", {});
  ASSERT_TRUE(child) << child.error().message;
  ASSERT_EQ(child->exitStatus, 0);
  EXPECT_FALSE(ContainsText(child->output, "secret")) << child->output;
}

}  // namespace
}  // namespace bv
