/*
 * Reads the cues of a subtitle JSON body and writes cues as SubRip text. Reading leaves content
 * and times as the site sent them; cleaning, sorting, rounding and numbering happen in that order
 * when the text is written. Times stay in nanoseconds until after the sort.
 */
#include "extras/subtitle_srt.h"

#include <algorithm>
#include <cstdio>

#include "extras/answer_json.h"
#include "extras/decimal_seconds.h"
#include "extras/utf8_text.h"

namespace bv {
namespace {

// A time member in nanoseconds: a number written by the site, or a numeric string.
std::optional<std::int64_t> NanosecondsMember(const AnswerJson& entry, const char* name) {
  const AnswerJson* value = Member(entry, name);
  if (value == nullptr) return std::nullopt;
  // Writing the number back as text lets the decimal parser work on its digits: 0.0685 becomes
  // 68,500,000 ns.
  if (value->is_number()) return DecimalSecondsToNanoseconds(value->dump());
  if (value->is_string()) return DecimalSecondsToNanoseconds(TrimSpace(value->get<std::string>()));
  return std::nullopt;
}

// Trimmed, cleaned content without blank lines; empty when nothing visible is left.
std::string CueText(std::string_view content) {
  // The views below point into this string, so it must outlive the loop. Kept lines after the
  // first retain their indentation: "a", a line of spaces and "  b" become "a" and "  b".
  const std::string cleaned = CleanText(content);
  std::string text;
  std::string_view rest = TrimSpace(cleaned);
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    if (!TrimSpace(line).empty()) {
      if (!text.empty()) text += '\n';
      text.append(line);
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return text;
}

}  // namespace

Result<std::vector<SubtitleCue>> ReadSubtitleBody(std::string_view body) {
  Result<AnswerJson> answer = ParseAnswer(body);
  if (!answer) return Fail(std::move(answer).error());
  const AnswerJson* entries = Member(*answer, "body");
  // The list is looked for first, so an error code counts only when there is no list to read.
  if (entries == nullptr || !entries->is_array()) {
    if (IntegerMember(*answer, "code").value_or(0) != 0) return Fail(RefusalOf(*answer));
    return Fail(FailureKind::Site, "the subtitle file has no cues");
  }
  std::vector<SubtitleCue> cues;
  for (const AnswerJson& entry : *entries) {
    const std::optional<std::int64_t> from = NanosecondsMember(entry, "from");
    const std::optional<std::int64_t> to = NanosecondsMember(entry, "to");
    const AnswerJson* content = Member(entry, "content");
    // An unreadable entry costs only itself; the other cues are still read.
    if (!from || !to || content == nullptr || !content->is_string()) continue;
    cues.push_back({*from, *to, content->get<std::string>()});
  }
  return cues;
}

// 3,723,004 ms gives "01:02:03,004".
std::string SrtTimestamp(std::int64_t milliseconds) {
  const std::int64_t ms = std::max<std::int64_t>(milliseconds, 0);
  char text[40];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld,%03lld",
                static_cast<long long>(ms / 3'600'000), static_cast<long long>(ms / 60'000 % 60),
                static_cast<long long>(ms / 1000 % 60), static_cast<long long>(ms % 1000));
  return text;
}

SrtText WriteSrt(std::vector<SubtitleCue> cues) {
  SrtText srt;
  const std::size_t given = cues.size();
  std::vector<SubtitleCue> kept;
  kept.reserve(cues.size());
  for (SubtitleCue& cue : cues) {
    cue.content = CueText(cue.content);
    // Compares the times as sent, before the start is raised to 0. A cue from -2 s to -1 s passes
    // here and is dropped by the check after rounding.
    if (cue.content.empty() || cue.toNs <= cue.fromNs) continue;
    cue.fromNs = std::max<std::int64_t>(cue.fromNs, 0);
    kept.push_back(std::move(cue));
  }
  // Sorting before rounding keeps the true order of cues that start within the same millisecond.
  std::stable_sort(kept.begin(), kept.end(),
                   [](const SubtitleCue& a, const SubtitleCue& b) { return a.fromNs < b.fromNs; });
  for (const SubtitleCue& cue : kept) {
    const std::int64_t start = RoundToMilliseconds(cue.fromNs);
    const std::int64_t end = RoundToMilliseconds(cue.toNs);
    // A cue from 1.0001 s to 1.0004 s rounds to 1000 ms at both ends and is dropped. The number is
    // raised only after this check, so numbering has no gaps.
    if (end <= start) continue;
    ++srt.written;
    srt.text += std::to_string(srt.written) + "\r\n";
    srt.text += SrtTimestamp(start) + " --> " + SrtTimestamp(end) + "\r\n";
    std::string_view rest = cue.content;
    // CueText left no blank lines or final newline, so the only empty line written is the one that
    // closes the cue.
    for (std::size_t cut; (cut = rest.find('\n')) != std::string_view::npos;) {
      srt.text.append(rest.substr(0, cut)).append("\r\n");
      rest.remove_prefix(cut + 1);
    }
    srt.text.append(rest).append("\r\n\r\n");
  }
  // Covers the cues lost in both loops.
  srt.dropped = given - srt.written;
  return srt;
}

}  // namespace bv
