#pragma once
// The endpoints behind a job's extras on a FakeSite, in the live site's shapes: the
// signed player answer (subtitle tracks with 19-digit ids and their id_str twins,
// protocol-relative body addresses with an auth_key, view points), subtitle bodies,
// danmaku protobuf segments (made with the real messages; an empty segment is an
// empty body), the raw-deflate danmaku XML list, and JSON refusals where the site
// gives them. Installed as handlers, so every request is in the FakeSite's log.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fake_site.h"

namespace bv::test {

struct FakeSubtitle {
  std::string lan, lanDoc;  // "zh-Hans", "中文（简体）"; AI tracks "ai-zh"
  bool ai = false;
  std::string body;  // the JSON body the track's address serves
};

struct FakeViewPoint {
  double from = 0, to = 0;  // seconds
  std::string content;
};

struct FakeDanmaku {
  std::int64_t progressMs = 0;
  int mode = 1;
  int fontSize = 25;
  std::uint32_t color = 0xFFFFFF;
  std::string content;
  std::string id = "12345678901234567";
};

struct FakePlayerItem {
  std::string aid, cid;
  std::vector<FakeSubtitle> subtitles;
  bool needLogin = false;  // answers an empty list with need_login_subtitle
  std::vector<FakeViewPoint> viewPoints;
  // Segment n (1-based) holds the comments whose progress falls in it.
  std::vector<FakeDanmaku> danmaku;
  bool refuseSegments = false;  // seg.so answers the JSON -101 refusal
  // Non-zero: the player answer is this refusal (-352 with a captcha voucher, as the
  // risk control sends it).
  int playerRefusal = 0;
};

class FakeSiteExtras {
 public:
  explicit FakeSiteExtras(FakeSite& site);

  void AddItem(const FakePlayerItem& item);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

struct FakeCue {
  double from = 0, to = 0;  // seconds
  std::string content;
};

// The body of a subtitle track with these cues.
std::string SubtitleBodyJson(const std::vector<FakeCue>& cues);

}  // namespace bv::test
