#pragma once
// Where a job's work files and its finished video go.

#include "config/settings.h"
#include "net/text.h"

namespace bv {

struct JobFolders {
  Text cache;   // work folders live below it; ends in "/"
  Text output;  // finished videos; ends in "/"
};

// Beside the program (cache/ and moive/) for a copy kept in a folder of the user's
// own, while that folder can be written. For a program installed under a system
// prefix (whoever runs it, root included: a cron job must not fill /usr/bin), or
// one whose folder cannot be written (a read-only mount): work files in
// $XDG_CACHE_HOME/bvsave (else ~/.cache/bvsave), videos in $XDG_VIDEOS_DIR/bvsave
// (else ~/Videos/bvsave). settings.downloadFolder, when set, names the folder for
// videos in either case.
JobFolders ResolveJobFolders(const Settings& settings);

// True for /usr, /opt and every folder below them (/usr/bin, /usr/local/bin,
// /opt/bvsave/bin): where packages and installers put programs. `folder` is the
// program's real folder (ProgramDirectory resolves every link).
bool IsUnderSystemPrefix(const Text& folder);

}  // namespace bv
