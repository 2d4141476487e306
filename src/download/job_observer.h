#pragma once
// What a download job is described by, and how it reports: the plain request a
// face fills in, and the narrow interface through which the job tells that face
// what to show. The job knows no window and no terminal.

#include <cstdint>
#include <optional>
#include <utility>

#include "base/result.h"
#include "config/settings.h"
#include "download/extra_options.h"
#include "net/text.h"
#include "site/stream_choice.h"
#include "transfer/transfer_sink.h"

namespace bv {

struct JobRequest {
  // The kind chosen when the item was looked up; none ends the job at once.
  std::optional<IdKind> kind;
  // How that lookup found the play information; a forced-path video is fetched
  // the same way.
  LookupPath path = LookupPath::Page;
  Text identifier;        // as looked up, without its prefix
  int qualityIndex = -1;  // the chosen entry of the looked-up quality list
  Settings settings;      // origins, login, connections and folders as the job starts
  CodecOrder codecOrder = CodecOrder::HevcFirst;
  // An existing file of the output's name is replaced; otherwise the job ends as
  // Skipped before it transfers anything.
  bool overwrite = true;
  ExtraOptions extras;
};

// How a job that ended with its output file ended.
enum class JobEnd {
  Done,     // the output file is complete
  Skipped,  // the output file exists and was to be kept
};

struct FinishedOutput {
  FinishedOutput(JobEnd end, Text outputPath) : end(end), outputPath(std::move(outputPath)) {}

  JobEnd end;
  Text outputPath;  // the finished file
};

// A job's end: its output file, or a Failure whose message is what the user was
// told, if anything, and whose kind says why:
//   Usage      no kind chosen; nothing was started
//   Stopped    the face asked the job to stop
//   Site       the site gave no usable page or play information
//   Network    a stream could not be fetched
//   Disk       a local file or folder could not be written
//   Busy       another job is writing the same output file
//   MediaTool  the media tool could not be started, or failed
//   Internal   a fault of the program itself; the message says what broke
// Every job ends one of these ways: there is no default end.
using JobResult = Result<FinishedOutput>;

// A job's end without its file.
inline JobResult JobFailed(FailureKind kind, Text message = {}) {
  return Fail(kind, std::move(message));
}

// The kind of failure a job ended with; none when it ended with its file.
inline std::optional<FailureKind> FailedWith(const JobResult& result) {
  return result ? std::nullopt : std::optional<FailureKind>(result.error().kind);
}

// Whether the job made its output file (rather than kept one, or failed).
inline bool MadeOutput(const JobResult& result) {
  return result && result->end == JobEnd::Done;
}

// Called on the job's thread, in the order the user is to see the calls; an
// implementation hands them to its face and may block (a question waits for the
// answer). No call comes after Finished.
class JobObserver : public TransferSink {
 public:
  // Something the user is told and acknowledges.
  virtual void Notice(const Text& text) = 0;
  // A yes/no question; false for No or no answer.
  virtual bool AskYesNo(const Text& question) = 0;
  // The job has ended.
  virtual void Finished(const JobResult& result) = 0;
};

}  // namespace bv
