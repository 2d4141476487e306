#include "app/window_port.h"

namespace bv {

std::string_view ControlName(Control control) {
  switch (control) {
    case Control::图片框1: return "图片框1";
    case Control::标签4: return "标签4";
    case Control::标签6: return "标签6";
    case Control::标签1: return "标签1";
    case Control::组合框1: return "组合框1";
    case Control::编辑框1: return "编辑框1";
    case Control::按钮3: return "按钮3";
    case Control::组合框2: return "组合框2";
    case Control::按钮1: return "按钮1";
    case Control::标签2: return "标签2";
    case Control::进度条1: return "进度条1";
    case Control::标签3: return "标签3";
    case Control::编辑框2: return "编辑框2";
    case Control::编辑框3: return "编辑框3";
    case Control::按钮2: return "按钮2";
  }
  return {};
}

}  // namespace bv
