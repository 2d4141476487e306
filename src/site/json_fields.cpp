/*
 * Turns the text of an answer into a JSON tree and reads single values out of it, giving a
 * fallback or empty text for what it cannot read. ParseSiteJson comes first; readers then look a
 * field up with Member and hand the pointer to one of the converters, or use the *Member
 * functions, which join both steps. The converters accept a null pointer, so a missing field needs
 * no check in between. Pointers from Member lead into the tree, which must outlive them.
 */
#include "site/json_fields.h"

#include <charconv>
#include <cmath>

#include "json/json_document.h"
#include "net/text.h"

namespace bv {
namespace {

// 2^53: doubles hold every whole number below it.
constexpr double kExactDoubleLimit = 9007199254740992.0;

bool AllDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// How deeply the text nests its containers, counted outside strings: the parser
// and the destructor of a value recurse, so hostile depth is refused before either.
std::size_t NestingDepth(std::string_view text) {
  // For {"a":["[["]} the result is 2: the brackets inside the string do not count.
  std::size_t depth = 0, deepest = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      // Skips the escaped character, so that \" does not end the string.
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      deepest = std::max(deepest, ++depth);
    } else if ((c == '}' || c == ']') && depth > 0) {
      // Reached only above zero, since the unsigned depth would wrap on a stray closer.
      --depth;
    }
  }
  return deepest;
}

}  // namespace

Result<SiteJson> ParseSiteJson(std::string_view utf8) {
  if (NestingDepth(utf8) > kMaxJsonDepth)
    return Fail(FailureKind::Site, "the answer is nested too deeply");
  // The false turns exceptions off; malformed text comes back as a discarded value.
  SiteJson parsed = SiteJson::parse(utf8, nullptr, false);
  if (parsed.is_discarded()) return Fail(FailureKind::Site, "the answer is not JSON");
  return parsed;
}

const SiteJson* Member(const SiteJson& object, std::initializer_list<std::string_view> names) {
  if (!object.is_object()) return nullptr;
  for (const std::string_view name : names) {
    const auto it = object.find(name);
    // A null is passed over like a missing name, so a later spelling can still answer.
    if (it != object.end() && !it->is_null()) return &*it;
  }
  return nullptr;
}

std::int64_t IntegerOf(const SiteJson* value, std::int64_t fallback) {
  if (!value) return fallback;
  if (value->is_number_integer()) {
    // nlohmann counts unsigned values as integers too; one above INT64_MAX would turn negative in
    // the conversion below.
    if (value->is_number_unsigned() &&
        value->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
      return fallback;
    return value->get<std::int64_t>();
  }
  if (value->is_number_float()) {
    const double number = value->get<double>();
    // Checked before the cast, which is undefined for doubles outside the 64-bit range: 3.0 gives
    // 3, while 3.5 and 1e300 give the fallback.
    if (std::isfinite(number) && number == std::floor(number) && std::fabs(number) < kExactDoubleLimit)
      return static_cast<std::int64_t>(number);
    return fallback;
  }
  if (value->is_string()) {
    const std::string& text = value->get_ref<const std::string&>();
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The whole string must be the number: "12" is read, "12a", " 12" and "" are not.
    if (error == std::errc() && end == text.data() + text.size()) return number;
  }
  return fallback;
}

std::int64_t IntegerMember(const SiteJson& object, std::initializer_list<std::string_view> names,
                           std::int64_t fallback) {
  // Names are tried one by one, so an unreadable value under the first does not hide a good one
  // under the second. INT64_MIN marks "unreadable" and so cannot itself be returned as a value
  // read.
  for (const std::string_view name : names) {
    const SiteJson* value = Member(object, {name});
    const std::int64_t sentinel = INT64_MIN;
    if (const std::int64_t number = IntegerOf(value, sentinel); number != sentinel) return number;
  }
  return fallback;
}

std::string IdOf(const SiteJson* value) {
  if (!value) return {};
  if (value->is_number_unsigned()) return std::to_string(value->get<std::uint64_t>());
  if (value->is_number_integer()) {
    const std::int64_t number = value->get<std::int64_t>();
    return number >= 0 ? std::to_string(number) : std::string();
  }
  if (value->is_number_float()) {
    const double number = value->get<double>();
    // An integer too long for 64 bits is parsed as a double and fails the limit here, instead of
    // leaving with wrong digits.
    if (number >= 0 && number < kExactDoubleLimit && number == std::floor(number))
      return std::to_string(static_cast<std::int64_t>(number));
    return {};
  }
  if (value->is_string() && AllDigits(value->get_ref<const std::string&>()))
    return value->get<std::string>();
  return {};
}

std::string IdMember(const SiteJson& object, std::initializer_list<std::string_view> names) {
  for (const std::string_view name : names)
    if (std::string id = IdOf(Member(object, {name})); !id.empty()) return id;
  return {};
}

std::string StringOf(const SiteJson* value) {
  if (!value) return {};
  if (value->is_string()) return value->get<std::string>();
  if (value->is_number() || value->is_boolean()) return value->dump();
  return {};
}

std::string StringMember(const SiteJson& object, std::initializer_list<std::string_view> names) {
  // Unlike IdMember, the first non-null name decides, even if its value has no text form.
  return StringOf(Member(object, names));
}

std::string DisplayTextOf(const SiteJson* value) {
  if (!value || value->is_null()) return {};
  if (value->is_string()) return value->get<std::string>();
  if (value->is_boolean()) return value->get<bool>() ? "true" : "false";
  if (value->is_number()) return FormatNumber(value->get<double>());
  // With the replace handler, invalid UTF-8 becomes a replacement character; the default handler
  // would throw.
  return value->dump(-1, ' ', false, SiteJson::error_handler_t::replace);
}

}  // namespace bv
