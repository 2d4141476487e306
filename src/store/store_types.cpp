/*
 * Pairs each kind and state with its stored name and searches the same table in both directions,
 * so a name written out reads back as the same value.
 */
#include "store/store_types.h"

#include <array>
#include <utility>

namespace bv {
namespace {

// The names are part of the file's format: never change one, only add.
constexpr std::array<std::pair<ItemKind, std::string_view>, 2> kKindNames{{
    {ItemKind::Video, "video"},
    {ItemKind::Episode, "episode"},
}};

// The size must match the rows: a spare slot would be filled with Waiting and an empty name, and
// an empty text would then parse as Waiting.
constexpr std::array<std::pair<ItemState, std::string_view>, 6> kStateNames{{
    {ItemState::Waiting, "waiting"},
    {ItemState::Fetching, "fetching"},
    {ItemState::Merging, "merging"},
    {ItemState::Done, "done"},
    {ItemState::Failed, "failed"},
    {ItemState::Stopped, "stopped"},
}};

// An enum value without a row gives an empty view; the others point at literals, so they stay
// valid.
template <class Enum, std::size_t N>
std::string_view NameOf(const std::array<std::pair<Enum, std::string_view>, N>& names, Enum value) {
  for (const auto& [entry, name] : names) {
    if (entry == value) return name;
  }
  return {};
}

// The match is exact, case included: "Waiting" gives nullopt.
template <class Enum, std::size_t N>
std::optional<Enum> ValueOf(const std::array<std::pair<Enum, std::string_view>, N>& names,
                            std::string_view name) {
  for (const auto& [entry, entryName] : names) {
    if (entryName == name) return entry;
  }
  return std::nullopt;
}

}  // namespace

bool IsRunning(ItemState state) {
  return state == ItemState::Fetching || state == ItemState::Merging;
}

std::string_view ItemKindName(ItemKind kind) {
  return NameOf(kKindNames, kind);
}
std::optional<ItemKind> ParseItemKind(std::string_view name) {
  return ValueOf(kKindNames, name);
}
std::string_view ItemStateName(ItemState state) {
  return NameOf(kStateNames, state);
}
std::optional<ItemState> ParseItemState(std::string_view name) {
  return ValueOf(kStateNames, name);
}

}  // namespace bv
