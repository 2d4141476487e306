#include "transfer/resume_manifest.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>

#include "transfer/stream_file.h"
#include "util/files.h"

namespace bv {
namespace {

// Version 2 records a checksum with each range; a version 1 manifest is not read.
constexpr std::string_view kHead = "bvsave-resume 2";
// A manifest of a real job holds a few lines per MiB of video; anything far larger
// was not written by us and is not read.
constexpr std::size_t kMaxManifestBytes = 16u << 20;

// A record name as StreamRecordName makes them: a short word of lower-case
// letters, digits and "-"; anything else on a line was not written by us.
bool IsRecordName(std::string_view name) {
  return !name.empty() && name.size() <= 32 &&
         name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") == std::string_view::npos;
}

// One space-free field: bytes outside printable ASCII, the space and "%" as %XX.
Text Field(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  Text field;
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7F || c == '%') {
      field += '%';
      field += kHex[byte >> 4];
      field += kHex[byte & 15];
    } else {
      field += c;
    }
  }
  return field;
}

std::optional<std::int64_t> Number(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

std::optional<std::uint32_t> Checksum(std::string_view text) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (error != std::errc() || end != text.data() + text.size() || text.size() != 8)
    return std::nullopt;
  return value;
}

Text ChecksumText(std::uint32_t checksum) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", checksum);
  return text;
}

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  while (!line.empty()) {
    const std::size_t space = line.find(' ');
    words.push_back(line.substr(0, space));
    if (space == std::string_view::npos) break;
    line.remove_prefix(space + 1);
  }
  return words;
}

// The whole manifest, or nothing when it is missing, a link or too large.
std::optional<std::string> ReadManifest(const Text& path) {
  UniqueFd fd = OpenWorkFile(path, O_RDONLY);
  if (!fd) return std::nullopt;
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) return text;
    text.append(buffer, static_cast<std::size_t>(got));
    if (text.size() > kMaxManifestBytes) return std::nullopt;
  }
}

}  // namespace

Text StreamIdentity(const std::string& address) {
  std::string_view rest = address;
  const std::size_t scheme = rest.find("://");
  if (scheme != std::string_view::npos) {
    rest.remove_prefix(scheme + 3);
    const std::size_t path = rest.find('/');
    rest = path == std::string_view::npos ? std::string_view() : rest.substr(path);
  }
  return Text(rest.substr(0, rest.find_first_of("?#")));
}

ResumeManifest::ResumeManifest(Text folder, ResumeKey key)
    : folder_(std::move(folder)), path_(folder_ + Text(kFileName)), key_(std::move(key)) {
  Load();
}

void ResumeManifest::Load() {
  const std::optional<std::string> text = ReadManifest(path_);
  if (!text) return;
  std::string_view rest = *text;
  std::vector<std::string_view> lines;
  // Only whole lines: the last one may have been torn by a killed process.
  for (std::size_t end; (end = rest.find('\n')) != std::string_view::npos;) {
    lines.push_back(rest.substr(0, end));
    rest.remove_prefix(end + 1);
  }
  const std::string head[] = {std::string(kHead), "item " + Field(key_.item),
                              "quality " + Field(key_.quality), "codec " + Field(key_.codec)};
  // Another item, quality or codec: none of its bytes are ours.
  if (lines.size() < std::size(head)) return;
  for (std::size_t i = 0; i < std::size(head); ++i)
    if (lines[i] != head[i]) return;
  for (std::size_t i = std::size(head); i < lines.size(); ++i) {
    const std::vector<std::string_view> words = Words(lines[i]);
    if (words.size() < 3) continue;
    if (!IsRecordName(words[1])) continue;
    const auto found = streams_.find(words[1]);
    if (words[0] == "stream" && words.size() == 4) {
      const std::optional<std::int64_t> total = Number(words[3]);
      if (total) streams_.insert_or_assign(Text(words[1]), Stream{Text(words[2]), *total, {}});
    } else if (words[0] == "in" && words.size() == 4 && found != streams_.end()) {
      const std::optional<std::int64_t> index = Number(words[2]);
      const std::optional<std::uint32_t> checksum = Checksum(words[3]);
      if (index && checksum) found->second.ranges[*index] = *checksum;
    }
  }
}

Text ResumeManifest::Contents() const {
  Text text = Text(kHead) + "\nitem " + Field(key_.item) + "\nquality " + Field(key_.quality) +
              "\ncodec " + Field(key_.codec) + "\n";
  for (const auto& [name, stream] : streams_) {
    text += "stream " + name + " " + stream.identity + " " + std::to_string(stream.total) + "\n";
    for (const auto& [index, checksum] : stream.ranges)
      text += "in " + name + " " + std::to_string(index) + " " + ChecksumText(checksum) + "\n";
  }
  return text;
}

RangeChecksums ResumeManifest::Recorded(std::string_view record, const Text& identity,
                                        std::int64_t total) const {
  std::lock_guard lock(mutex_);
  const auto found = streams_.find(record);
  if (found == streams_.end()) return {};
  const Stream& stream = found->second;
  if (stream.identity != Field(identity) || stream.total != total) return {};
  return stream.ranges;
}

Result<void> ResumeManifest::BeginStream(std::string_view record, const Text& identity,
                                         std::int64_t total, RangeChecksums inPlace) {
  std::lock_guard lock(mutex_);
  if (!IsRecordName(record)) return Fail(FileFailure(path_, EINVAL, "no record name"));
  streams_.insert_or_assign(Text(record), Stream{Field(identity), total, std::move(inPlace)});
  append_.reset();
  // Written beside and renamed over the old one, so a kill in between leaves
  // either manifest whole.
  const Text temporary = path_ + ".new";
  UniqueFd fd = OpenWorkFile(temporary, O_WRONLY | O_CREAT | O_TRUNC);
  if (!fd) return Fail(FileFailure(temporary, errno));
  int error = WriteAll(fd.get(), Contents());
  if (::close(fd.release()) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(NativePath(temporary).c_str(), NativePath(path_).c_str()) != 0)
    error = errno;
  if (error != 0) {
    ::unlink(NativePath(temporary).c_str());
    return Fail(FileFailure(temporary, error));
  }
  append_ = OpenWorkFile(path_, O_WRONLY | O_APPEND);
  if (!append_) return Fail(FileFailure(path_, errno));
  return {};
}

Result<void> ResumeManifest::MarkInPlace(std::string_view record, std::int64_t index,
                                         std::uint32_t checksum) {
  std::lock_guard lock(mutex_);
  const auto found = streams_.find(record);
  if (found == streams_.end() || !append_) return Fail(FileFailure(path_, EBADF));
  // One write per line: appends never interleave, and a kill tears at most this one.
  const Text line =
      "in " + Text(record) + " " + std::to_string(index) + " " + ChecksumText(checksum) + "\n";
  if (const int error = WriteAll(append_.get(), line)) return Fail(FileFailure(path_, error));
  found->second.ranges[index] = checksum;
  return {};
}

bool ResumeManifest::HasRanges(std::string_view record) const {
  std::lock_guard lock(mutex_);
  const auto found = streams_.find(record);
  return found != streams_.end() && !found->second.ranges.empty();
}

bool ResumeManifest::AnyInPlace() const {
  std::lock_guard lock(mutex_);
  for (const auto& [name, stream] : streams_)
    if (!stream.ranges.empty()) return true;
  return false;
}

void ResumeManifest::Remove() {
  std::lock_guard lock(mutex_);
  append_.reset();
  streams_.clear();
  ::unlink(NativePath(path_).c_str());
  ::unlink(NativePath(path_ + ".new").c_str());
}

}  // namespace bv
