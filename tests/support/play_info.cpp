#include "play_info.h"

#include <nlohmann/json.hpp>

namespace bv::test {

using Json = nlohmann::ordered_json;

std::vector<Quality> StandardQualities() {
  return {{80, "高清 1080P"}, {64, "高清 720P"}, {32, "清晰 480P"}, {16, "流畅 360P"}};
}

namespace {

Json StreamJson(const DashStream& stream) {
  return Json{{"id", stream.id},
              {"baseUrl", stream.baseUrl},
              {"base_url", stream.baseUrl},
              {"backupUrl", stream.backupUrls},
              {"backup_url", stream.backupUrls},
              {"bandwidth", stream.bandwidth},
              {"mimeType", stream.codecs.rfind("mp4a", 0) == 0 ? "audio/mp4" : "video/mp4"},
              {"codecs", stream.codecs},
              {"SegmentBase",
               {{"Initialization", stream.initialization}, {"indexRange", stream.indexRange}}},
              {"codecid", stream.codecs.rfind("hev", 0) == 0 ? 12 : 7}};
}

// The pieces as the site writes them: "length" in milliseconds, "size" in bytes,
// empty "ahead" and "vhead", a backup list per piece.
Json DurlJson(const std::vector<DurlSegment>& segments) {
  Json durl = Json::array();
  for (const DurlSegment& segment : segments)
    durl.push_back(Json{{"order", segment.order},
                        {"length", segment.lengthMs},
                        {"size", segment.size},
                        {"ahead", ""},
                        {"vhead", ""},
                        {"url", segment.url},
                        {"backup_url", segment.backupUrls}});
  return durl;
}

}  // namespace

std::string PlayInfoJson(const PlayInfoSpec& spec) {
  Json descriptions = Json::array();
  Json numbers = Json::array();
  Json formats = Json::array();
  for (const auto& quality : spec.qualities) {
    descriptions.push_back(quality.description);
    numbers.push_back(quality.number);
    formats.push_back(Json{{"quality", quality.number}, {"new_description", quality.description}});
  }
  Json data{{"from", "local"},
            {"result", "suee"},
            {"message", ""},
            {"quality", spec.quality},
            {"format", spec.durlUrls.empty() ? "dash" : "flv"},
            {"timelength", 215321},
            {"accept_format", "flv,flv720,flv480,mp4"},
            {"accept_description", descriptions},
            {"accept_quality", numbers},
            {"video_codecid", 7},
            {"seek_param", "start"},
            {"seek_type", "offset"}};
  if (!spec.durl.empty()) {
    std::int64_t length = 0;
    for (const DurlSegment& segment : spec.durl) length += segment.lengthMs;
    data["format"] = "flv";
    data["timelength"] = length;
    data["durl"] = DurlJson(spec.durl);
  } else if (!spec.durlUrls.empty()) {
    Json durl = Json::array();
    int order = 1;
    for (const auto& url : spec.durlUrls)
      durl.push_back(Json{{"order", order++},
                          {"length", 215321},
                          {"size", 0},
                          {"url", url},
                          {"backup_url", Json::array()}});
    data["durl"] = durl;
  } else {
    Json video = Json::array();
    Json audio = Json::array();
    for (const auto& stream : spec.video) video.push_back(StreamJson(stream));
    for (const auto& stream : spec.audio) audio.push_back(StreamJson(stream));
    data["dash"] =
        Json{{"duration", 216}, {"minBufferTime", 1.5}, {"video", video}, {"audio", audio}};
  }
  data["support_formats"] = formats;
  return Json{{"code", 0}, {"message", "0"}, {"ttl", 1}, {"data", data}}.dump();
}

std::string PlayUrlErrorJson() {
  return Json{{"code", -404}, {"message", "啥都木有"}, {"ttl", 1}}.dump();
}

}  // namespace bv::test
