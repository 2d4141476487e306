#pragma once
// The program's window against the fake site, as a user meets it: the fixture that
// starts it, picks, types, clicks and reads what the real widgets show.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "answer_gate.h"
#include "app/qt/qt_program.h"
#include "config/settings.h"
#include "fake_site.h"
#include "gui_helpers.h"
#include "play_info.h"
#include "series_episode.h"
#include "test_images.h"

namespace bv {

using test::BodySink;
using test::ServerRequest;
using test::ServerResponse;

inline const std::string kSession = "7f3a9c1e%2C1767225600%2C0be4d*b1";
inline const std::string kVideoId = "1Q54y1K7Za";
inline const std::string kEpisodeId = "374717";

inline QString Utf8(const std::string& text) {
  return QString::fromUtf8(text);
}

class ProgramWindowTest : public ::testing::Test {
 protected:
  ProgramWindowTest() {
    state_.settings.siteOrigin = site_.origin();
    state_.settings.apiOrigin = site_.origin();
    state_.settings.sessionCookie = kSession;
    state_.settings.programDirectory = QDir::tempPath().toStdString();
    site_.AcceptSession(kSession);
    // The cover also tells whether the window showed the busy cursor while the
    // parse blocked it (the GUI thread waits for this very answer).
    site_.AddHandler("/cover/", [this](const ServerRequest&, ServerResponse& response) {
      const QCursor* cursor = QApplication::overrideCursor();
      busyDuringParse_ = cursor != nullptr && cursor->shape() == Qt::WaitCursor;
      response.SetContent(cover_, "image/png");
    });
  }

  ~ProgramWindowTest() override {
    // A held answer ends now, so the site stops without waiting for it.
    gate_.Open();
  }

  // Shows the window and lets the start-up sequence run to its end.
  void Start() {
    program_ = std::make_unique<ProgramWindow>(state_);
    window().show();
    ASSERT_TRUE(test::WaitUntil([this] { return program_->StartUpEnded(); }));
  }

  QtWindow& window() { return program_->Window(); }
  template <typename Widget>
  Widget* Get(Control control) {
    return window().ControlAs<Widget>(control);
  }
  QString Shown(Control control) {
    if (auto* label = Get<QLabel>(control)) return label->text();
    return Get<QLineEdit>(control)->text();
  }
  QStringList Items(Control control) {
    QStringList items;
    auto* combo = Get<QComboBox>(control);
    for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
    return items;
  }

  // What a user does.
  void ChooseKind(int index) {
    auto* kinds = Get<QComboBox>(Control::KindCombo);
    kinds->setFocus();
    while (kinds->currentIndex() != index)
      QTest::keyClick(kinds, kinds->currentIndex() < index ? Qt::Key_Down : Qt::Key_Up);
  }
  void Type(Control control, const QString& text) {
    auto* edit = Get<QLineEdit>(control);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
  }
  void Click(Control control) { QTest::mouseClick(Get<QPushButton>(control), Qt::LeftButton); }
  void Parse(int kind, const QString& id) {
    ChooseKind(kind);
    Type(Control::IdEdit, id);
    Click(Control::ParseButton);
  }

  std::vector<QString> MessageTexts() const {
    std::vector<QString> texts;
    for (const auto& box : answerer_.Boxes()) texts.push_back(box.text);
    return texts;
  }

  test::VideoItem Video() {
    test::PlayAnswerShape playShape;
    playShape.quality = 80;
    playShape.qualities = test::StandardQualities();
    playShape.video = {{80, "avc1.640032", site_.origin() + "/v/video.m4s"}};
    playShape.audio = {{30280, "mp4a.40.2", site_.origin() + "/v/audio.m4s"}};
    test::VideoItem item;
    item.id = kVideoId;
    item.cid = "1055721334";
    item.title = "【合集】在东京的街头走一走：夜景与雨天";
    item.desc =
        "拍摄：2023年冬。\n设备：手机。欢迎留言讨论你最喜欢的一条街道，"
        "下期去京都看红叶和寺庙，记得关注。";
    item.pic = site_.origin() + "/cover/video.png";
    item.playInfoByQuality = {{80, test::PlayInfoJson(playShape)}};
    item.pageQuality = 80;
    return item;
  }

  test::EpisodeItem Episode() {
    test::PlayAnswerShape playShape;
    playShape.quality = 64;
    playShape.qualities = {{64, "高清 720P"}, {32, "清晰 480P"}};
    playShape.durlUrls = {site_.origin() + "/v/episode.flv"};
    const test::FakeSeries series{
        .title = "夏日重现",
        .evaluate = "和歌山县的小岛上，少年为寻找真相一次又一次回到同一个夏天。",
        .cover = "//127.0.0.1:1/cover/episode.png"};
    return test::SeriesEpisodeItem(series,
                                   {.epId = kEpisodeId,
                                    .cid = "497352471",
                                    .bvid = "BV1sP4y1F7mZ",
                                    .label = "第3话",
                                    .longTitle = "约定的夏天",
                                    .playInfoByQuality = {{64, test::PlayInfoJson(playShape)}}});
  }

  // Declared before the site: its handlers may still wait on it while the site stops.
  test::AnswerGate gate_;
  test::FakeSite site_;
  SharedState state_;
  std::string cover_ = test::MakePng(300, 400, 200, 40, 40);
  std::atomic<bool> busyDuringParse_ = false;
  test::MessageBoxAnswerer answerer_{QMessageBox::Ok};
  std::unique_ptr<ProgramWindow> program_;
};

}  // namespace bv
