#pragma once
// The site's list endpoints on a FakeSite, in the shapes the live site answers
// with: favourites folders (pages of at most 20, "has_more", "medias": null when
// empty, removed entries), an owner's folders, an uploader's uploads (the signed
// search, which checks its signature and the space page's dm_img_* parameters, and
// the unsigned recArchivesByKeywords), collections, series and the watch-later list.
//
// Any endpoint can be told to refuse some of its requests (counted per path), the
// way the site's risk control does. Installed as handlers, so every request lands
// in the FakeSite's log with the time it came. A FakeSiteApi on the same site
// serves nav (the signing keys); the signature is checked against its default keys.
//
// Lists may be added while the site runs; every method is thread-safe.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fake_site.h"
#include "fake_site_api.h"

namespace bv::test {

struct FakeListVideo {
  std::string bvid;  // "BV…"
  std::string aid;   // decimal
  std::string title;
  std::int64_t published = 0;  // Unix seconds
  int parts = 1;
  std::string cid;
  int attr = 0;  // favourites: 9 (or 1) for an entry the site took down
  int type = 2;  // favourites: 2 video, 12 audio, 21 collection
};

// `count` videos "BV1<prefix><NN>" (aid base + N, titles "<title> N", published a day
// apart going back from `newest`), newest first.
std::vector<FakeListVideo> MakeListVideos(const std::string& prefix, int count,
                                          std::int64_t newest = 1700000000,
                                          const std::string& title = "video");

// The "ugc_season" object of a view answer for a collection of these members (for
// ApiVideo::ugcSeason).
std::string UgcSeasonJson(const std::string& mid, const std::string& seasonId,
                          const std::string& title, const std::vector<FakeListVideo>& members);

class FakeSiteLists {
 public:
  explicit FakeSiteLists(FakeSite& site);

  // A folder (its media id); `ownerSession`: only that SESSDATA may list it (-403
  // for anyone else); empty for a public folder.
  void AddFavourites(const std::string& mlid, const std::string& title,
                     std::vector<FakeListVideo> videos, const std::string& ownerSession = {});
  // The owner's folders as list-all names them; the first is the default one.
  void SetFolders(const std::string& ownerMid, const std::vector<std::string>& mlids);
  void AddUploads(const std::string& mid, std::vector<FakeListVideo> videos);
  void AddCollection(const std::string& mid, const std::string& seasonId, const std::string& title,
                     std::vector<FakeListVideo> videos);
  void AddSeries(const std::string& mid, const std::string& seriesId, const std::string& title,
                 std::vector<FakeListVideo> videos);
  // The watch-later list of the account with this SESSDATA (-101 for others).
  void SetWatchLater(const std::string& session, std::vector<FakeListVideo> videos);

  // Requests number first … first + count - 1 (1-based, counted per path since
  // the list was installed) to `path` get the refusal instead of their answer.
  void RefuseRequests(const std::string& path, Refusal refusal, int first, int count = 1 << 30);
  // A captcha web page (status 200, HTML) instead of JSON, the same way.
  void CaptchaRequests(const std::string& path, int first, int count = 1 << 30);

  struct State;

 private:
  FakeSite& site_;
  std::shared_ptr<State> state_;
};

}  // namespace bv::test
