#pragma once
// What a download job is described by, and how it reports: the plain request a
// face fills in, and the narrow interface through which the job tells that face
// what to show. The job knows no window and no terminal.

#include <cstdint>
#include <optional>
#include <utility>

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

enum class JobOutcome {
  Done,           // the output file is complete
  Skipped,        // the output file exists and was to be kept
  NotStarted,     // no kind chosen
  Stopped,        // the face asked the job to stop
  SiteFailed,     // the site gave no usable page or play information
  NetworkFailed,  // a stream could not be fetched
  DiskFailed,     // a local file or folder could not be written
  OutputBusy,     // another job is writing the same output file
  MediaToolFailed,
  InternalError,  // a fault of the program itself; the message says what broke
};

struct JobResult {
  JobResult(JobOutcome outcome = JobOutcome::NotStarted, Text outputPath = {}, Text message = {})
      : outcome(outcome), outputPath(std::move(outputPath)), message(std::move(message)) {}

  JobOutcome outcome;
  Text outputPath;  // Done and Skipped: the finished file
  Text message;     // otherwise: what the user was told, if anything
};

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
