/*
 * Turns an argument's text into a list to read, reads it, and writes what came back as text or
 * JSON. ListArgumentOf settles whether the text is a list address or a video whose collection is
 * wanted, and ReadArgumentList picks its request by that choice. The resulting ListContents goes
 * to PrintList or ListJson; PrintListHeader also stands alone, for a run that goes on to download
 * the entries. No state is kept between calls.
 */
#include "cli/list_output.h"

#include "lookup/item_input.h"
#include "net/code_pages.h"

namespace bv::cli {
namespace {

// The video an argument names for --collection: "BV…" or "av<N>".
std::optional<std::string> CollectionVideo(const std::string& text) {
  // The recognised id is put back behind its prefix, the form ReadCollectionOf is given. Any other
  // form of input, an episode for instance, names no video here.
  const ItemInput read = RecogniseInput(Utf8ToAnsi(text), IdKind::Video);
  if (read.form == InputForm::BvId) return "BV" + read.id;
  if (read.form == InputForm::AvNumber) return "av" + read.id;
  return std::nullopt;
}

// Kind, id, owner and title, each left out when empty, as in: 123 of 456 "Title" after the kind's
// name. The two kinds of favourites are shown without their owner.
std::string Identity(const ListContents& contents) {
  const ListAddress& address = contents.address;
  std::string identity(ListKindName(address.kind));
  if (!address.id.empty()) identity += " " + address.id;
  if (!address.ownerMid.empty() && address.kind != ListKind::Favourites &&
      address.kind != ListKind::DefaultFavourites)
    identity += " of " + address.ownerMid;
  if (!contents.title.empty()) identity += " \"" + contents.title + "\"";
  return identity;
}

}  // namespace

std::optional<GetArgument> ListArgumentOf(const std::string& text, bool collection,
                                          Streams streams) {
  GetArgument argument;
  argument.text = text;
  // A list address is tried first, so it is read as that list even with --collection, and
  // collectionOf stays false.
  argument.list = RecogniseListAddress(text);
  if (argument.list) return argument;
  if (collection && CollectionVideo(text)) {
    argument.collectionOf = true;
    return argument;
  }
  // The hint about --collection is given only to someone who has not used it.
  streams.err << "bvsave-cli: not a list address: " << text
              << (collection ? "" : " (for the collection of a video, add --collection)") << '\n';
  return std::nullopt;
}

Result<ListContents> ReadArgumentList(const GetArgument& argument, const ListSelection& selection,
                                      ListClient& client) {
  if (argument.list) return ReadList(*argument.list, selection, client);
  // Whatever has no list address is taken as a collection request. The text is read again because
  // the argument keeps only the text; one that names no video fails as a usage error before any
  // request.
  const std::optional<std::string> video = CollectionVideo(argument.text);
  if (!video) return Fail(FailureKind::Usage, "--collection takes a video (BV… or av…)");
  return ReadCollectionOf(*video, selection, client);
}

// Five kinds count as the site's refusal, a removed or missing list among them. A kind not named
// here ends as SomeFailed.
ExitStatus StatusOfFailure(const bv::Failure& failure) {
  switch (failure.kind) {
    case FailureKind::RiskControl:
    case FailureKind::RegionOrPayment:
    case FailureKind::Removed:
    case FailureKind::NotFound:
    case FailureKind::Login:
      return ExitStatus::SiteRefused;
    case FailureKind::Usage:
      return ExitStatus::Usage;
    case FailureKind::Stopped:
      return ExitStatus::Interrupted;
    case FailureKind::Disk:
      return ExitStatus::DiskError;
    default:
      return ExitStatus::SomeFailed;
  }
}

// With both present the label is "id title"; with one missing there is no stray space.
std::string EntryLabel(const std::string& id, const std::string& title) {
  if (id.empty()) return title;
  return title.empty() ? id : id + " " + title;
}

void PrintListHeader(std::ostream& out, const ListContents& contents) {
  out << Identity(contents) << ": " << contents.entries.size()
      << (contents.entries.size() == 1 ? " entry" : " entries");
  // A negative total means the size is unknown and is not printed; a total of 0 is. One entry
  // chosen from twenty reads "1 entry (20 in the list)".
  if (contents.total >= 0) out << " (" << contents.total << " in the list)";
  if (!contents.skipped.empty()) out << ", " << contents.skipped.size() << " left out";
  if (contents.outsideSelection > 0)
    out << ", " << contents.outsideSelection << " outside the dates";
  if (contents.stoppedEarly) out << "; reading stopped once the selection was met";
  out << '\n';
  for (const std::string& note : contents.notes) out << "  note: " << note << '\n';
  // An address can name a list and a video playing in it. The whole list is taken, so the reader
  // is told how to get just the one.
  if (!contents.address.currentBvid.empty())
    out << "  note: the address plays " << contents.address.currentBvid
        << " of the list; give that id alone for the one video\n";
}

void PrintList(std::ostream& out, const ListContents& contents) {
  PrintListHeader(out, contents);
  // The number in front is the place among the entries read, counted from 1; entries left out or
  // outside the dates take no number.
  for (std::size_t i = 0; i < contents.entries.size(); ++i) {
    const ListEntry& entry = contents.entries[i];
    const std::string id = entry.epId.empty() ? EntryItemInput(entry) : "ep" + entry.epId;
    const std::string date = ListDateText(entry.published);
    // Ten dashes stand for an unknown date, as wide as YYYY-MM-DD, so the titles stay in line.
    out << "  " << (i + 1) << "  " << id << "  " << (date.empty() ? "----------" : date);
    if (entry.parts > 1) out << "  " << entry.parts << " parts";
    out << "  " << entry.title << '\n';
  }
  for (const SkippedEntry& skipped : contents.skipped)
    out << "  left out " << EntryLabel(skipped.id, skipped.title) << ": " << skipped.reason << '\n';
}

nlohmann::ordered_json ListJson(const std::string& input, const ListContents& contents) {
  using Json = nlohmann::ordered_json;
  Json json;
  json["input"] = input;
  json["kind"] = std::string(ListKindName(contents.address.kind));
  json["id"] = contents.address.id;
  if (!contents.address.ownerMid.empty()) json["owner"] = contents.address.ownerMid;
  json["title"] = contents.title;
  // An unknown total becomes null, so that it cannot be taken for an empty list. Both branches are
  // wrapped in Json because a number and nullptr have no common type; the part count below follows
  // the same pattern, with 0 as its unknown.
  json["total"] = contents.total >= 0 ? Json(contents.total) : Json(nullptr);
  json["entries"] = Json::array();
  for (const ListEntry& entry : contents.entries) {
    Json item;
    item["bvid"] = entry.bvid;
    item["aid"] = entry.aid;  // text: aids pass what a double holds
    if (!entry.epId.empty()) item["ep"] = entry.epId;
    item["title"] = entry.title;
    item["published"] = entry.published;
    // The same moment as "published", in the form the text output shows, but left empty instead of
    // dashed when there is no date.
    item["date"] = ListDateText(entry.published);
    item["parts"] = entry.parts > 0 ? Json(entry.parts) : Json(nullptr);
    item["cid"] = entry.cid;
    json["entries"].push_back(std::move(item));
  }
  // Created before the loop, so a list with nothing left out still has the member, as an empty
  // array.
  json["left_out"] = Json::array();
  for (const SkippedEntry& skipped : contents.skipped)
    json["left_out"].push_back(
        {{"id", skipped.id}, {"title", skipped.title}, {"reason", skipped.reason}});
  json["notes"] = contents.notes;
  json["stopped_early"] = contents.stoppedEarly;
  return json;
}

}  // namespace bv::cli
