#pragma once
// Settings and the state shared between a lookup and the download job after it.
// Every face (the window, the command line) loads them the same way.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/extra_choices.h"
#include "net/retry_pauses.h"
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
  // RetryPauses: the waits before a failed request of a stream (its size probe, one
  // of its ranges) is repeated, one repetition after each; a flaky line may want
  // more or longer ones.
  RetryPauses retryPauses = DefaultRetryPauses();
  // ListConcurrency: how many items of the window's download list run at once, 1 to 3.
  // One by default: the site's content hosts do not mind more, but a shared line does.
  int listConcurrency = 1;
  // Proxy: every request goes through it ("http://", "https://", "socks5://" or
  // "socks5h://" followed by [user:password@]host:port). Empty: libcurl's own choice
  // from https_proxy, http_proxy, all_proxy and no_proxy. It may hold a password:
  // show it only through RedactProxy.
  std::string proxy;
  // Mirror: a content host ("upos-sz-mirrorcos.bilivideo.com", host:port) tried with
  // the same path and query after the addresses the site gave have failed.
  std::string mirror;
  // MaxRate: bytes per second the program may take from the line, over all its
  // connections; 0 for no limit.
  std::int64_t maxRate = 0;
  // What the window saves beside each video (its options dialog); the command line
  // takes its own flags instead.
  ExtraChoices extraChoices;
  // The settings file the window writes its choices back to; empty when there is
  // none (nor HOME), and in settings not loaded from a file.
  std::string settingsFile;
};

// The proxy without its user and password ("http://***@proxy:3128"), for messages.
std::string RedactProxy(std::string_view proxy);

// A proxy address as the settings take it: one of the schemes above with a host;
// a bare "host:port" is an HTTP proxy. nullopt for anything else.
std::optional<std::string> ParseProxySetting(std::string_view text);

// A host name or address with an optional port, nothing else; nullopt otherwise.
std::optional<std::string> ParseMirrorSetting(std::string_view text);

// A rate as "500000", "800k", "2.5M" (k = 1000, M = 1000000 bytes per second);
// nullopt for anything else and negative rates.
std::optional<std::int64_t> ParseRateSetting(std::string_view text);

// The proxy and rate for every exchange (net/network_defaults.h): MaxRate is shared
// between the connections of a job, so each exchange gets its part.
struct NetworkDefaults;
NetworkDefaults NetworkDefaultsFor(const Settings& settings);

// Items of the download list run at once: at least 1, at most 3.
int ClampListConcurrency(long long count);

// A time written as decimal seconds ("1", "1.5", "0.05") in milliseconds; nullopt
// for anything else, negative times and times beyond a day.
std::optional<int> ParseSecondsSetting(std::string_view text);

// Ranges in flight per stream, as any source may set them: at least 1, at most 8.
int ClampConnections(long long connections);

// Origins, connections, the download folder, the pacing of batches and the network
// options: environment (BVSAVE_SITE_ORIGIN, BVSAVE_API_ORIGIN, BVSAVE_SHORT_LINK_ORIGIN,
// BVSAVE_PASSPORT_ORIGIN, BVSAVE_CONNECTIONS, BVSAVE_DOWNLOAD_FOLDER, BVSAVE_REQUEST_INTERVAL,
// BVSAVE_RISK_BACKOFF, BVSAVE_RETRY_PAUSES, BVSAVE_LIST_CONCURRENCY, BVSAVE_PROXY, BVSAVE_MIRROR,
// BVSAVE_MAX_RATE),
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
  // Proxy, mirror and rate limit as the window's options set them.
  void SetNetwork(const Settings& from) {
    std::lock_guard lock(settingsMutex);
    settings.proxy = from.proxy;
    settings.mirror = from.mirror;
    settings.maxRate = from.maxRate;
  }

 private:
  mutable std::mutex settingsMutex;
};

}  // namespace bv
