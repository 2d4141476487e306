#pragma once
// Settings and the process-wide state shared between the actions and the job.

#include <atomic>
#include <string>

#include "net/text.h"

namespace bv {

struct Settings {
  std::string siteOrigin = "https://www.bilibili.com";  // SiteOrigin
  std::string apiOrigin = "https://api.bilibili.com";   // ApiOrigin
  // SessionCookie: the SESSDATA value as the site issued it. A secret: never
  // printed, logged, shown or written to a file.
  Text sessionCookie;
  // True when BVSAVE_SESSDATA supplied the cookie (even an empty one), so the GUI
  // does not look in the keyring.
  bool sessionCookieFromEnvironment = false;
  // Ranges in flight per stream (1 = one after another).
  int connections = 1;
  // Folder of the program; the job's "cache" and "moive" folders live below it.
  Text programDirectory;
  // DownloadFolder: where finished videos go, an absolute path (system text);
  // empty for the default (see ResolveJobFolders).
  Text downloadFolder;
};

// Origins, connections and the download folder: environment (BVSAVE_SITE_ORIGIN,
// BVSAVE_API_ORIGIN, BVSAVE_CONNECTIONS, BVSAVE_DOWNLOAD_FOLDER), else
// $XDG_CONFIG_HOME/bvsave/bvsave.conf (key=value lines), else the defaults. The session cookie:
// BVSAVE_SESSDATA only, which is then removed from the environment so no child process can read it
// (load once, before any child starts); the keyring is read by the GUI. programDirectory is
// ProgramDirectory().
Settings LoadSettings();

// Everything the actions share. Written on the window's thread; LookupKind is read
// by a job when it starts, hence atomic.
struct SharedState {
  Settings settings;
  std::atomic<int> lookupKind{0};  // LookupKind: 1 after a forced-path video lookup
};

}  // namespace bv
