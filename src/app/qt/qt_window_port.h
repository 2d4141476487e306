#pragma once
// WindowPort over the Qt window. Every operation may be called from any thread: on
// the GUI thread it acts directly; from another thread it is queued to the GUI
// thread and the caller waits for its result.
//
// Closing: once BeginClosing() has run, calls from other threads no longer wait
// for the GUI thread. Reads give neutral values, writes are dropped and message
// boxes answer No (Ok for an OK-only box) without showing; a queued call that
// reaches the GUI thread after that does nothing. Open message boxes are closed.
// So a worker never keeps the window from closing, and the window never waits on
// a worker that waits on it.

#include <QPointer>
#include <memory>
#include <vector>

#include "app/window_port.h"

class QMessageBox;

namespace bv {

class QtWindow;

class QtWindowPort final : public WindowPort {
 public:
  // Created by the window, which outlives it.
  explicit QtWindowPort(QtWindow& window);
  ~QtWindowPort() override;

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
  void ProcessPendingEvents() override;
  bool OnPumpThread() override;
  void SetBusy(bool busy) override;
  void SetEnabled(Control control, bool enabled) override;
  void RunInBackground(const std::function<void()>& work) override;

  // GUI thread only. Irreversible.
  void BeginClosing();
  bool Closing() const;

 private:
  struct Sync;

  // Runs `op` on the GUI thread and returns its result, or `neutral` once closing.
  template <typename Op, typename Result>
  Result OnGuiThread(Op op, Result neutral);
  template <typename Op>
  void OnGuiThread(Op op);

  MessageAnswer ShowMessageHere(const Text& text, MessageButtons buttons);

  QtWindow& window_;
  std::shared_ptr<Sync> sync_;
  // GUI thread only.
  std::vector<QPointer<QMessageBox>> openBoxes_;
  bool busy_ = false;
};

}  // namespace bv
