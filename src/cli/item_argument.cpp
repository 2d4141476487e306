/*
 * Turns one command line word into an id and its kind by trying forms from the most to the least
 * specific: page address, prefixed id, bare digits, bare letters and digits. The first form that
 * fits decides, so the order of the tests is part of the result. Nothing is looked up; only the
 * spelling is judged.
 */
#include "cli/item_argument.h"

#include <cctype>
#include <string>

namespace bv::cli {
namespace {

bool IsAlnum(char c) {
  // The cast is needed because isalnum is undefined for negative values other than EOF, which a
  // plain char can hold.
  return std::isalnum(static_cast<unsigned char>(c)) != 0;
}
bool IsDigit(char c) {
  return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    text.remove_suffix(1);
  return text;
}

// The leading run of characters that `keep` accepts.
template <typename Keep>
std::string_view Leading(std::string_view text, Keep keep) {
  std::size_t n = 0;
  while (n < text.size() && keep(text[n])) ++n;
  return text.substr(0, n);
}

// Only the text is lowered, so the prefix must be given in lower case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

// Empty ids are refused here, so callers may pass whatever remains after a prefix.
std::optional<ItemArgument> Video(std::string_view id) {
  if (id.empty()) return std::nullopt;
  return ItemArgument{IdKind::Video, Text(id)};
}
std::optional<ItemArgument> Episode(std::string_view number) {
  if (number.empty()) return std::nullopt;
  return ItemArgument{IdKind::Episode, Text(number)};
}

}  // namespace

std::optional<ItemArgument> ParseItemArgument(std::string_view text) {
  text = Trim(text);
  // Page addresses: what follows the page's path, up to the query.
  for (const std::string_view path : {"/video/BV", "/video/bv"})
    if (const auto at = text.find(path); at != std::string_view::npos)
      return Video(Leading(text.substr(at + path.size()), IsAlnum));
  // 16 is the length of the searched path, so the digits right after "ep" are read and the rest of
  // the address is ignored.
  if (const auto at = text.find("/bangumi/play/ep"); at != std::string_view::npos)
    return Episode(Leading(text.substr(at + 16), IsDigit));
  // Any other address ends here instead of being tried as an id.
  if (text.find('/') != std::string_view::npos) return std::nullopt;

  if (StartsWithNoCase(text, "bv")) {
    const std::string_view id = text.substr(2);
    // The whole remainder must fit: "bv1a-b" is refused. A lone "bv" passes the comparison as 0 ==
    // 0 and is refused by Video.
    return Leading(id, IsAlnum).size() == id.size() ? Video(id) : std::nullopt;
  }
  if (StartsWithNoCase(text, "ep")) {
    const std::string_view number = text.substr(2);
    return Leading(number, IsDigit).size() == number.size() ? Episode(number) : std::nullopt;
  }
  // Must precede the next test, which digits also pass: "317772" is an episode, "1ab2" a video.
  if (!text.empty() && Leading(text, IsDigit).size() == text.size()) return Episode(text);
  if (!text.empty() && Leading(text, IsAlnum).size() == text.size()) return Video(text);
  return std::nullopt;
}

}  // namespace bv::cli
