#include "lookup/item_lookup.h"

#include <algorithm>
#include <string>
#include <vector>

#include "json/json_document.h"
#include "lookup/page_state.h"
#include "lookup/unescape.h"
#include "net/code_pages.h"
#include "net/gzip.h"
#include "net/system_texts.h"
#include "net/web_request.h"

namespace bv {
namespace {

// State texts of the page shapes the lookup understands.
constexpr std::size_t kVideoWithPlayInfo = 3;
constexpr std::size_t kVideoWithoutPlayInfo = 2;
constexpr std::size_t kEpisode = 4;

// Outside lists are read up to this many entries: no real item offers more
// qualities, and a forged count must not keep the lookup busy.
constexpr int kMostQualities = 64;

// Quality numbers are small whole numbers; anything else reads as 0 (no quality).
int QualityNumberOf(double number) {
  return number >= 0 && number <= 100000 ? static_cast<int>(number) : 0;
}

class Lookup {
 public:
  Lookup(const Settings& settings, std::stop_token stop)
      : settings_(settings),
        stop_(std::move(stop)),
        // One jar for the whole lookup: cookies the page sets go along with the
        // play-URL request.
        cookieText_("CURRENT_FNVAL=16;SESSDATA=" + settings.sessionCookie + ";") {}

  LookupResult Run(const LookupRequest& request) {
    if (!request.kind) return Failed(LookupFailure::NoKind, {});
    result_.kind = *request.kind;
    if (*request.kind == IdKind::Video)
      LookUpVideo(request.identifier);
    else
      LookUpEpisode(request.identifier);
    if (stop_.stop_requested()) return Failed(LookupFailure::Stopped, {});
    return std::move(result_);
  }

 private:
  LookupResult Failed(LookupFailure failure, const Text& message) {
    LookupResult failed;
    failed.kind = result_.kind;
    failed.failure = failure;
    failed.message = message;
    return failed;
  }

  Bytes Fetch(const std::string& url, Text* cookies) {
    RequestArguments request;
    request.url = url;
    request.cookies = cookies;
    request.abortRequested = [this] { return stop_.stop_requested(); };
    return WebRequest(request);
  }

  // Pages come gzip-compressed and in UTF-8.
  Text FetchPage(const std::string& url) { return Utf8ToAnsi(Gunzip(Fetch(url, &cookieText_))); }

  // The quality list of the play information in document_.
  void ReadQualities() {
    result_.qualities.clear();
    result_.qualityNumbers.clear();
    const int count = std::min(document_.ArrayCount("data.accept_description"), kMostQualities);
    for (int i = 0; i < count; ++i) {
      const std::string index = "[" + std::to_string(i) + "]";
      result_.qualities.push_back(document_.GetText("data.accept_description" + index));
      result_.qualityNumbers.push_back(
          QualityNumberOf(document_.GetNumber("data.accept_quality" + index)));
    }
  }

  // A failed request leaves the cover empty; the item is shown all the same.
  void FetchCover(const Text& address) { result_.cover = Fetch(address, nullptr); }

  void ReadVideo() {
    result_.title = document_.GetText("videoData.title");
    result_.description = document_.GetText("videoData.desc");
    result_.bvid = document_.GetText("videoData.bvid");
    result_.cid = document_.GetText("videoData.cid");
    FetchCover(UnescapeText(document_.GetText("videoData.pic")));
  }

  void LookUpVideo(const Text& identifier) {
    const Text page = FetchPage(settings_.siteOrigin + "/video/BV" + identifier);
    if (ContainsText(page, Texts().videoMissingMarker)) {
      result_ = Failed(LookupFailure::Removed, Texts().videoGone);
      return;
    }
    const std::vector<Text> stateTexts = ExtractPageState(page, VideoPageMarker);
    if (stateTexts.size() == kVideoWithPlayInfo) {
      result_.playInfo = stateTexts[1];
      document_.Parse(stateTexts[1]);
      ReadQualities();
      document_.Parse(stateTexts[2]);
      ReadVideo();
    } else if (stateTexts.size() == kVideoWithoutPlayInfo) {
      LookUpVideoForced(stateTexts[1]);
    } else {
      result_ = Failed(LookupFailure::Unparsable, Texts().videoUnparsable);
    }
  }

  // The page carries no play information: the qualities come from the play-URL
  // endpoint, and the download job has to take the same road.
  void LookUpVideoForced(const Text& pageState) {
    result_.notices.push_back(Texts().forcedParseNotice);
    result_.path = LookupPath::Forced;
    document_.Parse(pageState);
    ReadVideo();

    result_.playInfo = Utf8ToAnsi(
        Fetch(settings_.apiOrigin + "/x/player/playurl?cid=" + result_.cid +
                  "&qn=16&type=&otype=json&fourk=1&bvid=" + result_.bvid + "&fnver=0&fnval=16",
              &cookieText_));
    document_.Parse(result_.playInfo);
    ReadQualities();
  }

  void LookUpEpisode(const Text& identifier) {
    const Text page = FetchPage(settings_.siteOrigin + "/bangumi/play/ep" + identifier);
    const std::vector<Text> stateTexts = ExtractPageState(page, EpisodePageMarker);
    if (stateTexts.size() != kEpisode) {
      result_ = Failed(LookupFailure::ParseFailed, Texts().parseFailed);
      return;
    }
    result_.playInfo = stateTexts[1];
    document_.Parse(stateTexts[1]);
    ReadQualities();
    document_.Parse(stateTexts[3]);
    result_.episodeLine = document_.GetText("epInfo.titleFormat") + Texts().fullWidthColon +
                          document_.GetText("epInfo.longTitle");
    result_.title = document_.GetText("mediaInfo.title");
    result_.description = document_.GetText("mediaInfo.evaluate");
    result_.bvid = document_.GetText("epInfo.bvid");
    result_.cid = document_.GetText("epInfo.cid");
    // The site writes the series cover without its scheme ("//host/path").
    FetchCover("https:" + UnescapeText(document_.GetText("mediaInfo.cover")));
  }

  const Settings& settings_;
  std::stop_token stop_;
  Text cookieText_;
  JsonDocument document_;
  LookupResult result_;
};

}  // namespace

LookupResult LookUpItem(const LookupRequest& request, const Settings& settings,
                        std::stop_token stop) {
  return Lookup(settings, std::move(stop)).Run(request);
}

}  // namespace bv
