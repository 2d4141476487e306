/*
 * Turns each observer callback into an Event in one list and keeps the progress position, maximum,
 * scripted answer and last result beside it. Everything shares mutex_: the callbacks lock it
 * before they call Record, and the readers return copies, so what a test holds does not change
 * while the job goes on. Notice and AskYesNo first run the message hook unlocked and append their
 * event once it returns.
 */
#include "recording_observer.h"

#include <utility>

namespace bv::test {

// Takes no lock: the callers already hold mutex_, which is not recursive, so locking here would
// deadlock.
void RecordingObserver::Record(EventKind kind, Text text, int number) {
  events_.push_back({kind, std::move(text), number});
}

void RecordingObserver::SetProgressMaximum(int maximum) {
  std::lock_guard lock(mutex_);
  maximum_ = maximum;
  Record(EventKind::ProgressMaximum, {}, maximum);
}

void RecordingObserver::StepProgress() {
  std::lock_guard lock(mutex_);
  ++position_;
  Record(EventKind::ProgressPosition, {}, position_);
}

void RecordingObserver::ResetProgress() {
  std::lock_guard lock(mutex_);
  position_ = 0;
  Record(EventKind::ProgressPosition, {}, 0);
}

void RecordingObserver::SetStatus(const Text& text) {
  std::lock_guard lock(mutex_);
  Record(EventKind::Status, text);
}

// Copies the hook under the lock and calls the copy after releasing it, so a hook may itself call
// Events() or the setters.
void RecordingObserver::CallHook(const Text& text) {
  std::function<void(const Text&)> hook;
  {
    std::lock_guard lock(mutex_);
    hook = hook_;
  }
  if (hook) hook(text);
}

void RecordingObserver::Notice(const Text& text) {
  CallHook(text);
  std::lock_guard lock(mutex_);
  Record(EventKind::Notice, text);
}

bool RecordingObserver::AskYesNo(const Text& question) {
  CallHook(question);
  std::lock_guard lock(mutex_);
  // Read after the hook has run, so a hook that calls SetYesNoAnswer decides this very question;
  // number is 1 for yes, 0 for no.
  Record(EventKind::Question, question, answerYes_ ? 1 : 0);
  return answerYes_;
}

void RecordingObserver::Finished(const JobResult& result) {
  std::lock_guard lock(mutex_);
  // number tells success (1) from failure (0), and only a failure has a text.
  Record(EventKind::Finished, result ? Text() : result.error().message, result ? 1 : 0);
  result_ = result;
}

void RecordingObserver::SetYesNoAnswer(bool yes) {
  std::lock_guard lock(mutex_);
  answerYes_ = yes;
}

void RecordingObserver::SetMessageHook(std::function<void(const Text&)> hook) {
  std::lock_guard lock(mutex_);
  hook_ = std::move(hook);
}

// Adds no event: after SetProgressPosition(10) the list is unchanged, and the next StepProgress
// records 11.
void RecordingObserver::SetProgressPosition(int position) {
  std::lock_guard lock(mutex_);
  position_ = position;
}

std::vector<RecordingObserver::Event> RecordingObserver::Events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<Text> RecordingObserver::MessageTexts() const {
  std::vector<Text> texts;
  for (const Event& event : Events())
    if (event.kind == EventKind::Notice || event.kind == EventKind::Question)
      texts.push_back(event.text);
  return texts;
}

std::vector<Text> RecordingObserver::StatusTexts() const {
  std::vector<Text> texts;
  for (const Event& event : Events())
    if (event.kind == EventKind::Status) texts.push_back(event.text);
  return texts;
}

std::vector<RecordingObserver::Event> RecordingObserver::ProgressEvents() const {
  std::vector<Event> progress;
  for (const Event& event : Events())
    if (event.kind == EventKind::ProgressMaximum || event.kind == EventKind::ProgressPosition)
      progress.push_back(event);
  return progress;
}

int RecordingObserver::ProgressPosition() const {
  std::lock_guard lock(mutex_);
  return position_;
}

int RecordingObserver::ProgressMaximum() const {
  std::lock_guard lock(mutex_);
  return maximum_;
}

std::optional<JobResult> RecordingObserver::Result() const {
  std::lock_guard lock(mutex_);
  return result_;
}

void RecordingObserver::ClearEvents() {
  std::lock_guard lock(mutex_);
  events_.clear();
}

}  // namespace bv::test
