/*
 * Builds the table of fixed messages and makes the texts shown for internal errors. The first call
 * of Texts runs Build, which passes each UTF-8 literal through SystemText; later calls share the
 * same constant table by reference. InternalErrorText puts a reason after a prefix from that
 * table, and CurrentInternalErrorText gets the reason from the exception being handled.
 */
#include "net/system_texts.h"

#include <exception>

#include "net/code_pages.h"

namespace bv {
namespace {

// A field of SystemTexts without a line here would stay empty, with no error to show it.
SystemTexts Build() {
  SystemTexts t;
  t.videoMissingMarker = SystemText(u8"啊叻？视频不见了？");
  t.videoGone = SystemText(u8"视频已失效");
  t.forcedParseNotice = SystemText(u8"无法解析该视频,改用强制解析(限速严重)！");
  t.videoUnparsable = SystemText(u8"该视频无法解析");
  t.parseFailed = SystemText(u8"解析失败");
  t.fullWidthColon = SystemText(u8"：");
  t.fullWidthSpace = SystemText(u8"\u3000");
  t.rightSingleQuote = SystemText(u8"\u2019");
  t.quoteMarker = SystemText(u8"#引号");
  t.qualityFallback = SystemText(u8"当前画质解析不能..草！已选择最高清晰度,抱歉！");
  t.downloadingVideo = SystemText(u8"下载视频中...剩余 ");
  t.downloadingAudio = SystemText(u8"下载音频中...剩余 ");
  t.joiningVideo = SystemText(u8"合成视频");
  t.joiningAudioVideo = SystemText(u8"合并音视频...");
  t.converting = SystemText(u8"合成视频中");
  t.downloadDoneFolder = SystemText(u8"下载完成,目录:");
  t.openVideoQuestion = SystemText(u8"下载完成,是否打开视频");
  t.downloadFailedNetwork = SystemText(u8"下载失败,请检查网络后重试");
  t.cannotStartProgram = SystemText(u8"无法启动程序: ");
  t.mediaToolKilled = SystemText(u8"ffmpeg 被信号终止: ");
  t.mediaToolIncomplete = SystemText(u8"ffmpeg 写出的文件不完整(磁盘是否已满?): ");
  t.writeFailed = SystemText(u8"写入文件失败,请检查磁盘空间或权限: ");
  t.outputBusy = SystemText(u8"另一个下载任务正在写入同一文件,请等待其完成: ");
  t.riskControlRefused = SystemText(u8"站点拒绝了请求(风控),请稍后再试或登录后重试");
  t.regionOrPaymentLimit = SystemText(u8"该内容有地区或付费限制");
  t.internalError = SystemText(u8"内部错误: ");
  t.savedSubtitles = SystemText(u8"已保存字幕: ");
  t.savedDanmaku = SystemText(u8"已保存弹幕: ");
  t.savedCover = SystemText(u8"已保存封面: ");
  t.subtitlesNeedLogin = SystemText(u8"未登录,无法获取字幕");
  t.noSubtitles = SystemText(u8"没有可保存的字幕");
  t.subtitlesFailed = SystemText(u8"字幕获取失败: ");
  t.danmakuFailed = SystemText(u8"弹幕获取失败: ");
  t.coverFailed = SystemText(u8"封面获取失败: ");
  t.metadataFailed = SystemText(u8"章节与信息获取失败: ");
  t.noAudioStream = SystemText(u8"该视频没有可下载的音频");
  return t;
}

}  // namespace

Text SystemText(const char8_t* utf8) {
  // char8_t is a type of its own, so a u8 literal needs the cast; the bytes stay the same.
  return Utf8ToAnsi(reinterpret_cast<const char*>(utf8));
}

const SystemTexts& Texts() {
  // If Build throws, the table counts as not built and the next call tries again.
  static const SystemTexts texts = Build();
  return texts;
}

Text InternalErrorText(std::string_view what) {
  // "unknown" is plain ASCII and needs no conversion.
  return Texts().internalError + (what.empty() ? Text("unknown") : Utf8ToAnsi(what));
}

Text CurrentInternalErrorText() {
  try {
    // Rethrows the exception in flight to learn its type. With none in flight this would end the
    // program through std::terminate.
    throw;
  } catch (const std::exception& error) {
    return InternalErrorText(error.what());
  } catch (...) {
    return InternalErrorText({});
  }
}

}  // namespace bv
