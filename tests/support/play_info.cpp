/*
 * Builds the JSON text of play answers from a PlayAnswerShape. PlayInfoJson writes the common
 * fields, then exactly one media form: the pieces in durl, else the addresses in durlUrls, else
 * DASH streams. DashJson passes each stream list through StreamsJson, which settles the spelling
 * per stream, and StreamJson, which writes the fields. The ordered JSON type keeps members in the
 * order they are inserted, so the order of statements here is the order in the output.
 */
#include "play_info.h"

#include <nlohmann/json.hpp>

namespace bv::test {

using Json = nlohmann::ordered_json;

std::vector<Quality> StandardQualities() {
  return {{80, "高清 1080P"}, {64, "高清 720P"}, {32, "清晰 480P"}, {16, "流畅 360P"}};
}

// The resulting numbers are 120, 116, 80, 64, 32, 16; the last four keep the default of needing
// nothing.
std::vector<Quality> VisitorQualities() {
  std::vector<Quality> qualities = {{120, "超清 4K", Needs::Membership},
                                    {116, "高清 1080P60", Needs::Membership}};
  for (const Quality& quality : StandardQualities()) qualities.push_back(quality);
  return qualities;
}

// The highest bandwidth, 319173, sits in the middle, so a reader that simply takes the first or
// last entry does not get the best stream.
std::vector<DashStream> UnsortedAudio(const std::string& baseUrl,
                                      const std::string& initialization) {
  return {{30232, "mp4a.40.2", baseUrl, initialization, "928-1543", 134558},
          {30280, "mp4a.40.2", baseUrl, initialization, "928-1543", 319173},
          {30216, "mp4a.40.5", baseUrl, initialization, "928-1543", 67133}};
}

namespace {

enum class Kind { Video, Audio };

// An explicit codecid wins, and audio returns its own value even when that is 0. Otherwise the
// prefix decides: "hev1.1.6.L150.90" gives 12, "av01" gives 13, and any other string, including an
// empty one, gives 7.
int CodecId(const DashStream& stream, Kind kind) {
  if (stream.codecid != 0 || kind == Kind::Audio) return stream.codecid;
  const std::string& codecs = stream.codecs;
  if (codecs.rfind("hev", 0) == 0 || codecs.rfind("hvc", 0) == 0) return 12;
  if (codecs.rfind("av01", 0) == 0) return 13;
  return 7;
}

// One field under its spellings as `spelling` asks for.
void Put(Json& object, bool camel, bool snake, const char* camelName, const char* snakeName,
         const Json& value) {
  // The two flags are independent: both set writes the value twice under different names, neither
  // set leaves the field out.
  if (camel) object[camelName] = value;
  if (snake) object[snakeName] = value;
}

// The flags affect only fields that have two names; id, bandwidth, codecs, width, height, sar and
// codecid are written whatever the spelling.
Json StreamJson(const DashStream& stream, Kind kind, bool camel, bool snake) {
  const bool video = kind == Kind::Video;
  Json entry{{"id", stream.id}};
  Put(entry, camel, snake, "baseUrl", "base_url", stream.baseUrl);
  Put(entry, camel, snake, "backupUrl", "backup_url", stream.backupUrls);
  entry["bandwidth"] = stream.bandwidth;
  Put(entry, camel, snake, "mimeType", "mime_type", video ? "video/mp4" : "audio/mp4");
  entry["codecs"] = stream.codecs;
  // Audio streams carry the video fields, empty.
  entry["width"] = video ? 1920 : 0;
  entry["height"] = video ? 1080 : 0;
  Put(entry, camel, snake, "frameRate", "frame_rate", video ? "29.412" : "");
  entry["sar"] = video ? "1:1" : "";
  Put(entry, camel, snake, "startWithSap", "start_with_sap", video ? 1 : 0);
  // Put cannot write this pair, because the names inside the object change along with the outer
  // one.
  if (camel)
    entry["SegmentBase"] = {{"Initialization", stream.initialization},
                            {"indexRange", stream.indexRange}};
  if (snake)
    entry["segment_base"] = {{"initialization", stream.initialization},
                             {"index_range", stream.indexRange}};
  entry["codecid"] = CodecId(stream, kind);
  return entry;
}

Json StreamsJson(const std::vector<DashStream>& streams, Kind kind, Spelling spelling) {
  Json list = Json::array();
  for (std::size_t i = 0; i < streams.size(); ++i) {
    // Counting starts afresh for each list: entry 0 is camelCase, entry 1 snake_case, entry 2
    // camelCase. Under every spelling at least one of the two flags is true, so no stream loses
    // its fields.
    const bool alternateCamel = i % 2 == 0;
    const bool camel = spelling == Spelling::Both || spelling == Spelling::CamelOnly ||
                       (spelling == Spelling::Alternating && alternateCamel);
    const bool snake = spelling == Spelling::Both || spelling == Spelling::SnakeOnly ||
                       (spelling == Spelling::Alternating && !alternateCamel);
    list.push_back(StreamJson(streams[i], kind, camel, snake));
  }
  return list;
}

// support_formats: one entry per quality, with the codecs its streams come in
// (null where none) and what a quality without a stream needs.
Json SupportFormats(const PlayAnswerShape& shape) {
  Json formats = Json::array();
  for (const Quality& quality : shape.qualities) {
    // Streams match by id, and each match adds its codec string. A quality with an AVC and an HEVC
    // stream lists two, and two streams with the same string list it twice.
    Json codecs = Json::array();
    for (const DashStream& stream : shape.video)
      if (stream.id == quality.number) codecs.push_back(stream.codecs);
    // An empty codec list becomes null rather than []. Quality 80 and above gets "flv", 64 and
    // below "flv720".
    Json format{{"quality", quality.number},
                {"format", quality.number >= 80 ? "flv" : "flv720"},
                {"new_description", quality.description},
                {"display_desc", quality.description},
                {"superscript", ""},
                {"codecs", codecs.empty() ? Json(nullptr) : codecs}};
    // The need fields are left out, not set to false, when they don't apply.
    if (quality.needs == Needs::Login) format["need_login"] = true;
    if (quality.needs == Needs::Membership) format["need_vip"] = true;
    formats.push_back(std::move(format));
  }
  return formats;
}

Json DashJson(const PlayAnswerShape& shape) {
  // Alternating makes both flags true, so the buffer time, which belongs to no single stream,
  // appears under both names while the streams take turns.
  const bool camel = shape.spelling != Spelling::SnakeOnly;
  const bool snake = shape.spelling != Spelling::CamelOnly;
  Json dash{{"duration", 216}};
  Put(dash, camel, snake, "minBufferTime", "min_buffer_time", 1.5);
  dash["video"] = StreamsJson(shape.video, Kind::Video, shape.spelling);
  dash["audio"] = StreamsJson(shape.audio, Kind::Audio, shape.spelling);
  // Nothing offered, as most answers say it.
  dash["dolby"] = {{"type", 0}, {"audio", nullptr}};
  dash["flac"] = nullptr;
  // Assigning to a key that exists replaces its value in place, so offering streams doesn't change
  // the order of the members.
  if (!shape.dolby.empty())
    dash["dolby"] = {{"type", 1}, {"audio", StreamsJson(shape.dolby, Kind::Audio, shape.spelling)}};
  // Here "audio" is a single object, not a list, so only the first stream is written. It has index
  // 0 and is therefore camelCase under Alternating.
  if (!shape.flac.empty())
    dash["flac"] = {{"display", true},
                    {"audio", StreamsJson(shape.flac, Kind::Audio, shape.spelling).at(0)}};
  return dash;
}

// The pieces as the site writes them: "length" in milliseconds, "size" in bytes,
// empty "ahead" and "vhead", a backup list per piece.
Json DurlJson(const std::vector<DurlSegment>& segments) {
  // Pieces keep the vector's order and their own order numbers; nothing is sorted, so a fixture
  // can list piece 2 before piece 1.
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

std::string PlayInfoJson(const PlayAnswerShape& shape) {
  Json descriptions = Json::array();
  Json numbers = Json::array();
  // Both lists are filled in one pass, so entry i of the descriptions belongs to entry i of the
  // numbers.
  for (const auto& quality : shape.qualities) {
    descriptions.push_back(quality.description);
    numbers.push_back(quality.number);
  }
  // The format and timelength set here are defaults; the branch for pieces below overwrites both.
  Json data{{"from", "local"},
            {"result", "suee"},
            {"message", ""},
            {"quality", shape.quality},
            {"format", shape.durlUrls.empty() ? "flv720" : "flv"},
            {"timelength", 215321},
            {"accept_format", "hdflv2,hdflv2,flv_p60,flv,flv720,flv480,mp4"},
            {"accept_description", descriptions},
            {"accept_quality", numbers},
            {"video_codecid", 7},
            {"seek_param", "start"},
            {"seek_type", "offset"}};
  // Pieces take precedence: when durl is filled, durlUrls and the DASH streams are ignored.
  if (!shape.durl.empty()) {
    std::int64_t length = 0;
    // The total must agree with the pieces listed: lengths of 60000 and 45000 ms give a timelength
    // of 105000.
    for (const DurlSegment& segment : shape.durl) length += segment.lengthMs;
    data["format"] = "flv";
    data["timelength"] = length;
    data["durl"] = DurlJson(shape.durl);
  } else if (!shape.durlUrls.empty()) {
    Json durl = Json::array();
    // Single addresses are numbered from 1 in the order given, each with the same fixed length and
    // a size of 0.
    int order = 1;
    for (const auto& url : shape.durlUrls)
      durl.push_back(Json{{"order", order++},
                          {"length", 215321},
                          {"size", 0},
                          {"ahead", ""},
                          {"vhead", ""},
                          {"url", url},
                          {"backup_url", Json::array()}});
    data["durl"] = durl;
  } else {
    data["dash"] = DashJson(shape);
  }
  data["support_formats"] = SupportFormats(shape);
  data["high_format"] = nullptr;
  data["last_play_time"] = 0;
  data["last_play_cid"] = 0;
  data["view_info"] = nullptr;
  // dump() writes compact text and leaves Chinese characters as UTF-8 instead of escaping them; it
  // throws if a string in the shape is not valid UTF-8.
  return Json{{"code", 0}, {"message", "0"}, {"ttl", 1}, {"data", data}}.dump();
}

// The answer has no "data" member at all, so a reader has to check the code before looking for it.
std::string PlayUrlErrorJson() {
  return Json{{"code", -404}, {"message", "啥都木有"}, {"ttl", 1}}.dump();
}

}  // namespace bv::test
