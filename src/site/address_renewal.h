#pragma once
// Stream addresses carry a deadline of about two hours; past it they answer 403.
// A stream that was being served and then answers 403 gets new addresses from the
// item's play information fetched again, the way the job first got it: once per
// job, for the same stream.

#include <atomic>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "base/result.h"
#include "site/play_answer.h"
#include "transfer/stream_addresses.h"

namespace bv {

// A stream of a play answer by what names it, not by its place in a list: a new
// answer may list its entries otherwise.
struct StreamName {
  enum class Form { Segment, DashVideo, DashAudio };
  Form form = Form::DashVideo;
  int id = 0;          // DASH: the quality or audio kind
  std::string codecs;  // DASH: with the id, one stream
  int order = 0;       // a single file's piece
};

StreamName VideoStreamName(const DashStream& stream);
StreamName AudioStreamName(const DashStream& stream);
StreamName SegmentName(const FileSegment& segment);

// The addresses of stream `name` in `answer`; empty when it has no such stream.
std::vector<std::string> AddressesOf(const PlayAnswer& answer, const StreamName& name);

// Fetches the item's play information again, the way the job first got it.
using FetchPlayAnswer = std::function<Result<PlayAnswer>(std::stop_token stop)>;

class AddressRenewal {
 public:
  // `current` is the job's answer: a renewal replaces it, so a later stage starts
  // from fresh addresses too. A hook runs on a transfer's thread while the job's
  // thread waits for that transfer, so nothing else reads `current` meanwhile;
  // both must outlive every hook.
  AddressRenewal(PlayAnswer& current, FetchPlayAnswer fetch);
  AddressRenewal(const AddressRenewal&) = delete;
  AddressRenewal& operator=(const AddressRenewal&) = delete;

  // The hook for stream `name`. Of all hooks of one renewal only the first call
  // fetches; later ones give nothing.
  RenewAddresses For(StreamName name);

 private:
  PlayAnswer& current_;
  FetchPlayAnswer fetch_;
  std::atomic<bool> used_{false};
};

}  // namespace bv
