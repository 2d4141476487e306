#pragma once
// A JobObserver for the core's download tests: keeps what a face would show in
// one ordered list, and a progress position the way a bar keeps it (a step is the
// position + 1, a reset 0), so tests read the same numbers a window would show.
//
// Questions take the scripted answer (No unless changed). Thread-safe: the job
// reports from its thread while the test reads.

#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "download/job_observer.h"

namespace bv::test {

class RecordingObserver : public JobObserver {
 public:
  enum class EventKind { ProgressMaximum, ProgressPosition, Status, Notice, Question, Finished };
  struct Event {
    EventKind kind;
    Text text;       // status, notice or question
    int number = 0;  // maximum or position
  };

  void SetProgressMaximum(int maximum) override;
  void StepProgress() override;
  void ResetProgress() override;
  void SetStatus(const Text& text) override;
  void Notice(const Text& text) override;
  bool AskYesNo(const Text& question) override;
  void Finished(const JobResult& result) override;

  void SetYesNoAnswer(bool yes);
  // Called (without the lock held) for every notice and question, before it is
  // answered; lets a test look at the disk right then.
  void SetMessageHook(std::function<void(const Text& text)> hook);
  // Where the bar stands before the job begins (a test's starting point).
  void SetProgressPosition(int position);

  std::vector<Event> Events() const;
  // Notices and questions in order.
  std::vector<Text> MessageTexts() const;
  std::vector<Text> StatusTexts() const;
  // Maximum and position changes in order.
  std::vector<Event> ProgressEvents() const;
  int ProgressPosition() const;
  int ProgressMaximum() const;
  std::optional<JobResult> Result() const;
  // Forgets the recorded events (not the position or the result).
  void ClearEvents();

 private:
  void Record(EventKind kind, Text text = {}, int number = 0);
  void CallHook(const Text& text);

  mutable std::mutex mutex_;
  std::vector<Event> events_;
  int position_ = 0;
  int maximum_ = 100;
  bool answerYes_ = false;
  std::function<void(const Text&)> hook_;
  std::optional<JobResult> result_;
};

// A request that carries only `settings`, for tests of a job's single phases.
inline JobRequest RequestWithSettings(const Settings& settings) {
  JobRequest request;
  request.settings = settings;
  return request;
}

}  // namespace bv::test
