#pragma once
// The window's own fixed texts: control captions and the questions and messages
// only the window asks. Written as UTF-8 and converted to system texts once; the
// texts the core reports (statuses, failures) stay with the core.

#include "net/text.h"

namespace bv {

struct WindowTexts {
  // Control captions.
  Text parseButton;       // 解析
  Text downloadButton;    // 下载
  Text converterCaption;  // AV转BV
  Text convertButton;     // 转换
  Text messageTitle;      // 信息：
  // Start-up and window actions.
  Text sessionRejected;    // 该版本已失效,请等待更新
  Text pleaseParseFirst;   // 请先解析
  Text jobAlreadyRunning;  // 已有下载任务进行中,请等待完成
  Text settingsNotSaved;   // 选项未能保存: (and why)
  // Sign-in, after the start-up message.
  Text loginOffer;       // 尚未登录,是否现在扫码登录?
  Text loginExpired;     // 登录已过期,是否重新登录?
  Text siteUnreachable;  // 无法连接站点,请检查网络
  Text logoutQuestion;   // 确定要退出登录吗?

  // Built on first use; safe to call from any thread.
  static const WindowTexts& Get();
};

}  // namespace bv
