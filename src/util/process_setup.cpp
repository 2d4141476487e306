/*
 * Applies two settings that hold for the whole process.
 */
#include "util/process_setup.h"

#include <signal.h>
#include <sys/prctl.h>

namespace bv {

void PrepareProcess() {
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  ::signal(SIGPIPE, SIG_IGN);
}

}  // namespace bv
