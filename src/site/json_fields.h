#pragma once
// Lenient reading of the site's JSON answers, for the typed readers of src/site.
//
// The site writes one field under two spellings (baseUrl / base_url), numbers as
// strings and strings as numbers, ids past 2^53 beside a string twin, and leaves
// out or nulls what it has nothing for. These helpers read a member whichever way
// it comes and give a neutral value (0, empty) for anything they cannot read, so a
// reader never throws on a shape it did not expect.

#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace bv {

using SiteJson = nlohmann::json;

// Parses UTF-8 JSON text; numbers keep their exact integer value. Malformed text,
// or text nested deeper than the document limit, gives a Site failure.
Result<SiteJson> ParseSiteJson(std::string_view utf8);

// The first of `names` that `object` holds with a non-null value; null when it is
// not an object or has none of them.
const SiteJson* Member(const SiteJson& object, std::initializer_list<std::string_view> names);

// A whole number, whether written as a number, a numeric string or a whole float;
// `fallback` otherwise.
std::int64_t IntegerOf(const SiteJson* value, std::int64_t fallback = 0);
std::int64_t IntegerMember(const SiteJson& object, std::initializer_list<std::string_view> names,
                           std::int64_t fallback = 0);

// An id as decimal text, exactly: a string twin ("id_str") is preferred where the
// caller names it first; integers are written in full; a float is taken only when
// it is whole and below 2^53 (beyond that it has lost digits). Empty otherwise, and
// for anything but digits.
std::string IdOf(const SiteJson* value);
std::string IdMember(const SiteJson& object, std::initializer_list<std::string_view> names);

// A string member as UTF-8 (numbers and booleans as their JSON text); empty when
// missing or null.
std::string StringOf(const SiteJson* value);
std::string StringMember(const SiteJson& object, std::initializer_list<std::string_view> names);

// A value as the window has always shown a text of an answer: a string as it is,
// a number in "%.13g" (as the page's own reading prints it: 80, 2.5, 1e+20), true
// or false, nothing for null; an object or array as compact JSON. UTF-8.
std::string DisplayTextOf(const SiteJson* value);

// Elements of an array member, at most `cap`: outside lists are never trusted to
// be short. Empty for anything but an array.
template <class Visit>
void ForEachElement(const SiteJson* array, std::size_t cap, Visit&& visit) {
  if (!array || !array->is_array()) return;
  std::size_t seen = 0;
  for (const SiteJson& element : *array) {
    if (seen++ == cap) break;
    visit(element);
  }
}

}  // namespace bv
