#pragma once
// A signed query as the site reads it, for the fake endpoints that check w_rid.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bv::test {

// The query's "name=value" pairs as sent, without w_rid, sorted by name; the w_rid
// value apart.
struct SignedQuery {
  std::vector<std::string> pairs;
  std::string signature;  // empty when w_rid was not sent

  // The pairs joined by "&": what the signature is made over.
  std::string Joined() const;
  bool Has(std::string_view namePrefix) const;  // a pair that starts so ("wts=")
};

// Nothing when the target (path and query as sent) has no query.
std::optional<SignedQuery> ReadSignedQuery(const std::string& target);

}  // namespace bv::test
