// The readers of list pages (favourites, an owner's folders, uploads, archives of
// collections and series, watch later, a season's episodes, a view answer's
// collection) over any body. Whatever they accept, every entry can be named in an
// address (a BV id of letters and digits, numbers of digits only), no title holds a
// control character, every text is UTF-8, and a page that says more follows held
// something.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "site/list_pages.h"

using namespace bv;

namespace {

bool Digits(const std::string& text) {
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

bool BvidShape(const std::string& text) {
  if (text.empty()) return true;
  if (!text.starts_with("BV") || text.size() > 24) return false;
  for (const char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  return true;
}

bool PlainText(const std::string& text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  return fuzz::IsValidUtf8(text);
}

void CheckPage(const Result<ListPage>& page) {
  if (!page) {
    FUZZ_CHECK(!page.error().message.empty());
    return;
  }
  for (const ListEntry& entry : page->entries) {
    FUZZ_CHECK(!entry.bvid.empty() || !entry.aid.empty() || !entry.epId.empty());
    FUZZ_CHECK(BvidShape(entry.bvid));
    FUZZ_CHECK(Digits(entry.aid) && Digits(entry.epId) && Digits(entry.cid));
    FUZZ_CHECK(PlainText(entry.title));
    FUZZ_CHECK(entry.published >= 0 && entry.parts >= 0);
  }
  for (const SkippedEntry& skipped : page->skipped) {
    FUZZ_CHECK(!skipped.reason.empty());
    FUZZ_CHECK(PlainText(skipped.title));
  }
  FUZZ_CHECK(PlainText(page->title));
  if (page->more) FUZZ_CHECK(!page->entries.empty() || !page->skipped.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body = fuzz::AsView(data, size);
  for (const auto read : {ReadFavouritesPage, ReadUploadsPage, ReadArchivesPage, ReadSeriesMeta,
                          ReadWatchLaterPage, ReadSeasonEpisodes, ReadViewCollectionEntries})
    CheckPage(read(body));
  const Result<std::string> folder = ReadDefaultFolderId(body);
  if (folder) FUZZ_CHECK(!folder->empty() && Digits(*folder));
  const Result<std::optional<CollectionRef>> ref = ReadViewCollection(body);
  if (ref && *ref) {
    FUZZ_CHECK(!(*ref)->seasonId.empty() && Digits((*ref)->seasonId));
    FUZZ_CHECK(Digits((*ref)->ownerMid));
    FUZZ_CHECK(PlainText((*ref)->title));
    FUZZ_CHECK((*ref)->count >= 0);
  }
  return 0;
}
