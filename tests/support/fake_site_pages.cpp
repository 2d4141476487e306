/*
 * Builds the HTML of video and episode pages as single strings, for code that extracts the
 * embedded JSON. A page is the head, a marker script, optional play information, the initial state
 * and the foot, and the item's shape decides which of these appear. The state is made here as JSON
 * and passed through EscapeSlashes, while play information is inserted exactly as the item holds
 * it. The request's cookie can choose which quality is embedded.
 */
#include "fake_site_pages.h"

#include <map>
#include <nlohmann/json.hpp>

#include "lookup/page_state.h"

namespace bv::test {

using Json = nlohmann::ordered_json;

namespace {

// A number when the text is all digits (as the site writes ids), else a string.
Json NumberOrText(const std::string& text) {
  // At most 15 digits become a number, which keeps std::stoll in range and the value exact even in
  // a double. A 19-digit id stays a string, and so does empty text.
  if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos &&
      text.size() < 16)
    return std::stoll(text);
  return text;
}

// The site's state serializer writes every "/" as \u002F; no "/" occurs in JSON
// syntax outside strings, so the whole text can be rewritten.
std::string EscapeSlashes(const std::string& json) {
  std::string out;
  for (char c : json) {
    if (c == '/')
      out += "\\u002F";
    else
      out += c;
  }
  return out;
}

// The quality whose play information the page embeds.
int PageQuality(const std::map<int, std::string>& playInfos, int pageQuality,
                const std::string& cookieHeader) {
  // The cookie counts only if it names a quality the item has; text that is no number is passed
  // over like a missing cookie.
  if (const auto cookie = CookieValue(cookieHeader, "CURRENT_QUALITY")) {
    try {
      const int wanted = std::stoi(*cookie);
      if (playInfos.count(wanted) != 0) return wanted;
    } catch (const std::exception&) {
    }
  }
  if (playInfos.count(pageQuality) != 0) return pageQuality;
  // The map is ordered, so this is the highest quality. With 64 and 80 stored, a cookie of 116 and
  // a pageQuality of 32, the result is 80.
  return playInfos.empty() ? 0 : playInfos.rbegin()->first;
}

// An item without play information gets "{}", so the assignment in the page stays valid script.
std::string EmbeddedPlayInfo(const std::map<int, std::string>& playInfos, int quality) {
  const auto found = playInfos.find(quality);
  return found == playInfos.end() ? std::string("{}") : found->second;
}

// Ends inside the open title element, so whatever follows must supply the title text and close it.
const std::string kPageHead =
    "<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"UTF-8\"><title>";

// Closes the state script the way the site does; the extraction stops at its start.
const std::string kStateTail =
    ";(function(){var s;(s=document.currentScript||document.scripts[document.scripts.length-1])"
    ".parentNode.removeChild(s);}());</script>";

const std::string kPageFoot =
    "<div id=\"app\"></div><script src=\"//s1.hdslb.com/bfs/static/player/main.js\"></script>"
    "</body></html>";

std::string RemovedNotice() {
  return "<div class=\"error-container\"><p class=\"error-text\">啊叻？视频不见了？</p></div>";
}

// `item.id` comes without the "BV" prefix, which is added here, whereas EpisodeState takes its
// bvid as it stands. The page list has a single part that repeats the item's cid and title.
std::string VideoState(const VideoItem& item) {
  const Json owner{{"mid", 9824766}, {"name", "测试UP主"}, {"face", ""}};
  Json videoData{
      {"bvid", "BV" + item.id},
      {"aid", NumberOrText(item.aid)},
      {"videos", 1},
      {"tid", 17},
      {"tname", "单机游戏"},
      {"pic", item.pic},
      {"title", item.title},
      {"pubdate", 1600000000},
      {"desc", item.desc},
      {"duration", 216},
      {"owner", owner},
      {"cid", NumberOrText(item.cid)},
      {"pages",
       Json::array({Json{{"cid", NumberOrText(item.cid)}, {"page", 1}, {"part", item.title}}})}};
  // Without a danmaku count the whole "stat" object is left out, not just that one number.
  if (item.danmakuCount)
    videoData["stat"] = {{"aid", NumberOrText(item.aid)},
                         {"view", 52013},
                         {"danmaku", *item.danmakuCount},
                         {"reply", 311},
                         {"favorite", 1024},
                         {"coin", 512},
                         {"share", 64},
                         {"like", 2048}};
  const Json state{
      {"aid", NumberOrText(item.aid)}, {"bvid", "BV" + item.id}, {"p", 1}, {"episode", ""},
      {"videoData", videoData},        {"upData", owner}};
  return EscapeSlashes(state.dump());
}

// The episode list holds only the current episode, as a copy of the same object.
std::string EpisodeState(const EpisodeItem& item) {
  const Json epInfo{{"id", NumberOrText(item.epId)},
                    {"aid", NumberOrText(item.aid)},
                    {"bvid", item.bvid},
                    {"cid", NumberOrText(item.cid)},
                    {"title", "1"},
                    {"titleFormat", item.titleFormat},
                    {"longTitle", item.longTitle},
                    {"badge", ""}};
  const Json mediaInfo{{"id", 28231846},
                       {"ssId", NumberOrText(item.seasonId)},
                       {"title", item.seriesTitle},
                       {"evaluate", item.evaluate},
                       {"cover", item.cover},
                       {"type", 1}};
  const Json state{{"epInfo", epInfo}, {"epList", Json::array({epInfo})}, {"mediaInfo", mediaInfo}};
  return EscapeSlashes(state.dump());
}

}  // namespace

