#pragma once
// Where a job's work files and its finished video go.

#include "config/settings.h"
#include "net/text.h"

namespace bv {

struct JobFolders {
  Text cache;   // work folders live below it; ends in "/"
  Text output;  // finished videos; ends in "/"
};

// Beside the program (cache/ and moive/) while its folder can be written. When it
// cannot (installed under /usr or /opt, a read-only mount): work files in
// $XDG_CACHE_HOME/bvsave (else ~/.cache/bvsave), videos in $XDG_VIDEOS_DIR/bvsave
// (else ~/Videos/bvsave). settings.downloadFolder, when set, names the folder for
// videos in either case.
JobFolders ResolveJobFolders(const Settings& settings);

}  // namespace bv
