#include "net/system_texts.h"

#include <exception>

#include "net/code_pages.h"

namespace bv {
namespace {

Text Cp936(const char8_t* utf8) {
  return Utf8ToAnsi(reinterpret_cast<const char*>(utf8));
}

SystemTexts Build() {
  SystemTexts t;
  t.videoMissingMarker = Cp936(u8"啊叻？视频不见了？");
  t.videoGone = Cp936(u8"视频已失效");
  t.forcedParseNotice = Cp936(u8"无法解析该视频,改用强制解析(限速严重)！");
  t.videoUnparsable = Cp936(u8"该视频无法解析");
  t.parseFailed = Cp936(u8"解析失败");
  t.fullWidthColon = Cp936(u8"：");
  t.fullWidthSpace = Cp936(u8"\u3000");
  t.rightSingleQuote = Cp936(u8"\u2019");
  t.quoteMarker = Cp936(u8"#引号");
  t.qualityFallback = Cp936(u8"当前画质解析不能..草！已选择最高清晰度,抱歉！");
  t.downloadingVideo = Cp936(u8"下载视频中...剩余 ");
  t.downloadingAudio = Cp936(u8"下载音频中...剩余 ");
  t.joiningVideo = Cp936(u8"合成视频");
  t.joiningAudioVideo = Cp936(u8"合并音视频...");
  t.converting = Cp936(u8"合成视频中");
  t.downloadDoneFolder = Cp936(u8"下载完成,目录:");
  t.openVideoQuestion = Cp936(u8"下载完成,是否打开视频");
  t.downloadFailedNetwork = Cp936(u8"下载失败,请检查网络后重试");
  t.cannotStartProgram = Cp936(u8"无法启动程序: ");
  t.mediaToolKilled = Cp936(u8"ffmpeg 被信号终止: ");
  t.mediaToolIncomplete = Cp936(u8"ffmpeg 写出的文件不完整(磁盘是否已满?): ");
  t.writeFailed = Cp936(u8"写入文件失败,请检查磁盘空间或权限: ");
  t.outputBusy = Cp936(u8"另一个下载任务正在写入同一文件,请等待其完成: ");
  t.riskControlRefused = Cp936(u8"站点拒绝了请求(风控),请稍后再试或登录后重试");
  t.regionOrPaymentLimit = Cp936(u8"该内容有地区或付费限制");
  t.internalError = Cp936(u8"内部错误: ");
  t.savedSubtitles = Cp936(u8"已保存字幕: ");
  t.savedDanmaku = Cp936(u8"已保存弹幕: ");
  t.savedCover = Cp936(u8"已保存封面: ");
  t.subtitlesNeedLogin = Cp936(u8"未登录,无法获取字幕");
  t.noSubtitles = Cp936(u8"没有可保存的字幕");
  t.subtitlesFailed = Cp936(u8"字幕获取失败: ");
  t.danmakuFailed = Cp936(u8"弹幕获取失败: ");
  t.coverFailed = Cp936(u8"封面获取失败: ");
  t.metadataFailed = Cp936(u8"章节与信息获取失败: ");
  t.noAudioStream = Cp936(u8"该视频没有可下载的音频");
  return t;
}

}  // namespace

const SystemTexts& Texts() {
  static const SystemTexts texts = Build();
  return texts;
}

Text InternalErrorText(std::string_view what) {
  return Texts().internalError + (what.empty() ? Text("unknown") : Utf8ToAnsi(what));
}

Text CurrentInternalErrorText() {
  try {
    throw;
  } catch (const std::exception& error) {
    return InternalErrorText(error.what());
  } catch (...) {
    return InternalErrorText({});
  }
}

}  // namespace bv
