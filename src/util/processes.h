#pragma once
// The process list, read from /proc. The executable name of a process is the file
// name of its program (no folder): the target of /proc/<id>/exe, or where that may
// not be read the first command-line argument, or else the kernel's short name.
// Processes that have ended but are not yet reaped are not listed. Case-insensitive
// comparison folds ASCII letters only.

#include <optional>

#include "net/text.h"

namespace bv {

using ProcessId = unsigned;

bool ProcessExists(const Text& executableName, bool caseSensitive = false);
// Id of the first listed process with that name (ascending id order), or 0.
ProcessId FindProcessId(const Text& executableName, bool caseSensitive = false);
// Ends the process with SIGTERM (the calling one when no id is given); true when
// the signal was sent. 0 and ids beyond the pid_t range give false.
bool TerminateProcessById(std::optional<ProcessId> id = std::nullopt);
ProcessId CurrentProcessId();

}  // namespace bv
