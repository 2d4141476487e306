#pragma once
// What the command line accepts as an item: an id with its prefix ("BV1xx…",
// "ep317772"), a bare id (a BV id without its prefix, or an episode number), or the
// address of a video or episode page.

#include <optional>
#include <string_view>

#include "config/settings.h"
#include "net/text.h"

namespace bv::cli {

struct ItemArgument {
  IdKind kind = IdKind::Video;
  Text identifier;  // without its prefix, as the lookup takes it
};

std::optional<ItemArgument> ParseItemArgument(std::string_view text);

}  // namespace bv::cli
