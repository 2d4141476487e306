#pragma once
// The toolkit-neutral face of the window 窗口: the operations the actions and the
// download job perform on its controls. Texts are system texts (code page 936).
//
// Every operation may be called from any thread; an implementation carries it out
// on the window's thread and returns the control's value. A message box shown from
// a worker blocks only that worker.

#include <functional>
#include <string_view>

#include "net/text.h"
#include "util/event_pump.h"

namespace bv {

// The controls by their role; each control's objectName is the window's own name
// for it, given in the comment (ControlName).
enum class Control {
  CoverPicture,      // 图片框1
  TitleLabel,        // 标签4
  EpisodeLabel,      // 标签6
  DescriptionLabel,  // 标签1
  KindCombo,         // 组合框1
  IdEdit,            // 编辑框1
  ParseButton,       // 按钮3
  QualityCombo,      // 组合框2
  DownloadButton,    // 按钮1
  StatusLabel,       // 标签2
  ProgressBar,       // 进度条1
  ConverterCaption,  // 标签3
  AvEdit,            // 编辑框2
  BvEdit,            // 编辑框3
  ConvertButton,     // 按钮2
};

// The control's name as UTF-8 (its objectName).
std::string_view ControlName(Control control);

enum class MessageButtons { Ok, YesNo };
enum class MessageAnswer { Ok, Yes, No };

class WindowPort : public EventPump {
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
  // The bar's own text (percent, rate, time left) while a transfer runs; an empty
  // text hides it again. Only a visible bar has one, so by default nothing happens.
  virtual void SetProgressText(Control /*control*/, const Text& /*text*/) {}

  // A message box titled "信息：", without owner, modal; returns the button that
  // closed it (No for a Yes/No box closed otherwise).
  virtual MessageAnswer ShowMessage(const Text& text, MessageButtons buttons) = 0;

  // Busy cursor while an action runs.
  virtual void SetBusy(bool busy) = 0;
  // Buttons (and any other control) that take input or not.
  virtual void SetEnabled(Control control, bool enabled) = 0;

  // Runs `work` on a thread of its own and returns once it has ended. Called on the
  // window's thread, the window keeps handling its events meanwhile: it repaints,
  // moves and can be closed (the caller makes `work` end promptly then). Elsewhere
  // it simply waits. An exception `work` throws ends only `work`: it is thrown
  // again here, on the caller's thread, once the thread has ended.
  virtual void RunInBackground(const std::function<void()>& work) = 0;
};

}  // namespace bv
