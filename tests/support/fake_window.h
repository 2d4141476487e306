#pragma once
// A WindowPort without a toolkit, for tests of the actions and the download job.
//
// It starts with the window's initial content (IdEdit "317772", AvEdit "170001",
// KindCombo items "EP" and "BV" with nothing selected until the start-up sequence
// selects, the button captions, progress 0 of 100). Every operation is guarded by
// one mutex, so a job may call from its worker thread while the test reads.
//
// Message boxes never block: each one takes the next queued answer, or the default
// answer for its kind (Ok for an OK box, Yes for a Yes/No box unless changed).
// Everything observable is recorded in one ordered event list, so a test can check
// what happened before what (a notice before a label change, the sequence of
// status texts and progress values).

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "app/window_port.h"

namespace bv::test {

class FakeWindow : public WindowPort {
 public:
  FakeWindow();

  // WindowPort.
  Text GetText(Control control) override;
  void SetText(Control control, const Text& text) override;
  int SelectedIndex(Control control) override;
  void SelectIndex(Control control, int index) override;
  void ClearItems(Control control) override;
  void AddItem(Control control, const Text& text) override;
  Text ItemText(Control control, int index) override;
  void SetPicture(Control control, const Bytes& imageFile) override;
  void SetProgressMaximum(Control control, int maximum) override;
  int ProgressPosition(Control control) override;
  void SetProgressPosition(Control control, int position) override;
  void SetProgressText(Control control, const Text& text) override;
  MessageAnswer ShowMessage(const Text& text, MessageButtons buttons) override;
  void ProcessPendingEvents() override {}
  bool OnPumpThread() override;
  void SetBusy(bool busy) override;
  // Enabling and disabling is kept as state, not recorded as events.
  void SetEnabled(Control control, bool enabled) override;
  void RunInBackground(const std::function<void()>& work) override;

  // Scripted answers, used in order by the next message boxes.
  void QueueAnswer(MessageAnswer answer);
  // The answer of a Yes/No box when the queue is empty (Yes at first).
  void SetDefaultYesNoAnswer(MessageAnswer answer);
  // Called (without the lock held) for every message box, on the caller's thread,
  // before the box answers; lets a test look at the window or the disk right then.
  void SetMessageHook(std::function<void(const Text& text, MessageButtons buttons)> hook);

  // What a user does: selecting an item of a combo box from the test side raises no
  // event either; the test calls the action itself.
  void SetItems(Control control, const std::vector<Text>& items, int selected);

  enum class EventKind {
    Message,
    SetText,
    SelectIndex,
    ClearItems,
    AddItem,
    SetPicture,
    ProgressMaximum,
    ProgressPosition,
    Busy,
    ProgressText,
  };
  struct Event {
    EventKind kind;
    std::optional<Control> control;  // none for messages and the busy state
    Text text;                       // message, text set, item added, picture bytes
    int number = 0;                  // index selected (after clamping), progress value, busy 0/1,
                                     // message buttons (0 Ok, 1 YesNo)
  };
  struct Message {
    Text text;
    MessageButtons buttons;
    MessageAnswer answer;
  };

  std::vector<Event> Events() const;
  std::vector<Message> Messages() const;
  std::vector<Text> MessageTexts() const;
  // Every text StatusLabel was given, in order.
  std::vector<Text> StatusTexts() const;
  // Progress changes of ProgressBar in order: kind ProgressMaximum or ProgressPosition.
  std::vector<Event> ProgressEvents() const;
  // Forgets the recorded events and messages (not the controls' content).
  void ClearEvents();
  // Every text ProgressBar was given to draw, in order (empty: hidden again).
  std::vector<Text> ProgressTexts() const;

  std::vector<Text> Items(Control control) const;
  // The bytes last given to a picture box, and whether it was given any at all.
  Bytes Picture(Control control) const;
  int PictureCount(Control control) const;
  int ProgressMaximum(Control control) const;
  bool Busy() const;
  bool Enabled(Control control) const;

 private:
  struct ControlState {
    Text text;
    std::vector<Text> items;
    int selected = -1;
    Bytes picture;
    int pictureCount = 0;
    int progressMaximum = 100;
    int progressPosition = 0;
    bool enabled = true;
  };

  ControlState& State(Control control) { return controls_[control]; }
  void Record(EventKind kind, std::optional<Control> control, Text text = {}, int number = 0);

  mutable std::mutex mutex_;
  std::map<Control, ControlState> controls_;
  std::vector<Event> events_;
  std::vector<Message> messages_;
  std::deque<MessageAnswer> answers_;
  MessageAnswer defaultYesNo_ = MessageAnswer::Yes;
  std::function<void(const Text&, MessageButtons)> messageHook_;
  bool busy_ = false;
  std::thread::id windowThread_;
};

}  // namespace bv::test
