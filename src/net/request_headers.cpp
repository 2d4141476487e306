/*
 * Turns a request's headers into the curl_slist libcurl takes and fills in the defaults it lacks.
 * Headers come either as name and value pairs, completed by WithDefaultHeaders, or as one CR LF
 * separated text, which CompleteHeaderText extends in place and HeaderTextToList cuts into pairs.
 * Both completions draw on DefaultHeaders, so they add the same values in the same order but test
 * differently for what is present.
 */
#include "request_headers.h"

#include <utility>

#include "net/header_texts.h"

namespace bv {
namespace {

constexpr std::string_view kCrLf = "\r\n";

// RFC 7230 token characters: anything else in a header name would corrupt the
// request, so such a header is not set.
bool IsHeaderName(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name) {
    const bool token = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
    if (!token) return false;
  }
  return true;
}

// A line break inside a value would start a header of the sender's choosing.
bool IsHeaderValue(std::string_view value) {
  // The explicit length keeps the NUL in the set. A NUL must be refused too, because Append passes
  // the line on as a C string, which would end there.
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// The defaults, in order: the name tested and the value appended when it is missing.
std::vector<HttpHeader> DefaultHeaders(const std::string& url, HttpMethod method) {
  std::vector<HttpHeader> defaults = {
      {"Accept", "*/*"},
      {"Referer", url},
      {"Accept-Language", "zh-cn"},
      {"User-Agent", Text(kDefaultUserAgent)},
  };
  if (method == HttpMethod::Post)
    defaults.push_back({"Content-Type", "application/x-www-form-urlencoded"});
  return defaults;
}

}  // namespace

bool HeaderList::Add(std::string_view name, std::string_view value) {
  if (!IsHeaderName(name) || !IsHeaderValue(value)) return false;
  Text line(name);
  line += ':';
  if (!value.empty()) {
    line += ' ';
    line += value;
  }
  return Append(line);
}

bool HeaderList::Suppress(std::string_view name) {
  return Append(Text(name) + ":");
}

bool HeaderList::Append(const Text& line) {
  curl_slist* extended = curl_slist_append(list_.get(), line.c_str());
  if (extended == nullptr) return false;
  // curl_slist_append returns the same head for a list that was not empty, so ownership is given
  // up first: reset alone would free the list just extended. On failure above, the old list stays
  // owned and unchanged.
  list_.release();
  list_.reset(extended);
  return true;
}

std::vector<HttpHeader> WithDefaultHeaders(std::vector<HttpHeader> headers, const std::string& url,
                                           HttpMethod method) {
  for (HttpHeader& fallback : DefaultHeaders(url, method)) {
    bool present = false;
    for (const HttpHeader& header : headers)
      present = present || ToLowerAscii(header.name) == ToLowerAscii(fallback.name);
    // Only the name counts, so a header the caller set to an empty value still keeps its default
    // away.
    if (!present) headers.push_back(std::move(fallback));
  }
  return headers;
}

void CompleteHeaderText(Text& headers, const std::string& url, HttpMethod method) {
  for (const HttpHeader& fallback : DefaultHeaders(url, method)) {
    // The colon keeps "Accept-Language:" from passing for "Accept:".
    if (ContainsText(headers, fallback.name + ":", true)) continue;
    // The break goes before each line, so an empty text begins with CR LF; HeaderTextToList skips
    // the empty piece this gives.
    headers += kCrLf;
    headers += fallback.name + ": " + fallback.value;
  }
}

std::vector<HttpHeader> HeaderTextToList(const Text& headers) {
  std::vector<HttpHeader> list;
  if (FindText(headers, kCrLf) == kNotFound) {
    list.push_back({HeaderLineName(headers), HeaderLineValue(headers)});
    return list;
  }
  for (const Text& line : SplitText(headers, kCrLf)) {
    if (line.empty()) continue;
    Text name = HeaderLineName(line);
    Text value = HeaderLineValue(line);
    if (name == "Connection" && value == "keep-alive") continue;
    list.push_back({std::move(name), std::move(value)});
  }
  return list;
}

}  // namespace bv
