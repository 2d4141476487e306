#include "lookup/item_lookup.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "json/json_document.h"
#include "lookup/api_item.h"
#include "lookup/cover_address.h"
#include "lookup/item_resolution.h"
#include "lookup/page_state.h"
#include "lookup/unescape.h"
#include "net/code_pages.h"
#include "net/gzip.h"
#include "net/header_texts.h"
#include "net/http_exchange.h"
#include "net/system_texts.h"
#include "site/play_url.h"

namespace bv {
namespace {

// State texts of the page shapes the lookup understands.
constexpr std::size_t kVideoWithPlayInfo = 3;
constexpr std::size_t kVideoWithoutPlayInfo = 2;
constexpr std::size_t kEpisode = 4;

// Outside lists are read up to this many entries: no real item offers more
// qualities, and a forged count must not keep the lookup busy.
constexpr std::size_t kMostQualities = 64;

// A redirect target that stays on the host it came from: a path ("/a.jpg",
// "a.jpg"), neither a network path ("//host/…") nor an address with a scheme.
bool IsSameHostTarget(std::string_view target) {
  if (target.empty() || target.starts_with("//") || target.find('\\') != std::string_view::npos)
    return false;
  const std::size_t colon = target.find(':');
  return colon == std::string_view::npos || target.find_first_of("/?#") < colon;
}

// "//host/path" as the http address a client makes of it; anything else as it is.
Text NetworkPathAsHttp(std::string_view target) {
  return target.starts_with("//") ? "http:" + Text(target) : Text(target);
}

bool IsDigits(const Text& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == Text::npos;
}

class Lookup {
 public:
  Lookup(const Settings& settings, std::stop_token stop)
      : settings_(settings),
        stop_(std::move(stop)),
        // One jar for the whole lookup: cookies the page sets go along with the
        // play-URL request.
        cookieText_(ItemCookieText(settings.sessionCookie)) {}

  ItemLookup Run(const LookupRequest& request) {
    if (!request.kind) return Finish(Failure{FailureKind::Usage, {}, {}, 0});
    onNotice_ = request.onNotice;
    beforeRequest_ = request.beforeRequest;
    result_.kind = *request.kind;
    if (const std::optional<ResolvedInput> item = ReadInput(*request.kind, request.identifier))
      item->kind == IdKind::Video ? LookUpVideo(*item) : LookUpEpisode(*item);
    if (stop_.stop_requested()) return Finish(Failure{FailureKind::Stopped, {}, {}, 0});
    return Finish(std::move(failure_));
  }

 private:
  // The lookup's answer: the item, unless `failure` says why not.
  ItemLookup Finish(std::optional<Failure> failure) {
    ItemLookup lookup;
    lookup.kind = result_.kind;
    if (failure) {
      lookup.item = Fail(std::move(*failure));
      lookup.transferCause = transferCause_;
    } else {
      lookup.item = std::move(result_);
    }
    return lookup;
  }

  // The first failure is the one the user is told; the lookup stops there.
  void Failed(FailureKind kind, const Text& message) {
    if (!failure_) failure_ = Failure{kind, message, {}, 0};
  }

  // A failure the APIs reported, in the failure kinds and messages of the lookup:
  // the refusals keep their kinds, a removed video is gone, and anything else is a
  // page (of a video or an episode) of no known shape.
  void FailWith(ApiFailure failure) {
    FailureKind kind = FailureKind::Site;
    if (failure == ApiFailure::RiskControl || failure == ApiFailure::RegionOrPayment)
      kind = FailureKindOf(failure);
    else if (failure == ApiFailure::Removed && result_.kind == IdKind::Video)
      kind = FailureKind::Removed;
    Failed(kind, LookupFailureText(result_.kind, failure));
  }

  ApiClient Client() {
    ApiClient client;
    client.apiOrigin = settings_.apiOrigin;
    client.cookies = &cookieText_;
    client.transferCause = &transferCause_;
    client.abortRequested = [this] { return stop_.stop_requested(); };
    client.beforeRequest = beforeRequest_;
    return client;
  }

  // What the identifier names; av numbers, seasons and short links are resolved
  // through the site first. Nothing when that failed (result_ says why).
  std::optional<ResolvedInput> ReadInput(IdKind chosen, const Text& identifier) {
    const ItemInput input = RecogniseInput(identifier, chosen);
    const LookupOrigins origins{settings_.siteOrigin, settings_.apiOrigin,
                                settings_.shortLinkOrigin};
    // A failure is told in the kind of what failed: the short link, or its target.
    result_.kind = input.kind;
    const Result<ItemInput> followed = FollowShortLink(input, origins, Client());
    if (!followed) {
      FailWith(ApiFailureOf(followed.error()));
      return std::nullopt;
    }
    result_.kind = followed->kind;
    Result<ResolvedInput> resolved = ResolveInput(*followed, origins, Client());
    if (!resolved) {
      FailWith(ApiFailureOf(resolved.error()));
      return std::nullopt;
    }
    result_.kind = resolved->kind;
    return std::move(*resolved);
  }

