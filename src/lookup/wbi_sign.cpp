#include "lookup/wbi_sign.h"

#include <algorithm>
#include <array>

#include "util/percent_encoding.h"

namespace bv {
namespace {

constexpr std::array<int, 32> kMixinOrder = {46, 47, 18, 2,  53, 8,  23, 32, 15, 50, 10,
                                             31, 58, 3,  45, 35, 27, 43, 5,  49, 33, 9,
                                             42, 19, 29, 28, 14, 39, 12, 38, 41, 13};

bool Unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '~';
}

std::string Encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (Unreserved(c)) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

std::string WithoutFilteredCharacters(std::string value) {
  std::erase_if(value,
                [](char c) { return c == '!' || c == '\'' || c == '(' || c == ')' || c == '*'; });
  return value;
}

}  // namespace

std::string WbiKeyFromAddress(std::string_view address) {
  const std::size_t slash = address.rfind('/');
  if (slash != std::string_view::npos) address.remove_prefix(slash + 1);
  return std::string(address.substr(0, address.find('.')));
}

std::string WbiMixinKey(std::string_view imgKey, std::string_view subKey) {
  const std::string both = std::string(imgKey) + std::string(subKey);
  std::string mixin;
  for (const int index : kMixinOrder) {
    if (static_cast<std::size_t>(index) >= both.size()) return {};
    mixin += both[index];
  }
  return mixin;
}

std::string WbiCanonicalQuery(std::vector<QueryParameter> parameters, std::int64_t wts) {
  parameters.emplace_back("wts", std::to_string(wts));
  std::sort(parameters.begin(), parameters.end(),
            [](const QueryParameter& a, const QueryParameter& b) { return a.first < b.first; });
  std::string query;
  for (const auto& [key, value] : parameters) {
    if (!query.empty()) query += '&';
    query += Encode(key) + "=" + Encode(WithoutFilteredCharacters(value));
  }
  return query;
}

std::string WbiSignedQuery(const std::vector<QueryParameter>& parameters, std::string_view mixinKey,
                           std::int64_t wts) {
  const std::string query = WbiCanonicalQuery(parameters, wts);
  return query + "&w_rid=" + Md5Hex(query + std::string(mixinKey));
}

}  // namespace bv
