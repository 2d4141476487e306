#pragma once
// What `get` and `list` share about a list argument: reading it, the exit status
// of a failure, and how a list is printed (text and JSON).

#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>

#include "cli/list_get.h"

namespace bv::cli {

// A list argument of `list`: any list address (a season too), or with
// --collection a video whose collection is meant. nullopt (and a message) for
// anything else.
std::optional<GetArgument> ListArgumentOf(const std::string& text, bool collection,
                                          Streams streams);

// The list, or with collectionOf the collection the video belongs to.
Result<ListContents> ReadArgumentList(const GetArgument& argument, const ListSelection& selection,
                                      ListClient& client);

// The exit status a failed list or lookup stands for.
ExitStatus StatusOfFailure(const bv::Failure& failure);

// "BV… title", or whichever of the two there is.
std::string EntryLabel(const std::string& id, const std::string& title);

// `favourites 1234567801 "title": 43 entries (45 in the list), 2 left out`, then
// the notes of how it was read.
void PrintListHeader(std::ostream& out, const ListContents& contents);

// The header, one line per entry and one per entry left out.
void PrintList(std::ostream& out, const ListContents& contents);

nlohmann::ordered_json ListJson(const std::string& input, const ListContents& contents);

}  // namespace bv::cli
