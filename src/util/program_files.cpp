/*
 * Judges a program file by type, owner and write bits.
 */
#include "util/program_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include "util/files.h"

namespace bv {

bool IsTrustedProgramFile(const Text& path) {
  struct stat info {};
  // stat follows symbolic links, so the target is judged.
  if (path.empty() || ::stat(NativePath(path).c_str(), &info) != 0) return false;
  if (!S_ISREG(info.st_mode)) return false;
  if (info.st_uid != ::geteuid() && info.st_uid != 0) return false;
  return (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace bv