  // Where the page path failed: the APIs, for an id that can name an item at all
  // (anything else keeps the page path's own failure).
  void LookUpThroughApis(const ResolvedInput& item, const Text& pageMessage) {
    if (!IsPlausibleId(item.kind, item.pageId) || stop_.stop_requested()) {
      Failed(FailureKind::Site, pageMessage);
      return;
    }
    const Result<ApiItem> looked =
        item.kind == IdKind::Video
            ? LookUpVideoThroughApis(Client(), ProgramWbiKeys(), item.pageId, item.part)
            : LookUpEpisodeThroughApis(Client(), item.pageId);
    if (!looked) {
      FailWith(ApiFailureOf(looked.error()));
      return;
    }
    const ApiItem& found = *looked;
    result_.playInfo = Utf8ToAnsi(found.playBody);
    ReadQualities(found.play);
    result_.reference = found.reference;
    result_.bvid = found.reference.bvid;
    result_.cid = found.reference.cid.Text();
    result_.title = found.title;
    result_.description = found.description;
    result_.episodeLine = found.episodeLine;
    result_.partCount = found.partCount;
    FetchCover(found.coverAddress);
  }

  Bytes Fetch(const std::string& url, Text* cookies) {
    if (!url.empty() && beforeRequest_ && !beforeRequest_()) return {};
    HttpRequest request;
    request.url = url;
    if (cookies != nullptr) request.cookies = *cookies;
    request.abortRequested = [this] { return stop_.stop_requested(); };
    HttpResponse response = SendHttpRequest(request);
    if (cookies != nullptr && response.cookieJar) *cookies = std::move(*response.cookieJar);
    transferCause_ = response.answered() ? std::string() : TransferFailure(response).message;
    return std::move(response.body);
  }

  // Pages come gzip-compressed and in UTF-8.
  Text FetchPage(const std::string& url) { return Utf8ToAnsi(Gunzip(Fetch(url, &cookieText_))); }

  // The quality list of the play information: as many entries as it describes,
  // in its order and with its texts.
  void ReadQualities(PlayAnswer play) {
    result_.play = std::move(play);
    result_.qualities.clear();
    result_.qualityNumbers.clear();
    const std::size_t count = std::min(result_.play.describedCount, kMostQualities);
    for (std::size_t i = 0; i < count && i < result_.play.qualities.size(); ++i) {
      result_.qualities.push_back(result_.play.qualities[i].description);
      result_.qualityNumbers.push_back(result_.play.qualities[i].number);
    }
  }

  void Tell(const Text& notice) {
    result_.notices.push_back(notice);
    if (onNotice_) onNotice_(notice);
  }

  // A failed request leaves the cover empty; the item is shown all the same. Only
  // the site's picture hosts are asked, and only for a picture's size: the address
  // comes from the page, which must not choose what this machine requests. A
  // redirect is followed only to those hosts too.
  void FetchCover(const Text& address) {
    const std::vector<std::string> origins = {settings_.siteOrigin, settings_.apiOrigin};
    if (!IsCoverAddress(address, origins)) return;
    HttpRequest request;
    request.url = address;
    request.maxBodyBytes = kMaxCoverBytes;
    request.acceptAnswer = [&origins](int status, const Text& headers) {
      if (status < 300 || status >= 400) return true;
      const Text target = ResponseHeaderValue(headers, "Location").value_or(Text());
      return IsSameHostTarget(target) || IsCoverAddress(NetworkPathAsHttp(target), origins);
    };
    request.abortRequested = [this] { return stop_.stop_requested(); };
    result_.cover = SendHttpRequest(request).body;
  }

  // The item's ids as `reference` read them, exact; the page's texts (`bvid`,
  // `cid`) where it found none.
  void ReadIds(Result<ItemReference> reference, const Text& bvid, const Text& cid) {
    if (reference) result_.reference = std::move(*reference);
    result_.reference.kind = result_.kind;
    result_.reference.path = result_.path;
    const ItemReference& read = result_.reference;
    result_.bvid = read.bvid.empty() ? bvid : Text(read.bvid);
    result_.cid = read.cid.Empty() ? cid : Text(read.cid.Text());
  }

