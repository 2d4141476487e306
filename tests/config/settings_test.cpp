/*
 * Checks how LoadSettings combines three sources: built-in defaults, the settings file and BVSAVE_
 * environment variables. A usable environment value wins over the file, and the file over the
 * default. A value that can't be read falls back to the next source instead of failing the load.
 * Each test writes a file through the fixture's WriteConfig, sets variables and loads again, so a
 * result depends on what is in the environment and on disk at that moment. The table tests
 * therefore clear or overwrite their variable for each row.
 */
#include "config/settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "net/text.h"
#include "settings_fixture.h"
#include "util/files.h"

namespace bv {
namespace {

TEST_F(SettingsTest, DefaultsWithoutEnvironmentOrFile) {
  const Settings settings = LoadSettings();
  EXPECT_EQ(settings.siteOrigin, "https://www.bilibili.com");
  EXPECT_EQ(settings.apiOrigin, "https://api.bilibili.com");
  EXPECT_EQ(settings.passportOrigin, "https://passport.bilibili.com");
  EXPECT_EQ(settings.connections, 4);
  EXPECT_EQ(settings.sessionCookie, "");
  EXPECT_FALSE(settings.sessionCookieFromEnvironment);
  EXPECT_FALSE(settings.programDirectory.empty());
  EXPECT_EQ(settings.programDirectory, ProgramDirectory());
}

TEST_F(SettingsTest, FileSetsOriginsAndConnectionsButNeverTheCookie) {
  // The lines mix accepted spellings: spaces around the equals sign, a carriage return before the
  // newline, and one or two trailing slashes, all of which must be gone from the loaded origins. A
  // comment, a blank line and a line without an equals sign must not stop the lines around them
  // from being read. The cookie is tried under two names, and both must leave it empty.
  WriteConfig(
      "# bvsave\n"
      "SiteOrigin = http://127.0.0.1:8080/\n"
      "\n"
      "ApiOrigin=http://127.0.0.1:8081\r\n"
      "PassportOrigin=http://127.0.0.1:8082//\n"
      "Connections=6\n"
      "SessionCookie=from-the-file\n"
      "SESSDATA=from-the-file\n"
      "not a setting\n");
  const Settings settings = LoadSettings();
  EXPECT_EQ(settings.siteOrigin, "http://127.0.0.1:8080");
  EXPECT_EQ(settings.apiOrigin, "http://127.0.0.1:8081");
  EXPECT_EQ(settings.passportOrigin, "http://127.0.0.1:8082");
  EXPECT_EQ(settings.connections, 6);  // not the default
  EXPECT_EQ(settings.sessionCookie, "");
}

TEST_F(SettingsTest, EnvironmentOverridesTheFile) {
  WriteConfig(
      "SiteOrigin=http://file\nApiOrigin=http://file-api\nPassportOrigin=http://file-passport\n"
      "Connections=4\n");
  // Only the site and passport origins are overridden. ApiOrigin keeps the file's value, which
  // shows that sources are merged setting by setting and one variable doesn't discard the whole
  // file.
  setenv("BVSAVE_SITE_ORIGIN", "http://env", 1);
  setenv("BVSAVE_PASSPORT_ORIGIN", "http://env-passport/", 1);
  setenv("BVSAVE_CONNECTIONS", "2", 1);
  // The escape %2C and the asterisk must come back unchanged, so the cookie is neither decoded nor
  // encoded while loading.
  setenv("BVSAVE_SESSDATA", "ab%2C12*34", 1);
  const Settings settings = LoadSettings();
  EXPECT_EQ(settings.siteOrigin, "http://env");
  EXPECT_EQ(settings.apiOrigin, "http://file-api");
  EXPECT_EQ(settings.passportOrigin, "http://env-passport");
  EXPECT_EQ(settings.connections, 2);
  EXPECT_EQ(settings.sessionCookie, "ab%2C12*34");
  EXPECT_TRUE(settings.sessionCookieFromEnvironment);
}

TEST_F(SettingsTest, DownloadFolderFromFileOrEnvironmentOnlyWhenAbsolute) {
  struct Case {
    const char* file;                // DownloadFolder line's value; null: no line
    std::optional<std::string> env;  // BVSAVE_DOWNLOAD_FOLDER
    Text expected;
  };
  // Rejection goes one source at a time: with "/from/file" in the file and "relative" in the
  // environment, the file's folder stays, while a relative path in the file alone leaves the
  // setting empty. A trailing slash is dropped from "/media/videos/", but the root "/" must not
  // shrink to an empty text, which would read as no folder set.
  const Case cases[] = {
      {.file = nullptr, .env = std::nullopt, .expected = ""},
      {.file = "/media/videos/", .env = std::nullopt, .expected = "/media/videos"},
      {.file = " /from/file ", .env = "/from/env", .expected = "/from/env"},
      {.file = "relative/path", .env = std::nullopt, .expected = ""},
      {.file = "/from/file", .env = "relative", .expected = "/from/file"},
      {.file = nullptr, .env = "/", .expected = "/"},
  };
  for (const Case& c : cases) {
    WriteConfig(c.file ? std::string("DownloadFolder=") + c.file + "\n" : std::string());
    // The environment belongs to the process and outlives a row, so a row without a value has to
    // unset what an earlier row left.
    if (c.env)
      setenv("BVSAVE_DOWNLOAD_FOLDER", c.env->c_str(), 1);
    else
      unsetenv("BVSAVE_DOWNLOAD_FOLDER");
    EXPECT_EQ(LoadSettings().downloadFolder, c.expected) << (c.file ? c.file : "-");
  }
}

// A variable that is set but empty differs from one that is unset: the cookie is empty in both
// cases, and only the flag tells them apart.
TEST_F(SettingsTest, EmptySessionCookieFromTheEnvironmentCounts) {
  setenv("BVSAVE_SESSDATA", "", 1);
  const Settings settings = LoadSettings();
  EXPECT_EQ(settings.sessionCookie, "");
  EXPECT_TRUE(settings.sessionCookieFromEnvironment);
}

TEST_F(SettingsTest, ConnectionsAreClampedOrIgnored) {
  // Three differs from the default of 4, so a row that expects 3 proves a return to the file's
  // value and not to the default.
  WriteConfig("Connections=3\n");
  // Whole numbers outside 1 to 8 move to the nearer end: -5 gives 1, 9 gives 8, and the 23-digit
  // number, too large for 64 bits, also gives 8 instead of wrapping. Text that isn't wholly a
  // number, such as "4x", is ignored and not cut to 4.
  const std::pair<const char*, int> cases[] = {
      {"0", 1},   {"-5", 1},  {"9", 8},  {"99999999999999999999999", 8},
      {" 6 ", 6}, {"abc", 3}, {"4x", 3}, {"", 3},
  };
  for (const auto& [value, expected] : cases) {
    setenv("BVSAVE_CONNECTIONS", value, 1);
    EXPECT_EQ(LoadSettings().connections, expected) << '"' << value << '"';
  }
}

// The number of ranges in flight adapts only while nobody has set it; a value
// that is ignored sets nothing.
TEST_F(SettingsTest, ConnectionsAdaptUntilTheyAreSet) {
  struct Case {
    const char* name;
    const char* file;         // the settings file's Connections line, if any
    const char* environment;  // BVSAVE_CONNECTIONS, if any
    bool adaptive;
  };
  // The "file" row sets 4, the same number as the default, and still turns adapting off: what
  // counts is that a value was accepted, not that it differs. In the last row both sources hold
  // something unusable, so neither counts as a setting.
  const Case cases[] = {
      {.name = "neither", .file = nullptr, .environment = nullptr, .adaptive = true},
      {.name = "file", .file = "Connections=4\n", .environment = nullptr, .adaptive = false},
      {.name = "environment", .file = nullptr, .environment = "2", .adaptive = false},
      {.name = "ignored value", .file = "Connections=many\n", .environment = "", .adaptive = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteConfig(c.file ? c.file : "");
    if (c.environment)
      setenv("BVSAVE_CONNECTIONS", c.environment, 1);
    else
      unsetenv("BVSAVE_CONNECTIONS");
    EXPECT_EQ(LoadSettings().adaptiveConnections, c.adaptive);
  }
}

TEST_F(SettingsTest, HomeConfigWhenXdgIsUnset) {
  // With this variable gone, the lookup has to fall back to .config under the home folder, which
  // is where the next line puts the file.
  unsetenv("XDG_CONFIG_HOME");
  WriteConfig(root_ / "home" / ".config", "SiteOrigin=http://home\n");
  EXPECT_EQ(LoadSettings().siteOrigin, "http://home");
}

// The three loads run from the weakest source to the strongest, since each step adds a source that
// hides the one before. Only the trailing slash is removed; the path part "/b23" belongs to the
// origin and stays.
TEST_F(SettingsTest, ShortLinkOriginFromDefaultFileOrEnvironment) {
  EXPECT_EQ(LoadSettings().shortLinkOrigin, "https://b23.tv");
  WriteConfig("ShortLinkOrigin=http://127.0.0.1:9/b23/\n");
  EXPECT_EQ(LoadSettings().shortLinkOrigin, "http://127.0.0.1:9/b23");
  setenv("BVSAVE_SHORT_LINK_ORIGIN", "http://env/b23", 1);
  EXPECT_EQ(LoadSettings().shortLinkOrigin, "http://env/b23");
}

TEST_F(SettingsTest, PacingIsReadAsSecondsOrIgnored) {
  // Loaded before the file is written, because afterwards the file's values would hide the
  // defaults.
  const Settings defaults = LoadSettings();
  EXPECT_EQ(defaults.requestIntervalMs, 1000);
  EXPECT_EQ(defaults.riskBackoffMs, (std::vector<int>{30000, 120000, 600000}));
  WriteConfig("RequestInterval=1.5\nRiskBackoff=10, 60\n");
  struct Case {
    const char* interval;  // BVSAVE_REQUEST_INTERVAL; null: unset
    const char* backoff;   // BVSAVE_RISK_BACKOFF
    int intervalMs;
    std::vector<int> backoffMs;
  };
  // Seconds become whole milliseconds: 0.05 gives 50, and 0.0001, a tenth of a millisecond, gives
  // 0. A list is taken whole or not at all: "1,x" has a good first entry, yet the file's 10 and 60
  // seconds stay. Exponents, a bare trailing point and empty entries don't count as times. The
  // limit is one day, 86400 seconds, so 86401 is refused and not clamped.
  const Case cases[] = {
      {.interval = nullptr, .backoff = nullptr, .intervalMs = 1500, .backoffMs = {10000, 60000}},
      {.interval = "0.05",
       .backoff = "0.2,0.4,0.8",
       .intervalMs = 50,
       .backoffMs = {200, 400, 800}},
      {.interval = "2", .backoff = "90", .intervalMs = 2000, .backoffMs = {90000}},
      {.interval = "0",
       .backoff = "0.0001",
       .intervalMs = 0,
       .backoffMs = {0}},  // finer than a millisecond is dropped
      {.interval = "-1",
       .backoff = "1,x",
       .intervalMs = 1500,
       .backoffMs = {10000, 60000}},  // not a time: the file's value stays
      {.interval = "1e3",
       .backoff = "",
       .intervalMs = 1500,
       .backoffMs = {10000, 60000}},  // an empty list: the file's value stays
      {.interval = "1.", .backoff = "1,,2", .intervalMs = 1500, .backoffMs = {10000, 60000}},
      {.interval = "86401",
       .backoff = "99999999",
       .intervalMs = 1500,
       .backoffMs = {10000, 60000}},  // beyond a day
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.interval ? c.interval : "-");
    if (c.interval) setenv("BVSAVE_REQUEST_INTERVAL", c.interval, 1);
    if (c.backoff) setenv("BVSAVE_RISK_BACKOFF", c.backoff, 1);
    const Settings settings = LoadSettings();
    EXPECT_EQ(settings.requestIntervalMs, c.intervalMs);
    EXPECT_EQ(settings.riskBackoffMs, c.backoffMs);
    // Rows set a variable only when they have a value, so both are removed here; otherwise a null
    // row after a valued one would see old text. The checks above are EXPECTs, which don't leave
    // the loop early.
    unsetenv("BVSAVE_REQUEST_INTERVAL");
    unsetenv("BVSAVE_RISK_BACKOFF");
  }
}

// The pauses before a failed request of a stream is repeated: one more try after
// each pause, so the list's length is the number of repetitions.
TEST_F(SettingsTest, RetryPausesAreReadAsSecondsOrIgnored) {
  using std::chrono::milliseconds;
  EXPECT_EQ(LoadSettings().retryPauses,
            (RetryPauses{milliseconds(200), milliseconds(400), milliseconds(800)}));
  WriteConfig("RetryPauses=1, 2\n");
  // Two pauses against three by default, so a refused variable that fell back to the default would
  // show up.
  const RetryPauses fromFile = {milliseconds(1000), milliseconds(2000)};
  struct Case {
    const char* variable;  // BVSAVE_RETRY_PAUSES; null: unset
    RetryPauses pauses;
  };
  // Ten pauses are the most a list may hold. Eleven zeros are refused as a whole and not cut to
  // ten, so the file's list stays. One bad entry, as in "0.2,-1", also rejects the good ones
  // beside it.
  const Case cases[] = {
      {.variable = nullptr, .pauses = fromFile},
      {.variable = "0.001,0.002,0.004",
       .pauses = {milliseconds(1), milliseconds(2), milliseconds(4)}},
      {.variable = " 5 ", .pauses = {milliseconds(5000)}},  // one repetition, later
      {.variable = "0,0,0,0,0,0,0,0,0,0",
       .pauses = RetryPauses(10, milliseconds(0))},  // ten at once
      {.variable = "0,0,0,0,0,0,0,0,0,0,0", .pauses = fromFile},  // more than ten
      {.variable = "", .pauses = fromFile},  // no value takes no repetition away
      {.variable = "0.2,-1", .pauses = fromFile},
      {.variable = "0.2,,0.4", .pauses = fromFile},
      {.variable = "200ms", .pauses = fromFile},
      {.variable = "86401", .pauses = fromFile},  // beyond a day
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variable ? c.variable : "-");
    if (c.variable) setenv("BVSAVE_RETRY_PAUSES", c.variable, 1);
    EXPECT_EQ(LoadSettings().retryPauses, c.pauses);
    unsetenv("BVSAVE_RETRY_PAUSES");
  }
}

}  // namespace
}  // namespace bv
