// Qt's own words in the window's language: the standard buttons of the program's
// message boxes, read from the real boxes.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QMessageBox>
#include <QTemporaryDir>

#include "app/qt/qt_translation.h"
#include "app/qt/qt_window.h"
#include "gui_helpers.h"
#include "net/code_pages.h"

namespace bv {
namespace {

// The caption of each button of the box shown for `buttons`, in the box's order.
QStringList ButtonTexts(WindowPort& port, MessageButtons buttons) {
  QStringList texts;
  test::MessageBoxAnswerer answerer(buttons == MessageButtons::Ok ? QMessageBox::Ok
                                                                  : QMessageBox::No);
  answerer.OnBox([&texts](QMessageBox* box) {
    for (QAbstractButton* button : box->buttons()) texts.push_back(button->text());
  });
  port.ShowMessage(Utf8ToAnsi("下载完成,是否打开视频"), buttons);
  texts.sort();
  return texts;
}

TEST(QtTranslationTest, StandardButtonsSpeakChineseOnceInstalled) {
  QtWindow window;
  WindowPort& port = window.Port();
  {
    const QtChineseTranslation translation;
    ASSERT_TRUE(translation.Installed()) << translation.Problem().toStdString();
    EXPECT_TRUE(translation.Problem().isEmpty());
    EXPECT_EQ(ButtonTexts(port, MessageButtons::Ok), QStringList{QStringLiteral("确定")});
    // The accelerator letter stays, as Qt's translators wrote it: "是(&Y)".
    const QStringList yesNo = ButtonTexts(port, MessageButtons::YesNo);
    ASSERT_EQ(yesNo.size(), 2);
    EXPECT_TRUE(yesNo[0].startsWith(QStringLiteral("否"))) << yesNo[0].toStdString();
    EXPECT_TRUE(yesNo[1].startsWith(QStringLiteral("是"))) << yesNo[1].toStdString();
  }
  // Gone with its owner; and without the catalogue Qt's own words come back.
  QTemporaryDir empty;
  const QtChineseTranslation missing(empty.path());
  EXPECT_FALSE(missing.Installed());
  EXPECT_TRUE(missing.Problem().contains(QStringLiteral("qtbase_zh_CN")))
      << missing.Problem().toStdString();
  EXPECT_EQ(ButtonTexts(port, MessageButtons::Ok), QStringList{QStringLiteral("OK")});
}

}  // namespace
}  // namespace bv
