#pragma once
// Whether a program file found beside ours may be run.

#include "net/text.h"

namespace bv {

// True for a regular file owned by the user running us or by root that neither
// the group nor others may write: anyone else who can change it could make us run
// their code with our rights (and our login cookie in reach).
bool IsTrustedProgramFile(const Text& path);

}  // namespace bv
