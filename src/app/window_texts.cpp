#include "app/window_texts.h"

#include "net/code_pages.h"

namespace bv {
namespace {

Text Cp936(const char8_t* utf8) {
  return Utf8ToAnsi(reinterpret_cast<const char*>(utf8));
}

WindowTexts Build() {
  WindowTexts t;
  t.parseButton = Cp936(u8"解析");
  t.downloadButton = Cp936(u8"下载");
  t.converterCaption = Cp936(u8"AV转BV");
  t.convertButton = Cp936(u8"转换");
  t.messageTitle = Cp936(u8"信息：");
  t.sessionRejected = Cp936(u8"该版本已失效,请等待更新");
  t.pleaseParseFirst = Cp936(u8"请先解析");
  t.jobAlreadyRunning = Cp936(u8"已有下载任务进行中,请等待完成");
  t.settingsNotSaved = Cp936(u8"选项未能保存: ");
  t.loginOffer = Cp936(u8"尚未登录,是否现在扫码登录?");
  t.loginExpired = Cp936(u8"登录已过期,是否重新登录?");
  t.siteUnreachable = Cp936(u8"无法连接站点,请检查网络");
  t.logoutQuestion = Cp936(u8"确定要退出登录吗?");
  return t;
}

}  // namespace

const WindowTexts& WindowTexts::Get() {
  static const WindowTexts texts = Build();
  return texts;
}

}  // namespace bv
