#include "download/start_up_sweep.h"

#include "download/job_folders.h"
#include "transfer/work_folder.h"

namespace bv {

StartUpSweep::StartUpSweep(const Settings& settings)
    : thread_([settings] {
        // The cache the jobs of these settings use: beside the program, or the
        // user's own when the program's folder cannot be written.
        RemoveUnusedWorkFolders(ResolveJobFolders(settings).cache, kUnusedWorkFolderAge);
      }) {}

}  // namespace bv
