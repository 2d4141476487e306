#pragma once
// The toolkit-neutral face of the window 窗口: the operations the actions and the
// download job perform on its controls. Texts are system texts (code page 936).
//
// Every operation may be called from any thread; an implementation carries it out
// on the window's thread and returns the control's value. A message box shown from
// a worker blocks only that worker.

#include <string_view>

#include "net/text.h"

namespace bv {

// The controls, named as the window names them (each is also the control's
// objectName in the Qt adapter).
enum class Control {
  图片框1,
  标签4,
  标签6,
  标签1,
  组合框1,
  编辑框1,
  按钮3,
  组合框2,
  按钮1,
  标签2,
  进度条1,
  标签3,
  编辑框2,
  编辑框3,
  按钮2,
};

// The control's name as UTF-8 (its objectName).
std::string_view ControlName(Control control);

enum class MessageButtons { Ok, YesNo };
enum class MessageAnswer { Ok, Yes, No };

class WindowPort {
 public:
  virtual ~WindowPort() = default;

  // Edit boxes and labels: the whole text.
  virtual Text GetText(Control control) = 0;
  virtual void SetText(Control control, const Text& text) = 0;

  // Combo boxes. SelectIndex past the last item selects the last one; with no items
  // the index is -1. Selecting from the program raises no user-selection event.
  virtual int SelectedIndex(Control control) = 0;
  virtual void SelectIndex(Control control, int index) = 0;
  virtual void ClearItems(Control control) = 0;
  virtual void AddItem(Control control, const Text& text) = 0;
  virtual Text ItemText(Control control, int index) = 0;

  // Picture box: the bytes of a JPEG, PNG or WebP file, undecoded; empty or
  // undecodable bytes show nothing.
  virtual void SetPicture(Control control, const Bytes& imageFile) = 0;

  // Progress bar; the minimum stays 0.
  virtual void SetProgressMaximum(Control control, int maximum) = 0;
  virtual int ProgressPosition(Control control) = 0;
  virtual void SetProgressPosition(Control control, int position) = 0;

  // A message box titled "信息：", without owner, modal; returns the button that
  // closed it (No for a Yes/No box closed otherwise).
  virtual MessageAnswer ShowMessage(const Text& text, MessageButtons buttons) = 0;

  // Lets the window handle the events already waiting; does nothing off its thread.
  virtual void ProcessPendingEvents() = 0;
  virtual bool OnWindowThread() = 0;

  // Busy cursor while a synchronous action runs on the window's thread.
  virtual void SetBusy(bool busy) = 0;
};

}  // namespace bv
