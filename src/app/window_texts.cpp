/*
 * Converts the window's fixed texts from UTF-8 to system texts in one go and hands out a single
 * shared copy. A new text needs a field in the struct and a line in Build, or it stays empty.
 */
#include "app/window_texts.h"

#include "net/system_texts.h"

namespace bv {
namespace {

WindowTexts Build() {
  WindowTexts t;
  t.parseButton = SystemText(u8"解析");
  t.downloadButton = SystemText(u8"下载");
  t.converterCaption = SystemText(u8"AV转BV");
  t.convertButton = SystemText(u8"转换");
  t.messageTitle = SystemText(u8"信息：");
  t.sessionRejected = SystemText(u8"该版本已失效,请等待更新");
  t.pleaseParseFirst = SystemText(u8"请先解析");
  t.jobAlreadyRunning = SystemText(u8"已有下载任务进行中,请等待完成");
  t.settingsNotSaved = SystemText(u8"选项未能保存: ");
  t.loginOffer = SystemText(u8"尚未登录,是否现在扫码登录?");
  t.loginExpired = SystemText(u8"登录已过期,是否重新登录?");
  t.siteUnreachable = SystemText(u8"无法连接站点,请检查网络");
  t.logoutQuestion = SystemText(u8"确定要退出登录吗?");
  return t;
}

}  // namespace

const WindowTexts& WindowTexts::Get() {
  // Should several threads arrive at once, one runs Build and the others wait for it.
  static const WindowTexts texts = Build();
  return texts;
}

}  // namespace bv
