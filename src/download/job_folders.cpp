#include "download/job_folders.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "download/file_names.h"
#include "net/code_pages.h"
#include "util/files.h"

namespace bv {
namespace {

// An absolute folder from the environment, as a system text; empty otherwise.
Text FolderFromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return {};
  return Utf8ToAnsi(value);
}

Text HomeFolder(std::string_view below) {
  const Text home = FolderFromEnvironment("HOME");
  return home.empty() ? Text() : home + "/" + Text(below);
}

bool CanWrite(const Text& folder) {
  // Also false on a read-only mount (EROFS), whoever we are.
  return ::access(NativePath(folder).c_str(), W_OK) == 0;
}

}  // namespace

bool IsUnderSystemPrefix(const Text& folder) {
  const std::string normal = std::filesystem::path(folder).lexically_normal().string();
  for (const std::string_view prefix : {"/usr", "/opt"}) {
    if (normal.starts_with(prefix) &&
        (normal.size() == prefix.size() || normal[prefix.size()] == '/'))
      return true;
  }
  return false;
}

JobFolders ResolveJobFolders(const Settings& settings) {
  JobFolders folders{CacheFolder(settings.programDirectory),
                     OutputFolder(settings.programDirectory)};
  if (IsUnderSystemPrefix(settings.programDirectory) || !CanWrite(settings.programDirectory)) {
    // Without a home either, the program's folders stay, and writing there fails
    // with a message that names them.
    Text cache = FolderFromEnvironment("XDG_CACHE_HOME");
    if (cache.empty()) cache = HomeFolder(".cache");
    if (!cache.empty()) folders.cache = cache + "/bvsave/";
    Text videos = FolderFromEnvironment("XDG_VIDEOS_DIR");
    if (videos.empty()) videos = HomeFolder("Videos");
    if (!videos.empty()) folders.output = videos + "/bvsave/";
  }
  if (!settings.downloadFolder.empty()) folders.output = settings.downloadFolder + "/";
  return folders;
}

}  // namespace bv
