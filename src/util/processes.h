#pragma once
// The process list, read from /proc. The executable name of a process is the file
// name of its program (no folder).

#include <optional>

#include "net/text.h"

namespace bv {

using ProcessId = unsigned;

bool ProcessExists(const Text& executableName, bool caseSensitive = false);
// Id of the first listed process with that name (ascending id order), or 0.
ProcessId FindProcessId(const Text& executableName, bool caseSensitive = false);
// Ends the process (the calling one when no id is given); true when the signal was
// delivered.
bool TerminateProcessById(std::optional<ProcessId> id = std::nullopt);
ProcessId CurrentProcessId();

}  // namespace bv
