/*
 * Finds a stream's addresses in a play answer by its name, and hands out hooks that fetch a new
 * answer when the old addresses no longer serve. The hooks of one AddressRenewal share its flag
 * and its reference to the job's answer, so one hook's fetch uses up the renewal for all of them.
 */
#include "site/address_renewal.h"

#include <algorithm>
#include <utility>

namespace bv {
namespace {

std::vector<std::string> DashAddresses(const std::vector<DashStream>& streams,
                                       const StreamName& name) {
  const auto found = std::find_if(streams.begin(), streams.end(), [&](const DashStream& stream) {
    // The id alone is not enough: two entries may share an id and differ in codecs, and addresses
    // of the other one would deliver different data.
    return stream.id == name.id && stream.codecs == name.codecs;
  });
  return found == streams.end() ? std::vector<std::string>{} : found->addresses;
}

}  // namespace

StreamName VideoStreamName(const DashStream& stream) {
  return {StreamName::Form::DashVideo, stream.id, stream.codecs, 0};
}

StreamName AudioStreamName(const DashStream& stream) {
  return {StreamName::Form::DashAudio, stream.id, stream.codecs, 0};
}

StreamName SegmentName(const FileSegment& segment) {
  return {StreamName::Form::Segment, 0, {}, segment.order};
}

std::vector<std::string> AddressesOf(const PlayAnswer& answer, const StreamName& name) {
  switch (name.form) {
    case StreamName::Form::DashVideo:
      return DashAddresses(answer.video, name);
    case StreamName::Form::DashAudio:
      return DashAddresses(answer.audio, name);
    case StreamName::Form::Segment: {
      const auto found =
          std::find_if(answer.segments.begin(), answer.segments.end(),
                       [&](const FileSegment& segment) { return segment.order == name.order; });
      return found == answer.segments.end() ? std::vector<std::string>{} : found->addresses;
    }
  }
  return {};
}

AddressRenewal::AddressRenewal(PlayAnswer& current, FetchPlayAnswer fetch)
    : current_(current), fetch_(std::move(fetch)) {}

RenewAddresses AddressRenewal::For(StreamName name) {
  return [this, name = std::move(name)](std::stop_token stop) {
    std::vector<std::string> addresses;
    // The stop test comes first, so a stopped call does not spend the single renewal. The atomic
    // exchange lets one of several simultaneous calls through; a fetch that then fails is not
    // repeated.
    if (stop.stop_requested() || used_.exchange(true)) return addresses;
    Result<PlayAnswer> renewed = fetch_(stop);
    if (!renewed) return addresses;
    addresses = AddressesOf(*renewed, name);
    // The addresses are copied out before the answer is moved. An answer without this stream
    // leaves the current one in place.
    if (!addresses.empty()) current_ = std::move(*renewed);
    return addresses;
  };
}

}  // namespace bv
