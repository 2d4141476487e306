#pragma once
// Reading a whole list from the site: page after page with the site's own page
// sizes, each request paced (SitePacer), refusals of risk control waited out, and
// the entries chosen by date and count as they arrive, so that reading stops as
// soon as enough are in.
//
// Every call blocks its thread for its requests; one ListClient serves one thread
// at a time (it keeps the cookies the site sets and the signing key).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "base/result.h"
#include "lookup/list_input.h"
#include "lookup/site_pacer.h"
#include "net/text.h"
#include "site/list_pages.h"

namespace bv {

struct ListClient {
  ListClient(std::string apiOrigin, const Text& sessionCookie, SitePacer& pacer,
             std::stop_token stop = {});

  std::string apiOrigin;
  SitePacer& pacer;
  std::stop_token stop;
  // The login and what the site sets on the way (its own visitor cookies help
  // with its risk control); sent only where CookiesMayGoTo lets cookies go.
  Text cookies;
  // The signing key, fetched from nav on the first signed request.
  std::string mixinKey;
};

// Which entries a reader keeps: those published within [since, until] (Unix
// seconds, both ends included), at most `limit` of them (0: all), in list order.
// Entries without a publication time are left out when a date is asked for.
struct ListSelection {
  std::size_t limit = 0;
  std::optional<std::int64_t> since;
  std::optional<std::int64_t> until;
};

struct ListContents {
  ListAddress address;
  std::string title;        // UTF-8; empty when the site gave no name
  std::int64_t total = -1;  // entries of the whole list as the site counts them
  std::vector<ListEntry> entries;
  std::vector<SkippedEntry> skipped;  // entries that cannot be saved, and why
  std::size_t outsideSelection = 0;   // left out by the dates
  // Reading stopped before the end because the limit or the dates were reached.
  bool stoppedEarly = false;
  // How the list was read where that matters to the user (a fallback taken).
  std::vector<std::string> notes;
};

// Reads the list. Failures: RiskControl when the refusals went on through every
// wait, Login for watch later without a login and for private lists, NotFound,
// Network, Site, Stopped.
Result<ListContents> ReadList(const ListAddress& address, const ListSelection& selection,
                              ListClient& client);

// The members of the collection a video belongs to, all from its view answer.
Result<ListContents> ReadCollectionOf(const std::string& video, const ListSelection& selection,
                                      ListClient& client);

// What the item input of an entry is: "ep<N>" for an episode, the BV id, else
// "av<N>".
std::string EntryItemInput(const ListEntry& entry);

// A "YYYY-MM-DD" date as the Unix time of its first (or, with `endOfDay`, its last)
// second in local time; nullopt for anything else.
std::optional<std::int64_t> ParseListDate(std::string_view text, bool endOfDay);

// The Unix time as "YYYY-MM-DD" in local time; empty for 0.
std::string ListDateText(std::int64_t unixSeconds);

}  // namespace bv
