/*
 * Maps a control's role to the name the window knows it by. The names are string literals, so the
 * returned view stays valid for the whole run.
 */
#include "app/window_port.h"

namespace bv {

std::string_view ControlName(Control control) {
  switch (control) {
    case Control::CoverPicture:
      return "图片框1";
    case Control::TitleLabel:
      return "标签4";
    case Control::EpisodeLabel:
      return "标签6";
    case Control::DescriptionLabel:
      return "标签1";
    case Control::KindCombo:
      return "组合框1";
    case Control::IdEdit:
      return "编辑框1";
    case Control::ParseButton:
      return "按钮3";
    case Control::QualityCombo:
      return "组合框2";
    case Control::DownloadButton:
      return "按钮1";
    case Control::StatusLabel:
      return "标签2";
    case Control::ProgressBar:
      return "进度条1";
    case Control::ConverterCaption:
      return "标签3";
    case Control::AvEdit:
      return "编辑框2";
    case Control::BvEdit:
      return "编辑框3";
    case Control::ConvertButton:
      return "按钮2";
  }
  // The switch has no default, so a compiler can warn about a missing enumerator; a value outside
  // the enum gets an empty name.
  return {};
}

}  // namespace bv
