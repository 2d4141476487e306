#pragma once
// Clients of the site's JSON APIs that the lookup and the download job fall back on
// when a page lacks its state: view, nav (signing keys), the signed video play URL,
// season and the episode play URL; and the resolution of short links.
//
// Every call is one synchronous exchange (two when the signing keys must be
// fetched or renewed) and may run on any thread. Answers are converted to system
// texts before parsing, like the pages.

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "base/result.h"
#include "json/json_document.h"
#include "lookup/item_input.h"
#include "net/text.h"

namespace bv {

enum class ApiFailure {
  None,
  Network,          // no answer, or one that is not JSON
  RiskControl,      // HTTP 412, codes -412 / -352 / -799, a captcha voucher
  RegionOrPayment,  // region or membership limits
  Removed,          // the item was removed, is hidden or under review
  NotFound,         // no such item (or no such id)
  Refused,          // another non-zero code
};

// An answer the site gave with code 0. A refusal, or no usable answer, is a Failure
// whose kind is FailureKindOf the ApiFailure and whose message is the site's own
// (a system text; empty when it gave none).
struct ApiDocument {
  JsonDocument document;  // the whole answer, for its texts
  // The answer as it came (UTF-8), for the typed readers of src/site: the
  // document holds numbers as doubles and prints them in 13 digits, and ids are
  // longer than that.
  std::string body;
};

// The two spellings of one verdict: an ApiFailure becomes the kind of a Failure
// (Refused: Site), and back. A kind no API answer has (a local one) reads as Refused.
FailureKind FailureKindOf(ApiFailure failure);
ApiFailure ApiFailureOf(const Failure& failure);

// Reads one exchange: the status, and the envelope's code and voucher.
ApiFailure ClassifyAnswer(int status, const JsonDocument& answer, bool parsed);

// The message a lookup shows for a failure: the refusal texts, "视频已失效" for a
// removed item, else `generic` (the message the page path shows).
Text FailureText(ApiFailure failure, const Text& generic);

struct ApiClient {
  std::string apiOrigin;
  Text* cookies = nullptr;  // the run's cookie text; may be null
  // After each exchange: why it got no answer ("timeout: ..."), empty when it got
  // one; for the details beside the message the user is shown. May be null.
  std::string* transferCause = nullptr;
  std::function<bool()> abortRequested;
  // Asked before each exchange (a batch paces its requests here); false skips the
  // exchange, which then answers as one that got no answer.
  std::function<bool()> beforeRequest;
  // The play URLs ask for every form the site has (4K, HDR, Dolby, 8K, AV1), not
  // DASH alone.
  bool allForms = false;
};

// The signing keys for each API origin, fetched from nav once and kept for the run
// of the program; thread-safe.
class WbiKeyCache {
 public:
  // The mixing key; fetches nav when the origin has none. A failure when nav gave
  // no keys: nav's own, or Site when nav answered without them.
  Result<std::string> MixinKey(const ApiClient& client);
  void Forget(const std::string& apiOrigin);

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> keys_;
};

// The program's one cache.
WbiKeyCache& ProgramWbiKeys();

// x/web-interface/view by "BV…" (bvid) or, when bvid is empty, by aid.
Result<ApiDocument> FetchView(const ApiClient& client, std::string_view bvid, std::string_view aid);

// x/player/wbi/playurl for one part, signed; renews the keys and asks once more when
// the signature is refused.
Result<ApiDocument> FetchVideoPlayUrl(const ApiClient& client, WbiKeyCache& keys,
                                      std::string_view bvid, std::string_view cid,
                                      std::string_view quality);

// pgc/view/web/season by episode or, when epId is empty, by season id.
Result<ApiDocument> FetchSeason(const ApiClient& client, std::string_view epId,
                                std::string_view seasonId);

// pgc/player/web/playurl. Its stream data sits under "result", which the play
// answer's reader takes as it takes "data". A trial clip (what a visitor gets of a
// member episode) is a payment limit.
Result<ApiDocument> FetchEpisodePlayUrl(const ApiClient& client, std::string_view epId,
                                        std::string_view cid, std::string_view quality);

// An id member of a document as decimal text whether the site wrote a number or a
// string. The document's number form keeps 13 digits: ids of API answers are read
// from the body (src/site/item_reference.h) instead.
Text IdText(const JsonDocument& document, const std::string& path);

// One request to `shortLinkOrigin` + "/" + code, without cookies and without
// following redirects; the Location is used only when its host is the site's own
// (or that of `siteOrigin`, where the tests and the demo serve the pages). The item
// the target names, or why there is none: RiskControl for 412, Network without an
// answer, NotFound for no redirect or a target that names no item, Site for a
// target away from the site.
Result<ItemInput> ResolveShortLink(const std::string& shortLinkOrigin, std::string_view code,
                                   const std::string& siteOrigin, IdKind chosen,
                                   const std::function<bool()>& abortRequested = {});

}  // namespace bv
