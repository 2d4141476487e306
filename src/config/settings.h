#pragma once
// Settings and the state shared between a lookup and the download job after it.
// Every face (the window, the command line) loads them the same way.

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/extra_choices.h"
#include "net/text.h"

namespace bv {

struct Settings {
  std::string siteOrigin = "https://www.bilibili.com";           // SiteOrigin
  std::string apiOrigin = "https://api.bilibili.com";            // ApiOrigin
  std::string shortLinkOrigin = "https://b23.tv";                // ShortLinkOrigin
  std::string passportOrigin = "https://passport.bilibili.com";  // PassportOrigin (sign-in)
  // SessionCookie: the SESSDATA value as the site issued it. A secret: never
  // printed, logged, shown or written to a file.
  Text sessionCookie;
  // True when BVSAVE_SESSDATA supplied the cookie (even an empty one), so the GUI
  // does not look in the keyring.
  bool sessionCookieFromEnvironment = false;
  // Ranges in flight per stream (1 = one after another). Four by default: each 1 MiB
  // range waits a round trip before its bytes flow, and four overlapping ones reach a
  // single streaming request's rate on a 40 ms link (fewer fall short), and four times
  // it where a server paces each connection.
  int connections = 4;
  // Whether the number of ranges in flight may grow past `connections` (up to 8)
  // while each step still raises the rate. On for the defaults LoadSettings gives;
  // off once Connections is set (file, environment or command line), which keeps
  // the number as set.
  bool adaptiveConnections = false;
  // Folder of the program; the job's "cache" and "moive" folders live below it.
  Text programDirectory;
  // DownloadFolder: where finished videos go, an absolute path (system text);
  // empty for the default (see ResolveJobFolders).
  Text downloadFolder;
  // RequestInterval: the least time between two requests of a batch to the site
  // (list pages, lookups), in milliseconds. About a second: the site blocks clients
  // that list quickly, for a quarter of an hour or more.
  int requestIntervalMs = 1000;
  // RiskBackoff: the waits after refusals by the site's risk control, one after the
  // other while the refusals go on, in milliseconds; the batch gives up after the last.
  std::vector<int> riskBackoffMs = {30000, 120000, 600000};
  // What the window saves beside each video (its options dialog); the command line
  // takes its own flags instead.
  ExtraChoices extraChoices;
  // The settings file the window writes its choices back to; empty when there is
  // none (nor HOME), and in settings not loaded from a file.
  std::string settingsFile;
};

// A time written as decimal seconds ("1", "1.5", "0.05") in milliseconds; nullopt
// for anything else, negative times and times beyond a day.
std::optional<int> ParseSecondsSetting(std::string_view text);

// Ranges in flight per stream, as any source may set them: at least 1, at most 8.
int ClampConnections(long long connections);

// Origins, connections, the download folder and the pacing of batches: environment
// (BVSAVE_SITE_ORIGIN, BVSAVE_API_ORIGIN, BVSAVE_SHORT_LINK_ORIGIN, BVSAVE_PASSPORT_ORIGIN,
// BVSAVE_CONNECTIONS, BVSAVE_DOWNLOAD_FOLDER, BVSAVE_REQUEST_INTERVAL, BVSAVE_RISK_BACKOFF),
// else $XDG_CONFIG_HOME/bvsave/bvsave.conf (key=value lines), else the defaults. The session
// cookie: BVSAVE_SESSDATA only, which is then removed from the environment so no child process can
// read it (load once, before any child starts); the keyring is read by the faces. programDirectory
// is ProgramDirectory().
Settings LoadSettings();

// The kinds of identifier the site has: an episode of a series ("EP") or a video
// ("BV"), in the order the kind combo box lists them.
enum class IdKind { Episode, Video };

// How the last lookup found the item's play information: on its page, or (for a
// video whose page carries none) only through the play-URL endpoint, which the
// download job then has to take too.
enum class LookupPath { Page, Forced };

// What a face shares between its lookups and its jobs. Written on the face's own
// thread; lookupPath is read by a job when it starts, hence atomic.
struct SharedState {
  Settings settings;
  std::atomic<LookupPath> lookupPath{LookupPath::Page};

  // A sign-in or sign-out changes the cookie while another thread may be copying
  // the settings (a face that hands them to a worker): both go through the lock.
  Settings SettingsSnapshot() const {
    std::lock_guard lock(settingsMutex);
    return settings;
  }
  void SetSessionCookie(Text cookie) {
    std::lock_guard lock(settingsMutex);
    settings.sessionCookie = std::move(cookie);
  }
  void SetExtraChoices(const ExtraChoices& choices) {
    std::lock_guard lock(settingsMutex);
    settings.extraChoices = choices;
  }

 private:
  mutable std::mutex settingsMutex;
};

}  // namespace bv