// Carries neither a marker nor a state script, so there is nothing on it to extract.
std::string ErrorPage() {
  return kPageHead +
         "出错啦! - bilibili.com</title></head><body><div class=\"error-panel\">"
         "<h2>404</h2><p>你要找的页面不存在</p></div></body></html>";
}

// Each part ends by closing its script and opening the next, so optional parts can be dropped
// without breaking the tags. The last open script is closed after the state.
std::string BuildVideoPage(const VideoItem& item, const std::string& cookieHeader) {
  if (item.shape == VideoPageShape::Error) return ErrorPage();
  std::string page = kPageHead + item.title + "_哔哩哔哩_bilibili</title></head><body>";
  if (item.removedNotice) page += RemovedNotice();
  // The marker is the tail of the mobile redirect and report scripts.
  page += "<script>!function(){var e;/(iPhone|Android|Mobile)/i.test(navigator.userAgent)&&(e=";
  page += VideoPageMarker;
  page += "window.__BILI_REPORT__={\"spm_prefix\":\"333.788\"}</script><script>";
  if (item.shape == VideoPageShape::WithPlayInfo) {
    const int quality = PageQuality(item.playInfoByQuality, item.pageQuality, cookieHeader);
    page += "window.__playinfo__=" + EmbeddedPlayInfo(item.playInfoByQuality, quality) +
            "</script><script>";
  }
  // These stand between the play information and the state, which pushes the state to a later
  // script element.
  for (int i = 0; i < item.extraScripts; ++i)
    page += "window.__EXTRA_" + std::to_string(i) + "__={\"n\":" + std::to_string(i) +
            "}</script><script>";
  page += "window.__INITIAL_STATE__=" + VideoState(item);
  // With NoEndMarker the JSON runs straight into the closing tag, without the ";(function" text
  // that otherwise follows it.
  page += item.shape == VideoPageShape::NoEndMarker ? std::string("</script>") : kStateTail;
  return page + kPageFoot;
}

std::string BuildEpisodePage(const EpisodeItem& item, const std::string& cookieHeader) {
  if (item.shape == EpisodePageShape::Error) return ErrorPage();
  std::string page = kPageHead + item.seriesTitle + "_番剧_bilibili</title></head><body>";
  page += "<script>";
  page += EpisodePageMarker;
  page += "{\"hasPay\":false,\"vipInfo\":{\"status\":0}}</script><script>";
  if (item.shape == EpisodePageShape::Standard) {
    const int quality = PageQuality(item.playInfoByQuality, item.pageQuality, cookieHeader);
    page += "window.__playinfo__=" + EmbeddedPlayInfo(item.playInfoByQuality, quality) +
            "</script><script>";
  }
  // StateOnly drops this script and the play information; a shape other than Standard, StateOnly
  // and Error keeps this one and has no play information.
  if (item.shape != EpisodePageShape::StateOnly)
    page += "window.__BILI_CONFIG__={\"show_bv\":true}</script><script>";
  page += "window.__INITIAL_STATE__=" + EpisodeState(item) + kStateTail;
  return page + kPageFoot;
}

}  // namespace bv::test
