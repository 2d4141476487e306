#pragma once
// Signing of the site's newer API requests (the "w_rid" and "wts" parameters): an
// MD5 over the sorted, encoded query and a key mixed from the two key files that
// the nav answer names.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/text.h"

namespace bv {

// Key and value as UTF-8, unencoded.
using QueryParameter = std::pair<std::string, std::string>;

// The file name of a key address without its folder and extension
// (".../7cd084941338484aae1ad9425b84077c.png" gives the 32 hex digits).
std::string WbiKeyFromAddress(std::string_view address);

// The 32-character mixing key of img_key + sub_key; empty when together they are
// too short to index.
std::string WbiMixinKey(std::string_view imgKey, std::string_view subKey);

// The query with "wts" added, keys sorted, the characters ! ' ( ) * dropped from
// the values and everything but A-Z a-z 0-9 - _ . ~ percent-encoded.
std::string WbiCanonicalQuery(std::vector<QueryParameter> parameters, std::int64_t wts);

// The canonical query followed by "&w_rid=" and its lower-case MD5 with the key.
std::string WbiSignedQuery(const std::vector<QueryParameter>& parameters, std::string_view mixinKey,
                           std::int64_t wts);

}  // namespace bv
