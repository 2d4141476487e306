#pragma once
// The fixed Chinese texts of the core (messages, statuses, markers), written in the
// source as UTF-8 and converted to system texts exactly once, here. The window's
// captions and questions belong to the window.

#include "net/text.h"

namespace bv {

struct SystemTexts {
  // Lookup.
  Text videoMissingMarker;  // 啊叻？视频不见了？
  Text videoGone;           // 视频已失效
  Text forcedParseNotice;   // 无法解析该视频,改用强制解析(限速严重)！
  Text videoUnparsable;     // 该视频无法解析
  Text parseFailed;         // 解析失败
  Text fullWidthColon;      // ：
  Text fullWidthSpace;      // U+3000
  Text rightSingleQuote;    // ’ (U+2019)
  Text quoteMarker;         // #引号
  // Download.
  Text qualityFallback;        // 当前画质解析不能..草！已选择最高清晰度,抱歉！
  Text downloadingVideo;       // 下载视频中...剩余 (trailing space)
  Text downloadingAudio;       // 下载音频中...剩余 (trailing space)
  Text joiningVideo;           // 合成视频
  Text joiningAudioVideo;      // 合并音视频...
  Text converting;             // 合成视频中
  Text downloadDoneFolder;     // 下载完成,目录:
  Text openVideoQuestion;      // 下载完成,是否打开视频
  Text downloadFailedNetwork;  // 下载失败,请检查网络后重试
  // Console programs.
  Text cannotStartProgram;   // 无法启动程序: (followed by the program and the reason)
  Text mediaToolKilled;      // ffmpeg 被信号终止: (followed by the signal's number)
  Text mediaToolIncomplete;  // ffmpeg 写出的文件不完整(磁盘是否已满?): (then the path)
  // Local files.
  Text writeFailed;  // 写入文件失败,请检查磁盘空间或权限: (then the path and the cause)
  Text outputBusy;  // 另一个下载任务正在写入同一文件,请等待其完成: (then the path)
  // Refusals of the site's APIs.
  Text riskControlRefused;    // 站点拒绝了请求(风控),请稍后再试或登录后重试
  Text regionOrPaymentLimit;  // 该内容有地区或付费限制
  // A fault of the program itself (an exception that reached a thread's edge).
  Text internalError;  // 内部错误: (then what went wrong)
  // Extras beside the video (each followed by a path or a reason).
  Text savedSubtitles;      // 已保存字幕:
  Text savedDanmaku;        // 已保存弹幕:
  Text savedCover;          // 已保存封面:
  Text subtitlesNeedLogin;  // 未登录,无法获取字幕
  Text noSubtitles;         // 没有可保存的字幕
  Text subtitlesFailed;     // 字幕获取失败:
  Text danmakuFailed;       // 弹幕获取失败:
  Text coverFailed;         // 封面获取失败:
  Text metadataFailed;      // 章节与信息获取失败:
  Text noAudioStream;       // 该视频没有可下载的音频
};

// Built on first use; safe to call from any thread.
const SystemTexts& Texts();

// A text written in the source as UTF-8 (u8"…"), as a system text: how every
// table of the program's own texts is filled.
Text SystemText(const char8_t* utf8);

// What the user is told of an exception caught at a thread's edge: internalError
// and the exception's own text (`what`, UTF-8), or "unknown" when it has none.
Text InternalErrorText(std::string_view what);
// The same for the exception being handled: call only inside a catch block.
Text CurrentInternalErrorText();

}  // namespace bv
