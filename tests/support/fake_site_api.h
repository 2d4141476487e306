#pragma once
// The site's JSON APIs on a FakeSite, in the shapes the live site answers with:
// view, nav (signing keys), the signed video play URL, season and the episode play
// URL, plus short links and pages in today's layout (without the classic state, or
// with several parts). Installed as handlers, so every request lands in the
// FakeSite's log.
//
// Items may be added while the site runs; every method is thread-safe.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fake_site.h"

namespace bv::test {

// The keys of the site's published signing example.
inline constexpr const char* kImgKey = "7cd084941338484aae1ad9425b84077c";
inline constexpr const char* kSubKey = "4932caff0ff746eab6f01bf08b70ac45";

// Whether the request target (path and query as sent) carries a valid w_rid for
// the keys.
bool WbiSignatureValid(const std::string& target, const std::string& imgKey = kImgKey,
                       const std::string& subKey = kSubKey);

struct ApiVideoPart {
  std::string cid;
  std::string title;  // the part's own title (UTF-8)
  // Play information per quality, as for VideoItem; the signed play URL answers the
  // asked quality when it has it, else the highest.
  std::map<int, std::string> playInfoByQuality;
};

enum class ApiPageShape {
  Classic,   // page with play information and the page state, pages[] and "p"
  Forced,    // page state only (pages[] and "p"), no play information
  StateLess  // today's layout: no classic state at all (status 200)
};

struct ApiVideo {
  std::string bvid;  // "BV…"
  std::string aid;   // decimal
  std::string title, desc, pic;
  std::vector<ApiVideoPart> parts;  // page N is parts[N-1]
  ApiPageShape page = ApiPageShape::StateLess;
  // The "ugc_season" object (JSON) of a video that belongs to a collection; the
  // view answer carries it, and "season_id", when set.
  std::string ugcSeason;
  // Answers from before BV ids (2020) write "bvid": "", with only the aid.
  bool blankBvid = false;
  // Subtitle track ids of the view's "subtitle.list": 19 digits, past what a
  // double holds, so each comes with its string twin "id_str".
  std::vector<std::string> subtitleIds;
};

struct ApiEpisode {
  std::string epId, seasonId, aid, bvid, cid;
  std::string title, longTitle;              // "1", "…"
  std::string seriesTitle, evaluate, cover;  // cover as the API writes it: absolute
  std::map<int, std::string> playInfoByQuality;
  // Non-zero: the episode play URL answers this code (e.g. -10403 with its text).
  int playUrlCode = 0;
  std::string playUrlMessage;
};

// The episode of the site's published season sample (ep 606591 of season 42290),
// without play information, description or cover.
ApiEpisode SampleApiEpisode();

// Refusals an endpoint can be told to give.
enum class Refusal {
  None,
  Http412,  // status 412 with the JSON body
  Code412,  // code -412 in a 200 answer
  Code352,  // -352 with a voucher
  Code799,  // -799, too many requests
  Voucher,  // the code-0 decoy with data.v_voucher
};

class FakeSiteApi {
 public:
  explicit FakeSiteApi(FakeSite& site);

  void AddVideo(const ApiVideo& video);
  void AddEpisode(const ApiEpisode& episode);
  // b23-style short link: "/b23/<code>" answers 302 to `location`.
  void AddShortLink(const std::string& code, const std::string& location);
  // The origin to use as the short-link origin.
  std::string ShortLinkOrigin() const { return site_.origin() + "/b23"; }

  // New signing keys: signatures made with the old ones are refused from now on.
  void SetKeys(const std::string& imgKey, const std::string& subKey);
  // Every answer of the endpoint (its path, e.g. "/x/web-interface/view") becomes
  // the refusal.
  void Refuse(const std::string& path, Refusal refusal);

  struct State;  // shared with the handlers, which may outlive this object

 private:
  FakeSite& site_;
  std::shared_ptr<State> state_;
};

}  // namespace bv::test
