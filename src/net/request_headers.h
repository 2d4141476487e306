#pragma once
// The request headers of one exchange as libcurl takes them, and the default
// headers a request is completed with. Internal to the net module.

#include <curl/curl.h>

#include <memory>
#include <string_view>
#include <vector>

#include "net/http_exchange.h"

namespace bv {

// The headers handed to libcurl, in the order they were set. An empty value makes
// "Name:", which libcurl reads as "do not send": setting a header to the empty text
// removes it, as it does on the platform client.
class HeaderList {
 public:
  // False (and nothing added) for a name outside the token characters or a value
  // with a line break: either would let the text write headers of its own.
  bool Add(std::string_view name, std::string_view value);
  // An entry that only stops libcurl from adding its own header of that name.
  bool Suppress(std::string_view name);

  curl_slist* get() const { return list_.get(); }

 private:
  struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
  };
  bool Append(const Text& line);

  std::unique_ptr<curl_slist, SlistDeleter> list_;
};

// `headers` with the default headers it lacks appended (matched by name, in any
// case), in the order the site's own browser sends them.
std::vector<HttpHeader> WithDefaultHeaders(std::vector<HttpHeader> headers, const std::string& url,
                                           HttpMethod method);

// The long-form call's header text: each default line appended when its test text
// occurs nowhere in the text (case-insensitive); later tests see the lines
// appended before them.
void CompleteHeaderText(Text& headers, const std::string& url, HttpMethod method);

// A header text's lines as headers, in text order. A text without CR LF is one
// header; empty lines, lines without a name and "Connection: keep-alive" (the
// client keeps connections alive by itself) give none.
std::vector<HttpHeader> HeaderTextToList(const Text& headers);

}  // namespace bv
