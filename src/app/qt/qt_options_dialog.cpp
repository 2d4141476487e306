/*
 * Drives the dialog from two tables, kBoxes and kCodecs, which the constructor uses to show an
 * ExtraChoices and Choices() uses to read one back, so both directions agree on which control
 * stands for which field. A click is stored nowhere but in the control itself; OK and Cancel only
 * end the dialog.
 */
#include "app/qt/qt_options_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QVBoxLayout>

namespace bv {
namespace {

// The member pointer ties a checkbox to its bool in ExtraChoices, so one loop can serve every
// flag.
struct ExtraBox {
  QtOptionsDialog::Extra extra;
  const char16_t* label;
  bool ExtraChoices::*flag;
};

using Extra = QtOptionsDialog::Extra;
// Rows set the order on screen, while boxes_ is indexed by the enum value. A new Extra needs both
// a row and a higher kExtraCount: a row left out would hold a null flag pointer.
constexpr std::array<ExtraBox, QtOptionsDialog::kExtraCount> kBoxes = {{
    {Extra::Subtitles, u"字幕(SRT)", &ExtraChoices::subtitles},
    {Extra::AiSubtitles, u"AI字幕", &ExtraChoices::aiSubtitles},
    {Extra::Danmaku, u"弹幕(ASS)", &ExtraChoices::danmaku},
    {Extra::Cover, u"封面", &ExtraChoices::cover},
    {Extra::Metadata, u"章节与信息", &ExtraChoices::metadata},
    {Extra::AudioOnly, u"仅音频", &ExtraChoices::audioOnly},
    {Extra::AllQualities, u"全部画质", &ExtraChoices::allQualities},
}};

// The combo's entries, in its order.
constexpr std::array kCodecs = {CodecPreference::Hevc, CodecPreference::Av1, CodecPreference::Avc};
constexpr std::array<const char16_t*, kCodecs.size()> kCodecLabels = {u"HEVC 优先", u"AV1 优先",
                                                                      u"AVC 优先"};

}  // namespace

QtOptionsDialog::QtOptionsDialog(const ExtraChoices& choices, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("选项"));
  auto* extras = new QGroupBox(QStringLiteral("随视频保存"), this);
  auto* extrasLayout = new QVBoxLayout(extras);
  for (const ExtraBox& entry : kBoxes) {
    auto* box = new QCheckBox(QString::fromUtf16(entry.label), extras);
    box->setChecked(choices.*entry.flag);
    extrasLayout->addWidget(box);
    boxes_[static_cast<std::size_t>(entry.extra)] = box;
  }
  auto* codecRow = new QFormLayout;
  codec_ = new QComboBox(this);
  for (std::size_t i = 0; i < kCodecs.size(); ++i) {
    codec_->addItem(QString::fromUtf16(kCodecLabels[i]));
    // addItem on an empty combo already selects index 0, so a codec that is not in kCodecs shows
    // as the HEVC entry.
    if (kCodecs[i] == choices.codec) codec_->setCurrentIndex(static_cast<int>(i));
  }
  codecRow->addRow(QStringLiteral("编码"), codec_);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(extras);
  layout->addLayout(codecRow);
  // Stays empty until AddSection fills it; its place is reserved here so that later sections land
  // above the buttons.
  sections_ = new QVBoxLayout;
  layout->addLayout(sections_);
  layout->addWidget(buttons);
}

void QtOptionsDialog::AddSection(QWidget* section) {
  section->setParent(this);
  sections_->addWidget(section);
}

ExtraChoices QtOptionsDialog::Choices() const {
  ExtraChoices choices;
  for (const ExtraBox& entry : kBoxes)
    choices.*entry.flag = boxes_[static_cast<std::size_t>(entry.extra)]->isChecked();
  // -1 when nothing is selected; codec then keeps the value a fresh ExtraChoices has.
  const int codec = codec_->currentIndex();
  if (codec >= 0 && static_cast<std::size_t>(codec) < kCodecs.size())
    choices.codec = kCodecs[static_cast<std::size_t>(codec)];
  return choices;
}

}  // namespace bv
