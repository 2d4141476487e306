#pragma once
// The list items as the site's list endpoints write them, for the fake endpoints.

#include <nlohmann/json.hpp>
#include <string>

#include "fake_site_lists.h"

namespace bv::test::list_json {

using Json = nlohmann::ordered_json;

// A decimal id written as a JSON number (ids beyond 2^53 keep every digit).
Json Number(const std::string& digits);
// A favourites folder's entry ("medias").
Json FavouriteJson(const FakeListVideo& video);
// An uploads, collection or series entry ("archives").
Json ArchiveJson(const FakeListVideo& video);

}  // namespace bv::test::list_json
