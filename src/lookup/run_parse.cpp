#include "lookup/run_parse.h"

#include <string>
#include <vector>

#include "app/settings.h"
#include "app/window_port.h"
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

class ParseRun {
 public:
  ParseRun(WindowPort& window, SharedState& state)
      : window_(window),
        state_(state),
        // One jar for the whole run: cookies the page sets go along with the
        // play-URL request.
        cookieText_("CURRENT_FNVAL=16;SESSDATA=" + state.settings.sessionCookie + ";") {}

  void Run() {
    window_.ClearItems(Control::组合框2);
    switch (window_.SelectedIndex(Control::组合框1)) {
      case 1:
        LookUpVideo();
        break;
      case 0:
        LookUpEpisode();
        break;
      default:
        break;
    }
    document_.Destroy();
  }

 private:
  void Message(const Text& text) { window_.ShowMessage(text, MessageButtons::Ok); }

  // Pages come gzip-compressed and in UTF-8.
  Text FetchPage(const std::string& url) {
    RequestArguments request;
    request.url = url;
    request.cookies = &cookieText_;
    return Utf8ToAnsi(Gunzip(WebRequest(request)));
  }

  // The quality descriptions of the play information in document_; nothing is
  // selected when there are none.
  void FillQualityList() {
    const int count = document_.ArrayCount("data.accept_description");
    for (int i = 0; i < count; ++i) {
      const std::string path = "data.accept_description[" + std::to_string(i) + "]";
      window_.AddItem(Control::组合框2, document_.GetText(path));
    }
    window_.SelectIndex(Control::组合框2, 0);
  }

  // A failed request shows no message: the picture box gets the empty body.
  void FetchCover(const Text& address) {
    RequestArguments request;
    request.url = address;
    window_.SetPicture(Control::图片框1, WebRequest(request));
  }

  void ShowVideo() {
    window_.SetText(Control::标签4, document_.GetText("videoData.title"));
    window_.SetText(Control::标签1, document_.GetText("videoData.desc"));
    window_.SetText(Control::标签6, Text());
    FetchCover(UnescapeText(document_.GetText("videoData.pic")));
  }

  void LookUpVideo() {
    const Text page =
        FetchPage(state_.settings.siteOrigin + "/video/BV" + window_.GetText(Control::编辑框1));
    if (ContainsText(page, Texts().videoMissingMarker)) {
      Message(Texts().videoGone);
      return;
    }
    const std::vector<Text> stateTexts = ExtractPageState(page, VideoPageMarker);
    if (stateTexts.size() == kVideoWithPlayInfo) {
      document_.Parse(stateTexts[1]);
      FillQualityList();
      document_.Parse(stateTexts[2]);
      ShowVideo();
    } else if (stateTexts.size() == kVideoWithoutPlayInfo) {
      LookUpVideoForced(stateTexts[1]);
    } else {
      Message(Texts().videoUnparsable);
    }
  }

  // The page carries no play information: the qualities come from the play-URL
  // endpoint, and the download job has to take the same road (LookupKind 1).
  void LookUpVideoForced(const Text& pageState) {
    Message(Texts().forcedParseNotice);
    document_.Parse(pageState);
    const Text bvid = document_.GetText("videoData.bvid");
    const Text cid = document_.GetText("videoData.cid");
    ShowVideo();

    RequestArguments request;
    request.url = state_.settings.apiOrigin + "/x/player/playurl?cid=" + cid +
                  "&qn=16&type=&otype=json&fourk=1&bvid=" + bvid + "&fnver=0&fnval=16";
    request.cookies = &cookieText_;
    document_.Parse(Utf8ToAnsi(WebRequest(request)));
    FillQualityList();
    state_.lookupKind = 1;
  }

  void LookUpEpisode() {
    const Text page = FetchPage(state_.settings.siteOrigin + "/bangumi/play/ep" +
                                window_.GetText(Control::编辑框1));
    const std::vector<Text> stateTexts = ExtractPageState(page, EpisodePageMarker);
    if (stateTexts.size() != kEpisode) {
      Message(Texts().parseFailed);
      return;
    }
    document_.Parse(stateTexts[1]);
    FillQualityList();
    document_.Parse(stateTexts[3]);
    window_.SetText(Control::标签6, document_.GetText("epInfo.titleFormat") +
                                        Texts().fullWidthColon +
                                        document_.GetText("epInfo.longTitle"));
    window_.SetText(Control::标签4, document_.GetText("mediaInfo.title"));
    window_.SetText(Control::标签1, document_.GetText("mediaInfo.evaluate"));
    // The site writes the series cover without its scheme ("//host/path").
    FetchCover("https:" + UnescapeText(document_.GetText("mediaInfo.cover")));
  }

  WindowPort& window_;
  SharedState& state_;
  Text cookieText_;
  JsonDocument document_;
};

}  // namespace

void RunParse(WindowPort& window, SharedState& state) {
  state.lookupKind = 0;
  ParseRun(window, state).Run();
}

}  // namespace bv
