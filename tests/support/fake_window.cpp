/*
 * Stands in for the window by keeping each control's content in a map and what was done to it in
 * one event list. Calls from the code under test change the state and, for the recorded kinds,
 * append the event under the same lock, so the list's order is the order of the changes. Tests
 * script message answers beforehand and afterwards read copies of the lists or filtered views of
 * them. The const readers look a control up without creating it and fall back to the values a
 * fresh ControlState has.
 */
#include "fake_window.h"

#include <algorithm>
#include <exception>

#include "app/window_texts.h"

namespace bv::test {

// The constructing thread becomes the one OnPumpThread accepts, so a test has to build the window
// on the thread that plays the user interface. The content is written straight into the state,
// which leaves the event list empty at the start.
FakeWindow::FakeWindow() : windowThread_(std::this_thread::get_id()) {
  State(Control::IdEdit).text = "317772";
  State(Control::AvEdit).text = "170001";
  State(Control::KindCombo).items = {"EP", "BV"};
  State(Control::ParseButton).text = WindowTexts::Get().parseButton;
  State(Control::DownloadButton).text = WindowTexts::Get().downloadButton;
  State(Control::ConverterCaption).text = WindowTexts::Get().converterCaption;
  State(Control::ConvertButton).text = WindowTexts::Get().convertButton;
}

// The caller must already hold mutex_. Taking it here would deadlock, because std::mutex is not
// recursive and the callers change the state under that same lock.
void FakeWindow::Record(EventKind kind, std::optional<Control> control, Text text, int number) {
  events_.push_back(Event{kind, control, std::move(text), number});
}

// State creates the entry for a control not touched before, so even this read may change the map
// and needs the lock; such a control gives an empty text.
Text FakeWindow::GetText(Control control) {
  std::lock_guard lock(mutex_);
  return State(control).text;
}

void FakeWindow::SetText(Control control, const Text& text) {
  std::lock_guard lock(mutex_);
  State(control).text = text;
  Record(EventKind::SetText, control, text);
}

int FakeWindow::SelectedIndex(Control control) {
  std::lock_guard lock(mutex_);
  return State(control).selected;
}

void FakeWindow::SelectIndex(Control control, int index) {
  std::lock_guard lock(mutex_);
  ControlState& state = State(control);
  const int count = static_cast<int>(state.items.size());
  // With two items, index 5 selects 1 and index -3 selects nothing (-1); an empty list gives -1
  // for any index. The event carries this result, not the index asked for.
  state.selected = (count == 0 || index < 0) ? -1 : std::min(index, count - 1);
  Record(EventKind::SelectIndex, control, {}, state.selected);
}

void FakeWindow::ClearItems(Control control) {
  std::lock_guard lock(mutex_);
  State(control).items.clear();
  // The old index would point into a list that no longer exists. Items added later do not bring a
  // selection back.
  State(control).selected = -1;
  Record(EventKind::ClearItems, control);
}

void FakeWindow::AddItem(Control control, const Text& text) {
  std::lock_guard lock(mutex_);
  State(control).items.push_back(text);
  Record(EventKind::AddItem, control, text);
}

Text FakeWindow::ItemText(Control control, int index) {
  std::lock_guard lock(mutex_);
  const auto& items = State(control).items;
  // Covers -1 as well, so the text of "nothing selected" is empty.
  if (index < 0 || index >= static_cast<int>(items.size())) return {};
  return items[static_cast<std::size_t>(index)];
}

void FakeWindow::SetPicture(Control control, const Bytes& imageFile) {
  std::lock_guard lock(mutex_);
  State(control).picture = imageFile;
  // Counts calls, not content: an empty picture still raises it, which tells "cleared" from "never
  // set".
  ++State(control).pictureCount;
  Record(EventKind::SetPicture, control, imageFile);
}

// The position is left alone, and neither setter limits one value by the other, so a test sees the
// exact numbers it was given.
void FakeWindow::SetProgressMaximum(Control control, int maximum) {
  std::lock_guard lock(mutex_);
  State(control).progressMaximum = maximum;
  Record(EventKind::ProgressMaximum, control, {}, maximum);
}

int FakeWindow::ProgressPosition(Control control) {
  std::lock_guard lock(mutex_);
  return State(control).progressPosition;
}

void FakeWindow::SetProgressPosition(Control control, int position) {
  std::lock_guard lock(mutex_);
  State(control).progressPosition = position;
  Record(EventKind::ProgressPosition, control, {}, position);
}

// No control state keeps this text; the event is its only trace, and ClearEvents removes it.
void FakeWindow::SetProgressText(Control control, const Text& text) {
  std::lock_guard lock(mutex_);
  Record(EventKind::ProgressText, control, text);
}

// Works in two locked steps with the hook between them. The event is recorded first, so the hook
// already finds it in Events(), while Messages() gains the entry only once the answer is known.
MessageAnswer FakeWindow::ShowMessage(const Text& text, MessageButtons buttons) {
  std::function<void(const Text&, MessageButtons)> hook;
  {
    std::lock_guard lock(mutex_);
    Record(EventKind::Message, std::nullopt, text, buttons == MessageButtons::Ok ? 0 : 1);
    // Copied so that it can run after the lock is released. A hook that reads the window or queues
    // an answer takes mutex_ itself and would deadlock under it.
    hook = messageHook_;
  }
  if (hook) hook(text, buttons);

  std::lock_guard lock(mutex_);
  MessageAnswer answer = buttons == MessageButtons::Ok ? MessageAnswer::Ok : defaultYesNo_;
  // Looked up after the hook, so an answer the hook queues can serve this very box. An Ok box
  // takes from the queue too, so scripted answers have to count those boxes.
  if (!answers_.empty()) {
    answer = answers_.front();
    answers_.pop_front();
  }
  messages_.push_back(Message{text, buttons, answer});
  return answer;
}

bool FakeWindow::OnPumpThread() {
  return std::this_thread::get_id() == windowThread_;
}

void FakeWindow::SetEnabled(Control control, bool enabled) {
  std::lock_guard lock(mutex_);
  State(control).enabled = enabled;
}

// A const method cannot use State, whose operator[] inserts. A control without an entry counts as
// enabled, as in a fresh ControlState.
bool FakeWindow::Enabled(Control control) const {
  std::lock_guard lock(mutex_);
  const auto found = controls_.find(control);
  return found == controls_.end() || found->second.enabled;
}

void FakeWindow::RunInBackground(const std::function<void()>& work) {
  // A thread of its own, as in the real window, so that thread-safety faults show.
  std::exception_ptr failure;
  // An exception leaving a thread's function ends the process, so it is caught here, carried over
  // and thrown again on the caller's thread, where the test can handle it.
  std::thread worker([&] {
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
  });
  // Waiting here keeps the captured references alive and makes the worker's write to failure
  // visible before it is read. No lock is held meanwhile, so the work can use the window.
  worker.join();
  if (failure) std::rethrow_exception(failure);
}

void FakeWindow::SetBusy(bool busy) {
  std::lock_guard lock(mutex_);
  busy_ = busy;
  Record(EventKind::Busy, std::nullopt, {}, busy ? 1 : 0);
}

void FakeWindow::QueueAnswer(MessageAnswer answer) {
  std::lock_guard lock(mutex_);
  answers_.push_back(answer);
}

void FakeWindow::SetDefaultYesNoAnswer(MessageAnswer answer) {
  std::lock_guard lock(mutex_);
  defaultYesNo_ = answer;
}

// An empty function removes the hook.
void FakeWindow::SetMessageHook(std::function<void(const Text&, MessageButtons)> hook) {
  std::lock_guard lock(mutex_);
  messageHook_ = std::move(hook);
}

// Clamps like SelectIndex but records nothing, since this is the user's side: {"EP", "BV"} with
// selected 7 ends at 1.
void FakeWindow::SetItems(Control control, const std::vector<Text>& items, int selected) {
  std::lock_guard lock(mutex_);
  ControlState& state = State(control);
  state.items = items;
  const int count = static_cast<int>(items.size());
  state.selected = (count == 0 || selected < 0) ? -1 : std::min(selected, count - 1);
}

// Returns a copy, so a test can walk it while a job goes on recording.
std::vector<FakeWindow::Event> FakeWindow::Events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<FakeWindow::Message> FakeWindow::Messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

std::vector<Text> FakeWindow::MessageTexts() const {
  std::lock_guard lock(mutex_);
  std::vector<Text> texts;
  for (const auto& message : messages_) texts.push_back(message.text);
  return texts;
}

// Filtered from the event list, so repeated texts appear as often as they were set, and those
// before a ClearEvents are gone.
std::vector<Text> FakeWindow::StatusTexts() const {
  std::lock_guard lock(mutex_);
  std::vector<Text> texts;
  for (const auto& event : events_)
    if (event.kind == EventKind::SetText && event.control == Control::StatusLabel)
      texts.push_back(event.text);
  return texts;
}

// Both kinds share one list, so a test can see whether the maximum was set before the first
// position.
std::vector<FakeWindow::Event> FakeWindow::ProgressEvents() const {
  std::lock_guard lock(mutex_);
  std::vector<Event> progress;
  for (const auto& event : events_)
    if ((event.kind == EventKind::ProgressMaximum || event.kind == EventKind::ProgressPosition) &&
        event.control == Control::ProgressBar)
      progress.push_back(event);
  return progress;
}

std::vector<Text> FakeWindow::ProgressTexts() const {
  std::lock_guard lock(mutex_);
  std::vector<Text> texts;
  for (const auto& event : events_)
    if (event.kind == EventKind::ProgressText && event.control == Control::ProgressBar)
      texts.push_back(event.text);
  return texts;
}

// Queued answers, the default answer, the hook and the busy flag stay as well.
void FakeWindow::ClearEvents() {
  std::lock_guard lock(mutex_);
  events_.clear();
  messages_.clear();
}

std::vector<Text> FakeWindow::Items(Control control) const {
  std::lock_guard lock(mutex_);
  const auto found = controls_.find(control);
  return found == controls_.end() ? std::vector<Text>{} : found->second.items;
}

Bytes FakeWindow::Picture(Control control) const {
  std::lock_guard lock(mutex_);
  const auto found = controls_.find(control);
  return found == controls_.end() ? Bytes{} : found->second.picture;
}

int FakeWindow::PictureCount(Control control) const {
  std::lock_guard lock(mutex_);
  const auto found = controls_.find(control);
  return found == controls_.end() ? 0 : found->second.pictureCount;
}

int FakeWindow::ProgressMaximum(Control control) const {
  std::lock_guard lock(mutex_);
  const auto found = controls_.find(control);
  // Has to match the initial progressMaximum in ControlState, or an untouched control would report
  // a different maximum from one that has an entry.
  return found == controls_.end() ? 100 : found->second.progressMaximum;
}

bool FakeWindow::Busy() const {
  std::lock_guard lock(mutex_);
  return busy_;
}

}  // namespace bv::test
