#pragma once
// The options dialog (选项): which extras each download saves beside the video, and
// which codec it takes first. Other groups of controls join it as sections of their
// own (AddSection), between the extras and the OK / Cancel buttons.

#include <QDialog>
#include <array>

#include "config/extra_choices.h"

class QCheckBox;
class QComboBox;
class QVBoxLayout;

namespace bv {

class QtOptionsDialog final : public QDialog {
 public:
  // The checkboxes, in the order the dialog lists them.
  enum class Extra { Subtitles, AiSubtitles, Danmaku, Cover, Metadata, AudioOnly, AllQualities };
  static constexpr std::size_t kExtraCount = 7;

  // Shows `choices`; nothing changes anywhere until the caller reads Choices().
  explicit QtOptionsDialog(const ExtraChoices& choices, QWidget* parent = nullptr);

  // Places `section` below the extras (in the order added); the dialog owns it.
  void AddSection(QWidget* section);

  // What the controls show now.
  ExtraChoices Choices() const;

  QCheckBox* Box(Extra extra) const { return boxes_[static_cast<std::size_t>(extra)]; }
  QComboBox* CodecCombo() const { return codec_; }

 private:
  std::array<QCheckBox*, kExtraCount> boxes_{};
  QComboBox* codec_ = nullptr;
  QVBoxLayout* sections_ = nullptr;
};

}  // namespace bv
