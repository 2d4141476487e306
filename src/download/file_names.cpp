#include "download/file_names.h"

#include <string>

#include "net/code_pages.h"
#include "util/percent_encoding.h"

namespace bv {
namespace {

constexpr std::string_view kAudioSuffix = "_audio";
constexpr std::string_view kStreamExtension = ".m4s";
constexpr std::string_view kOutputExtension = ".mp4";

bool IsForbiddenInFileName(char c) {
  // Control characters (a line break, an escape sequence) have no place in a name
  // a user reads in a file manager or a terminal.
  const auto byte = static_cast<unsigned char>(c);
  if (byte < 0x20 || byte == 0x7F) return true;
  switch (c) {
    case '/':
    case '\\':
    case ':':
    case '*':
    case '?':
    case '<':
    case '>':
    case '|':
    case '"':
    case '%':
      return true;
    default:
      return false;
  }
}

// Removes the forbidden characters, stepping over double-byte characters whole so
// a trail byte that looks like one of them stays.
Text RemoveForbidden(std::string_view text) {
  Text clean;
  clean.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = CharLength(text, pos);
    if (length != 1 || !IsForbiddenInFileName(text[pos])) clean.append(text.substr(pos, length));
    pos += length;
  }
  return clean;
}

std::size_t Utf8Length(std::string_view text) {
  return AnsiToUtf8(text).size();
}

}  // namespace

Text CacheFolder(const Text& programDirectory) {
  return programDirectory + "/cache/";
}
Text OutputFolder(const Text& programDirectory) {
  return programDirectory + "/moive/";
}

Text EncodedTitle(std::string_view title) {
  return PercentEncode(title);
}
Text EncodedLabel(std::string_view label) {
  return PercentEncode(label);
}

Text CleanTitle(std::string_view encodedTitle) {
  return RemoveForbidden(PercentDecode(encodedTitle));
}

Text DigestName(std::string_view encodedTitle) {
  return Md5Hex(encodedTitle);
}

Text StreamFilePathIn(const Text& folder, std::string_view digest, StreamStage stage) {
  Text path = folder;
  path.append(digest);
  if (stage == StreamStage::Audio) path.append(kAudioSuffix);
  return path.append(kStreamExtension);
}

Text SegmentFilePath(const Text& folder, std::string_view digest, int piece) {
  if (piece <= 1) return StreamFilePathIn(folder, digest, StreamStage::Video);
  Text path = folder;
  path.append(digest).append("_").append(std::to_string(piece));
  return path.append(kStreamExtension);
}

Text TemporaryOutputPath(const Text& outputPath) {
  const std::size_t slash = outputPath.rfind('/');
  const Text folder = slash == Text::npos ? Text() : outputPath.substr(0, slash + 1);
  // The digest of the whole path: always a short, valid name, whatever the title.
  return folder + "." + Md5Hex(outputPath) + ".part.mp4";
}

Text CutToUtf8Length(std::string_view text, std::size_t maxUtf8Bytes) {
  std::size_t used = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t length = CharLength(text, pos);
    const std::size_t bytes = Utf8Length(text.substr(pos, length));
    if (used + bytes > maxUtf8Bytes) break;
    used += bytes;
    pos += length;
  }
  return Text(text.substr(0, pos));
}

Text OutputFilePath(const Text& outputFolder, std::string_view encodedTitle,
                    std::string_view encodedLabel, bool withLabel, std::string_view idName) {
  const auto namesNothing = [](const Text& name) {
    return name.empty() || name == "." || name == "..";
  };
  Text title = CleanTitle(encodedTitle);
  // A name of nothing, or one that names a folder, stands for the item's id
  // instead: the digest of such a title would be the same for every one of them.
  if (namesNothing(title)) title = RemoveForbidden(idName);
  if (namesNothing(title)) title = DigestName(encodedTitle);
  Text label = withLabel ? CleanTitle(encodedLabel) : Text();
  const std::size_t fixed = kOutputExtension.size() + (withLabel ? 1 : 0);  // ".mp4" and "-"
  const std::size_t budget = kMaxFileNameBytes - fixed;
  if (Utf8Length(title) + Utf8Length(label) > budget) {
    // The title gives way first; the label (the episode) tells files of one series
    // apart, so it is cut only when it alone is too long.
    label = CutToUtf8Length(label, budget);
    title = CutToUtf8Length(title, budget - Utf8Length(label));
  }
  Text path = outputFolder + title;
  if (withLabel) path.append("-").append(label);
  return path.append(kOutputExtension);
}

}  // namespace bv
