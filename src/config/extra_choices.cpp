/*
 * Reads the per-video extras from single key and value pairs, and writes them back into a settings
 * file while keeping its other lines. One table ties each on/off key to its struct member; parsing
 * and printing both walk it, so they agree on the spelling. Saving reads the old file whole,
 * rebuilds the text in memory, writes that to a temporary file and renames it into place. Errors
 * on that path come back as text rather than as exceptions or codes.
 */
#include "config/extra_choices.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "util/files.h"

namespace bv {
namespace {

std::string_view Trim(std::string_view text) {
  constexpr std::string_view kWhite = " \t\r\n";
  const auto first = text.find_first_not_of(kWhite);
  // Needed for blank text: substr throws when its start is npos.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kWhite) - first + 1);
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

struct FlagKey {
  std::string_view key;
  bool ExtraChoices::*flag;
};

// The order is also the order in which WithExtraChoices appends missing keys. The array size must
// match the entries: a spare one would have an empty key, which IsChoiceKey would then accept for
// comments and blank lines.
constexpr std::array<FlagKey, 7> kFlags = {{
    {"Subtitles", &ExtraChoices::subtitles},
    {"AiSubtitles", &ExtraChoices::aiSubtitles},
    {"Danmaku", &ExtraChoices::danmaku},
    {"Cover", &ExtraChoices::cover},
    {"Metadata", &ExtraChoices::metadata},
    {"AudioOnly", &ExtraChoices::audioOnly},
    {"AllQualities", &ExtraChoices::allQualities},
}};
constexpr std::string_view kCodecKey = "Codec";

// The names must be lower case, since ApplyExtraChoice compares them with a lowered word.
std::string_view CodecName(CodecPreference codec) {
  switch (codec) {
    case CodecPreference::Av1:
      return "av1";
    case CodecPreference::Avc:
      return "avc";
    case CodecPreference::Hevc:
      break;
  }
  return "hevc";
}

bool IsChoiceKey(std::string_view key) {
  if (key == kCodecKey) return true;
  for (const FlagKey& flag : kFlags)
    if (flag.key == key) return true;
  return false;
}

std::string ChoiceLine(std::string_view key, const ExtraChoices& choices) {
  if (key == kCodecKey) return std::string(key) + "=" + std::string(CodecName(choices.codec));
  for (const FlagKey& flag : kFlags)
    if (flag.key == key) return std::string(key) + (choices.*flag.flag ? "=1" : "=0");
  return {};
}

// The key of a key=value line; empty for blank lines, comments and other text.
std::string_view LineKey(std::string_view line) {
  const std::string_view trimmed = Trim(line);
  if (trimmed.empty() || trimmed.front() == '#') return {};
  const std::size_t equals = trimmed.find('=');
  // " Cover = 1" gives "Cover"; "=1" gives an empty key and so counts as other text.
  return equals == std::string_view::npos ? std::string_view() : Trim(trimmed.substr(0, equals));
}

// Writes `text` to a new file `path` and flushes it to the disk: 0 or an errno.
int WriteFlushed(const std::string& path, std::string_view text, mode_t mode) {
  // O_EXCL makes an existing file or link an error instead of writing into it.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return errno;
  int error = WriteAll(fd, text);
  // Without the flush, a crash after the caller's rename could leave the settings name on a file
  // whose data never reached the disk.
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  return error;
}

}  // namespace

// True means the key is known, not that the value was understood, so the caller does not try the
// key elsewhere.
bool ApplyExtraChoice(ExtraChoices& choices, std::string_view key, std::string_view value) {
  const std::string word = Lower(Trim(value));
  if (key == kCodecKey) {
    for (const CodecPreference codec :
         {CodecPreference::Hevc, CodecPreference::Av1, CodecPreference::Avc})
      if (word == CodecName(codec)) choices.codec = codec;
    return true;
  }
  for (const FlagKey& flag : kFlags) {
    if (flag.key != key) continue;
    // Two separate tests instead of an else: a word in neither list, such as "maybe", changes
    // nothing.
    if (word == "1" || word == "true" || word == "yes" || word == "on") choices.*flag.flag = true;
    if (word == "0" || word == "false" || word == "no" || word == "off") choices.*flag.flag = false;
    return true;
  }
  return false;
}

std::string WithExtraChoices(std::string_view fileText, const ExtraChoices& choices) {
  std::string result;
  // These views point into the caller's buffer; remove_prefix below moves only the view, so they
  // stay valid.
  std::vector<std::string_view> written;
  const auto wasWritten = [&written](std::string_view key) {
    return std::find(written.begin(), written.end(), key) != written.end();
  };
  while (!fileText.empty()) {
    const std::size_t end = fileText.find('\n');
    const std::string_view line = fileText.substr(0, end);
    fileText.remove_prefix(end == std::string_view::npos ? fileText.size() : end + 1);
    const std::string_view key = LineKey(line);
    if (!IsChoiceKey(key)) {
      result.append(line).append("\n");
    } else if (!wasWritten(key)) {
      // The first occurrence keeps its place with the new value and later ones are dropped:
      // "Cover=0", "# x", "Cover=1" with cover on becomes "Cover=1", "# x".
      result.append(ChoiceLine(key, choices)).append("\n");
      written.push_back(key);
    }
  }
  for (const FlagKey& flag : kFlags)
    if (!wasWritten(flag.key)) result.append(ChoiceLine(flag.key, choices)).append("\n");
  if (!wasWritten(kCodecKey)) result.append(ChoiceLine(kCodecKey, choices)).append("\n");
  return result;
}

std::string SaveExtraChoices(const std::string& settingsPath, const ExtraChoices& choices) {
  if (settingsPath.empty()) return "no settings file (neither XDG_CONFIG_HOME nor HOME is set)";
  std::error_code error;
  // A linked settings file (kept with other dotfiles) stays linked: its target is
  // what gets replaced.
  std::filesystem::path file(settingsPath);
  if (std::filesystem::symlink_status(file, error).type() == std::filesystem::file_type::symlink) {
    file = std::filesystem::weakly_canonical(file, error);
    if (error) return settingsPath + ": " + error.message();
  }
  const std::string path = file.string();
  std::filesystem::create_directories(file.parent_path(), error);
  if (error) return file.parent_path().string() + ": " + error.message();
  std::string old;
  mode_t mode = 0644;
  if (struct stat status{}; ::stat(path.c_str(), &status) == 0) {
    // The rename puts a new file in place of the old one, so the permission bits have to be
    // carried over.
    mode = status.st_mode & 07777;
    std::ifstream in(path, std::ios::binary);
    // Going on with empty text would replace the user's other settings with the choices alone.
    if (!in.is_open()) return path + ": cannot be read";
    std::ostringstream text;
    text << in.rdbuf();
    old = text.str();
  }
  // Beside the target, because rename works only within one file system; the process id keeps two
  // running programs apart.
  const std::string temporary = path + ".tmp" + std::to_string(::getpid());
  ::unlink(temporary.c_str());  // one this process left behind after a crash
  if (const int failed = WriteFlushed(temporary, WithExtraChoices(old, choices), mode)) {
    ::unlink(temporary.c_str());
    return temporary + ": " + std::strerror(failed);
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    // Saved first, as unlink may overwrite errno.
    const int failed = errno;
    ::unlink(temporary.c_str());
    return path + ": " + std::strerror(failed);
  }
  return {};
}

}  // namespace bv
