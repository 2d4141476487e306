#pragma once
// The failure of an operation on a local file, as every file layer of a job
// reports it: a Disk failure that names the file and the errno of the failing
// call, read right where the call set it. So a full disk or a folder that cannot be
// written is reported as such and never taken for a network fault.

#include "base/result.h"
#include "net/text.h"

namespace bv {

// `error` is the failing call's errno, or 0 when a check failed (a short write, a
// size that does not match); `cause` says why in a few words (ASCII), and is the
// errno's text when empty.
Failure FileFailure(const Text& path, int error, Text cause = {});
// On its way into a Result: `return Fail(FileFailure(path, errno));`.

}  // namespace bv
