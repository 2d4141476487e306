/*
 * Splits a request target's query into undecoded pairs and the signature, then joins the pairs in
 * name order. "/x?b=2&w_rid=9&a=1" gives signature "9" and Joined() "a=1&b=2".
 */
#include "signed_query.h"

#include <algorithm>

namespace bv::test {

std::string SignedQuery::Joined() const {
  std::string query;
  for (const auto& pair : pairs) query += (query.empty() ? "" : "&") + pair;
  return query;
}

bool SignedQuery::Has(std::string_view namePrefix) const {
  return std::any_of(pairs.begin(), pairs.end(),
                     [&](const std::string& p) { return p.starts_with(namePrefix); });
}

std::optional<SignedQuery> ReadSignedQuery(const std::string& target) {
  const std::size_t question = target.find('?');
  if (question == std::string::npos) return std::nullopt;
  SignedQuery query;
  const std::string rest = target.substr(question + 1);
  for (std::size_t start = 0; start <= rest.size();) {
    std::size_t end = rest.find('&', start);
    if (end == std::string::npos) end = rest.size();
    const std::string pair = rest.substr(start, end - start);
    if (pair.rfind("w_rid=", 0) == 0)
      query.signature = pair.substr(6);
    else if (!pair.empty())
      query.pairs.push_back(pair);
    start = end + 1;
  }
  // Compares names alone: over whole pairs "a1=x" would come before "a=x", because "1" sorts below
  // "=".
  std::sort(query.pairs.begin(), query.pairs.end(), [](const std::string& a, const std::string& b) {
    return a.substr(0, a.find('=')) < b.substr(0, b.find('='));
  });
  return query;
}

}  // namespace bv::test
