/*
 * Converts a job's choices to one line of text and back through a single table of fields. Each
 * entry pairs a key with a writer and a reader, so both directions walk the same list and agree on
 * the keys. Writing skips empty values. Reading starts from default choices and lets each
 * recognised pair change its own field, so the order of pairs matters only when a key is repeated.
 */
#include "request/job_choices_text.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <optional>
#include <vector>

#include "util/percent_encoding.h"

namespace bv {
namespace {

std::optional<bool> ReadBool(std::string_view text) {
  if (text == "1") return true;
  if (text == "0") return false;
  return std::nullopt;
}

// The whole text must be a number that fits an int: "8" reads as 8, while "", "8x", "+8" and
// "99999999999" give nothing.
std::optional<int> ReadInt(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The extras a kept item asked for, as the names of the flags that are on.
const std::vector<std::pair<std::string_view, bool ExtraOptions::*>>& ExtraFlags() {
  // Stored rows contain these names, so renaming one makes existing rows lose that extra on
  // reading. The order here is also the order in which ExtrasText writes them.
  static const std::vector<std::pair<std::string_view, bool ExtraOptions::*>> flags = {
      {"subtitles", &ExtraOptions::subtitles},
      {"ai-subtitles", &ExtraOptions::aiSubtitles},
      {"danmaku", &ExtraOptions::danmaku},
      {"cover", &ExtraOptions::cover},
      {"embed-cover", &ExtraOptions::embedCover},
      {"metadata", &ExtraOptions::metadata},
      {"audio-only", &ExtraOptions::audioOnly},
      {"hi-res", &ExtraOptions::hiResAudio},
      {"all-qualities", &ExtraOptions::allQualities},
  };
  return flags;
}

std::string ExtrasText(const ExtraOptions& extras) {
  std::string text;
  for (const auto& [name, flag] : ExtraFlags())
    if (extras.*flag) text += (text.empty() ? "" : ",") + std::string(name);
  return text;
}

// Names it does not know (a later version's) are left out.
void ReadExtras(ExtraOptions& extras, std::string_view text) {
  // For "cover,danmaku" the first comma is at 5, so the name is "cover" and start becomes 6. The
  // next search finds no comma and takes the end, 13; start becomes 14, which ends the loop. Flags
  // are only switched on here, so a name that is absent leaves its flag as it was.
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    const std::string_view name = text.substr(start, comma - start);
    for (const auto& [known, flag] : ExtraFlags())
      if (name == known) extras.*flag = true;
    start = comma + 1;
  }
}

// Subtitle languages joined by commas; empty names are dropped on reading.
std::string LanguagesText(const std::vector<std::string>& languages) {
  std::string joined;
  for (const std::string& language : languages) joined += (joined.empty() ? "" : ",") + language;
  return joined;
}

void ReadLanguages(std::vector<std::string>& languages, std::string_view text) {
  // Clearing first makes a repeated key replace the earlier languages, whereas repeated extras add
  // up.
  languages.clear();
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    if (comma > start) languages.emplace_back(text.substr(start, comma - start));
    start = comma + 1;
  }
}

// The one place that lists what a kept item remembers of its choices: a new field
// of JobChoices gets its line here and nowhere else.
struct Field {
  std::string_view key;
  // Empty: the field is at its default and is not written.
  std::function<std::string(const JobChoices&)> write;
  std::function<void(JobChoices&, std::string_view)> read;
};

const std::vector<Field>& Fields() {
  static const std::vector<Field> fields = {
      {.key = "connections",
       .write =
           [](const JobChoices& c) { return c.connections ? std::to_string(*c.connections) : ""; },
       .read =
           [](JobChoices& c, std::string_view v) {
             // A number that reads is still clamped, so a row cannot bring in a count outside the
             // range; one that does not read leaves the field alone.
             if (const auto n = ReadInt(v)) c.connections = ClampConnections(*n);
           }},
      {.key = "codec",
       .write =
           [](const JobChoices& c) {
             // Some name is returned for every order, so a row states its codec even at the
             // default and would keep it if the default changed.
             return std::string(c.codecOrder == CodecOrder::AvcFirst   ? "avc"
                                : c.codecOrder == CodecOrder::Av1First ? "av1"
                                                                       : "hevc");
           },
       .read =
           [](JobChoices& c, std::string_view v) {
             if (v == "avc") c.codecOrder = CodecOrder::AvcFirst;
             if (v == "av1") c.codecOrder = CodecOrder::Av1First;
             if (v == "hevc") c.codecOrder = CodecOrder::HevcFirst;
           }},
      {.key = "extras",
       .write = [](const JobChoices& c) { return ExtrasText(c.extras); },
       .read = [](JobChoices& c, std::string_view v) { ReadExtras(c.extras, v); }},
      {.key = "languages",
       .write = [](const JobChoices& c) { return LanguagesText(c.extras.subtitleLanguages); },
       .read = [](JobChoices& c,
                  std::string_view v) { ReadLanguages(c.extras.subtitleLanguages, v); }},
      {.key = "folder",
       .write = [](const JobChoices& c) { return std::string(c.downloadFolder); },
       .read =
           [](JobChoices& c, std::string_view v) {
             // A damaged row must not send the files relative to wherever the program
             // runs, nor hand the system a path it would cut at a zero byte.
             if (v.starts_with('/') && v.find('\0') == std::string_view::npos)
               c.downloadFolder = Text(v);
           }},
      {.key = "overwrite",
       .write = [](const JobChoices& c) { return std::string(c.overwrite ? "1" : "0"); },
       .read =
           [](JobChoices& c, std::string_view v) {
             if (const auto b = ReadBool(v)) c.overwrite = *b;
           }},
  };
  return fields;
}

}  // namespace

std::string JobChoicesToText(const JobChoices& choices) {
  std::string text;
  for (const Field& field : Fields()) {
    const std::string value = field.write(choices);
    // Skipping comes before the separator is added, so a left-out field leaves no stray ';'. Eight
    // connections with HEVC first give a text that begins "connections=8;codec=hevc".
    if (value.empty()) continue;
    if (!text.empty()) text += ';';
    text += std::string(field.key) + '=' + PercentEncode(value, true);
  }
  return text;
}

JobChoices JobChoicesFromText(std::string_view text) {
  JobChoices choices;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find(';'), text.size());
    const std::string_view pair = text.substr(0, end);
    // For the last pair end equals text.size(), and removing end + 1 characters would overrun the
    // view. The min empties it instead, which ends the loop.
    text.remove_prefix(std::min(end + 1, text.size()));
    const std::size_t equals = pair.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = pair.substr(0, equals);
    // Decoding comes after the splits at ';' and '=', so those characters in a decoded value do
    // not cut it. A reader must copy what it keeps, because the view it gets need not outlive the
    // call.
    for (const Field& field : Fields())
      if (field.key == key) field.read(choices, PercentDecode(pair.substr(equals + 1)));
  }
  return choices;
}

}  // namespace bv
