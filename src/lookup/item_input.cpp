#include "lookup/item_input.h"

#include <charconv>
#include <optional>
#include <vector>

namespace bv {
namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsAlnum(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool AllOf(std::string_view text, bool (*test)(char)) {
  if (text.empty()) return false;
  for (const char c : text)
    if (!test(c)) return false;
  return true;
}
bool HasPrefixIgnoreCase(std::string_view text, std::string_view prefix) {
  return StartsWith(ToLowerAscii(text.substr(0, prefix.size())), prefix);
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

// A 1-based part number; anything else (zero, junk, too large) is no part.
std::optional<int> PartNumber(std::string_view digits) {
  int value = 0;
  if (!AllOf(digits, IsDigit)) return std::nullopt;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size() || value < 1)
    return std::nullopt;
  return value;
}

// "p=N" among the pieces of `text` separated by & ? # or whitespace.
void ReadPart(std::string_view text, ItemInput& input) {
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = start;
    while (end < text.size() && !IsSpace(text[end]) && text[end] != '&' && text[end] != '?' &&
           text[end] != '#')
      ++end;
    const std::string_view piece = text.substr(start, end - start);
    if (piece.size() > 2 && (piece[0] == 'p' || piece[0] == 'P') && piece[1] == '=') {
      if (const std::optional<int> part = PartNumber(piece.substr(2))) {
        input.part = *part;
        input.partGiven = true;
      }
    }
    start = end + 1;
  }
}

// "BV…", "av<N>", "ep<N>", "ss<N>" (prefix in any case); AsTyped when the token is
// none of them.
ItemInput PrefixedId(std::string_view token, IdKind chosen) {
  ItemInput input;
  input.kind = chosen;
  const std::string_view rest = token.size() > 2 ? token.substr(2) : std::string_view();
  if (HasPrefixIgnoreCase(token, "bv") && AllOf(rest, IsAlnum)) {
    input.form = InputForm::BvId;
    input.kind = IdKind::Video;
  } else if (HasPrefixIgnoreCase(token, "av") && AllOf(rest, IsDigit)) {
    input.form = InputForm::AvNumber;
    input.kind = IdKind::Video;
  } else if (HasPrefixIgnoreCase(token, "ep") && AllOf(rest, IsDigit)) {
    input.form = InputForm::EpisodeId;
    input.kind = IdKind::Episode;
  } else if (HasPrefixIgnoreCase(token, "ss") && AllOf(rest, IsDigit)) {
    input.form = InputForm::SeasonId;
    input.kind = IdKind::Episode;
  } else {
    return input;
  }
  input.id = Text(rest);
  return input;
}

std::size_t TokenEnd(std::string_view text, std::size_t from) {
  // Share texts put Chinese right after the address: any non-ASCII byte ends it.
  while (from < text.size() && !IsSpace(text[from]) &&
         static_cast<unsigned char>(text[from]) < 0x80)
    ++from;
  return from;
}

// Where an address starts in the text: at its scheme, else at a bare host of the
// site or of its short links.
std::optional<std::size_t> AddressStart(std::string_view text) {
  for (const std::string_view scheme : {"https://", "http://"}) {
    const std::size_t at = FindText(text, scheme, 0, true);
    if (at != kNotFound) return at;
  }
  for (const std::string_view host : {"b23.tv/", "bilibili.com/"}) {
    std::size_t at = FindText(text, host, 0, true);
    if (at == kNotFound) continue;
    while (at > 0 && !IsSpace(text[at - 1]) && static_cast<unsigned char>(text[at - 1]) < 0x80)
      --at;
    return at;
  }
  return std::nullopt;
}

ItemInput RecogniseAddress(std::string_view address, IdKind chosen) {
  const std::size_t scheme = address.find("://");
  if (scheme != std::string_view::npos) address.remove_prefix(scheme + 3);
  const std::size_t hostEnd = address.find_first_of("/?#");
  const Text host = ToLowerAscii(address.substr(0, hostEnd));
  const std::string_view rest =
      hostEnd == std::string_view::npos ? std::string_view() : address.substr(hostEnd);
  ItemInput input;
  input.kind = chosen;
  if (host == "b23.tv") {
    std::string_view code = rest.substr(0, rest.find_first_of("?#"));
    while (!code.empty() && code.front() == '/') code.remove_prefix(1);
    while (!code.empty() && code.back() == '/') code.remove_suffix(1);
    if (AllOf(code, IsAlnum)) {
      input.form = InputForm::ShortLink;
      input.id = Text(code);
    }
    return input;
  }
  if (!IsSiteHost(host)) return input;
  return RecogniseAddressPath(rest, chosen);
}

}  // namespace

bool IsSiteHost(std::string_view host) {
  const Text lower = ToLowerAscii(host);
  return lower == "bilibili.com" || EndsWith(lower, ".bilibili.com");
}

ItemInput RecogniseAddressPath(std::string_view pathAndQuery, IdKind chosen) {
  std::string_view path = pathAndQuery.substr(0, pathAndQuery.find('#'));
  const std::size_t queryAt = path.find('?');
  const std::string_view query =
      queryAt == std::string_view::npos ? std::string_view() : path.substr(queryAt + 1);
  path = path.substr(0, queryAt);

  std::vector<std::string_view> segments;
  for (std::size_t start = 0; start < path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) segments.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  ItemInput input;
  input.kind = chosen;
  const auto segmentIs = [&](std::size_t i, std::string_view name) {
    return i < segments.size() && ToLowerAscii(segments[i]) == name;
  };
  if (segmentIs(0, "video") && segments.size() > 1) {
    input = PrefixedId(segments[1], chosen);
    if (input.form != InputForm::BvId && input.form != InputForm::AvNumber) return ItemInput{};
  } else if (segmentIs(0, "bangumi") && segmentIs(1, "play") && segments.size() > 2) {
    input = PrefixedId(segments[2], chosen);
    if (input.form != InputForm::EpisodeId && input.form != InputForm::SeasonId) return ItemInput{};
  } else {
    return ItemInput{};
  }
  ReadPart(query, input);
  return input;
}

ItemInput RecogniseInput(std::string_view typed, IdKind chosen) {
  ItemInput asTyped;
  asTyped.kind = chosen;
  asTyped.id = Text(typed);
  const std::string_view text = Trim(typed);

  if (const std::optional<std::size_t> start = AddressStart(text)) {
    const std::size_t end = TokenEnd(text, *start);
    ItemInput input = RecogniseAddress(text.substr(*start, end - *start), chosen);
    if (input.form == InputForm::AsTyped) return asTyped;
    // A "p=N" after the address names the part over the address's own "?p=": it is
    // how a part is asked of an address copied from another part's page (the
    // command line's --part and --all-parts write it so).
    ReadPart(text.substr(end), input);
    return input;
  }

  // An id first, then perhaps "p=N" (after a space, "?" or "&").
  const std::size_t idEnd = text.find_first_of(" \t\r\n?&#");
  const std::string_view token = text.substr(0, idEnd);
  const std::string_view rest =
      idEnd == std::string_view::npos ? std::string_view() : text.substr(idEnd);
  ItemInput input = PrefixedId(token, chosen);
  if (input.form == InputForm::AsTyped) {
    // A bare id exactly as typed keeps the request it always made.
    if (!AllOf(token, IsAlnum) || (token == typed)) return asTyped;
    input.form = InputForm::BareId;
    input.id = Text(token);
  }
  ReadPart(rest, input);
  if (input.form == InputForm::BareId && !input.partGiven && !Trim(rest).empty()) return asTyped;
  return input;
}

}  // namespace bv