  // Part N of a video of several parts shows as "<title> P<N> <part title>" and is
  // played from its own cid. Returns the cid as the page's text gives it.
  Text ReadVideo(const Text& state, int part) {
    const Text label = PartLabel(document_, "videoData.pages", part);
    result_.title = TitleWithPart(document_.GetText("videoData.title"), label);
    result_.description = document_.GetText("videoData.desc");
    result_.partCount = std::max(1, document_.ArrayCount("videoData.pages"));
    const Text partCid = part > 1 ? PartCid(document_, "videoData.pages", part) : Text();
    const Text pageCid = partCid.empty() ? document_.GetText("videoData.cid") : partCid;
    ReadIds(ReadVideoStateReference(AnsiToUtf8(state), part), document_.GetText("videoData.bvid"),
            pageCid);
    FetchCover(UnescapeText(document_.GetText("videoData.pic")));
    return pageCid;
  }

  void LookUpVideo(const ResolvedInput& item) {
    const Text page =
        FetchPage(ItemPageAddress(settings_.siteOrigin, IdKind::Video, item.pageId, item.part));
    if (ContainsText(page, Texts().videoMissingMarker)) {
      Failed(FailureKind::Removed, Texts().videoGone);
      return;
    }
    const std::vector<Text> stateTexts = ExtractPageState(page, VideoPageMarker);
    if (stateTexts.size() == kVideoWithPlayInfo) {
      result_.playInfo = stateTexts[1];
      ReadQualities(ReadPlayInformationText(stateTexts[1]));
      document_.Parse(stateTexts[2]);
      ReadVideo(stateTexts[2], item.part);
    } else if (stateTexts.size() == kVideoWithoutPlayInfo) {
      LookUpVideoForced(stateTexts[1], item.part);
    } else {
      LookUpThroughApis(item, Texts().videoUnparsable);
    }
  }

  // The page carries no play information: the qualities come from the play-URL
  // endpoint, and the download job has to take the same road.
  void LookUpVideoForced(const Text& pageState, int part) {
    // Nothing more is asked of the site until the user has taken the notice in.
    Tell(Texts().forcedParseNotice);
    if (stop_.stop_requested()) return;
    result_.path = LookupPath::Forced;
    document_.Parse(pageState);
    const Text pageCid = ReadVideo(pageState, part);

    // The request carries the page's texts as they are (a BV id computed for the
    // report does not go in), except a cid that the page's reading prints in 13
    // digits ("3.530686584012e+13"): the exact one goes in for it.
    const Text cid = IsDigits(pageCid) || result_.reference.cid.Empty() ? pageCid : result_.cid;
    const Text bvid = document_.GetText("videoData.bvid");
    result_.playInfo =
        Utf8ToAnsi(Fetch(PlayUrlAddress(settings_.apiOrigin, cid, bvid, "16"), &cookieText_));
    ReadQualities(ReadPlayInformationText(result_.playInfo));
  }

  void LookUpEpisode(const ResolvedInput& item) {
    const Text page =
        FetchPage(ItemPageAddress(settings_.siteOrigin, IdKind::Episode, item.pageId, item.part));
    const std::vector<Text> stateTexts = ExtractPageState(page, EpisodePageMarker);
    if (stateTexts.size() != kEpisode) {
      LookUpThroughApis(item, Texts().parseFailed);
      return;
    }
    result_.playInfo = stateTexts[1];
    ReadQualities(ReadPlayInformationText(stateTexts[1]));
    document_.Parse(stateTexts[3]);
    result_.episodeLine = document_.GetText("epInfo.titleFormat") + Texts().fullWidthColon +
                          document_.GetText("epInfo.longTitle");
    result_.title = document_.GetText("mediaInfo.title");
    result_.description = document_.GetText("mediaInfo.evaluate");
    ReadIds(ReadEpisodeStateReference(AnsiToUtf8(stateTexts[3])), document_.GetText("epInfo.bvid"),
            document_.GetText("epInfo.cid"));
    // The site writes the series cover without its scheme ("//host/path").
    FetchCover("https:" + UnescapeText(document_.GetText("mediaInfo.cover")));
  }

  const Settings& settings_;
  std::stop_token stop_;
  std::function<void(const Text&)> onNotice_;
  std::function<bool()> beforeRequest_;
  Text cookieText_;
  std::string transferCause_;  // see ItemLookup::transferCause
  JsonDocument document_;
  FoundItem result_;
  std::optional<Failure> failure_;
};

}  // namespace

ItemLookup LookUpItem(const LookupRequest& request, const Settings& settings,
                      std::stop_token stop) {
  try {
    return Lookup(settings, std::move(stop)).Run(request);
  } catch (...) {
    // Lookups run on a thread of their own; nothing may end the program from there.
    return InternalLookupFailure(request.kind.value_or(IdKind::Video));
  }
}

ItemLookup InternalLookupFailure(IdKind kind) {
  ItemLookup failed;
  failed.kind = kind;
  failed.item = Fail(FailureKind::Internal, CurrentInternalErrorText());
  return failed;
}

}  // namespace bv
