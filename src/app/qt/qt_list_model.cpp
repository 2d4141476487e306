/*
 * Serves its own copy of the queue's rows to a table view. SetRows replaces the whole copy and
 * UpdateRow overwrites one row found by id. Cell texts are built from the row each time the view
 * asks, so no formatted text is kept that could go stale. There is no lock, so calls belong on the
 * GUI thread.
 */
#include "app/qt/qt_list_model.h"

#include "app/qt/qt_text.h"

namespace bv {

void QtListModel::SetRows(std::vector<QueueRow> rows) {
  // A reset makes views drop their selection and indexes, whereas UpdateRow leaves them in place.
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

void QtListModel::UpdateRow(const QueueRow& row) {
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].item.id != row.item.id) continue;
    rows_[i] = row;
    const int line = static_cast<int>(i);
    // Covers columns 0 to 4, since a new row can change any of its texts.
    emit dataChanged(index(line, 0), index(line, ColumnCount - 1));
    return;
  }
}

const QueueRow* QtListModel::RowAt(int index) const {
  // An invalid QModelIndex has row -1 and ends here as null. A returned pointer lasts only until
  // the next SetRows.
  if (index < 0 || index >= static_cast<int>(rows_.size())) return nullptr;
  return &rows_[static_cast<std::size_t>(index)];
}

int QtListModel::rowCount(const QModelIndex& parent) const {
  // A valid parent is a cell, and cells have no children in a flat table.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int QtListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : ColumnCount;
}

QString QtListModel::StateText(const QueueRow& row) {
  const ListItem& item = row.item;
  switch (item.state) {
    case ItemState::Waiting:
      // Saved-before wins over progress: such an item at 42 percent shows no number, while others
      // show "等待 42%".
      if (row.savedBefore) return QStringLiteral("等待(已保存过)");
      return item.percent > 0 ? QStringLiteral("等待 %1%").arg(item.percent)
                              : QStringLiteral("等待");
    case ItemState::Fetching:
      // The ready-made figures replace the bare percentage; until there are some, the item's own
      // percent is shown.
      if (!row.figures.empty())
        return QStringLiteral("下载中 ") + QString::fromStdString(row.figures);
      return QStringLiteral("下载中 %1%").arg(item.percent);
    case ItemState::Merging:
      return QStringLiteral("合并中");
    case ItemState::Done:
      return QStringLiteral("完成");
    case ItemState::Failed:
      return QStringLiteral("失败:") + ToQString(item.message);
    case ItemState::Stopped:
      return row.savedBefore ? QStringLiteral("已停止(已保存过)") : QStringLiteral("已停止");
  }
  return {};
}

QVariant QtListModel::data(const QModelIndex& index, int role) const {
  const QueueRow* row = RowAt(index.row());
  // The tooltip repeats the cell's text, so a text cut off by a narrow column can still be read.
  if (row == nullptr || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) return {};
  const ListItem& item = row->item;
  switch (index.column()) {
    case Title:
      return ToQString(item.title.empty() ? item.input : item.title);
    case Part:
      if (!item.partLabel.empty()) return ToQString(item.partLabel);
      // Without a label, part 3 of a video reads P3 and other kinds stay blank.
      return item.kind == ItemKind::Video ? QStringLiteral("P%1").arg(item.part) : QString();
    case Quality:
      return item.qualityText.empty() ? QStringLiteral("最高") : ToQString(item.qualityText);
    case State:
      return StateText(*row);
    case Output:
      return ToQString(item.outputPath);
    default:
      return {};
  }
}

QVariant QtListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Returning nothing for the vertical header replaces Qt's default row numbers with blanks.
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case Title:
      return QStringLiteral("标题");
    case Part:
      return QStringLiteral("分P/集");
    case Quality:
      return QStringLiteral("清晰度");
    case State:
      return QStringLiteral("状态");
    case Output:
      return QStringLiteral("输出文件");
    default:
      return {};
  }
}

}  // namespace bv
