#pragma once
// The rows of the download list for a QTableView: one line per item, texts only,
// so a list of a thousand items costs a thousand small records and no widgets.

#include <QAbstractTableModel>
#include <vector>

#include "queue/download_queue.h"

namespace bv {

class QtListModel final : public QAbstractTableModel {
 public:
  enum Column { Title, Part, Quality, State, Output, ColumnCount };

  explicit QtListModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

  void SetRows(std::vector<QueueRow> rows);
  // Replaces the row of the same id; a row not shown (yet) is ignored.
  void UpdateRow(const QueueRow& row);
  const QueueRow* RowAt(int index) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // "等待", "下载中 42% · 8.3 MB/s · 剩余 00:12", "失败:…": what the state column shows.
  static QString StateText(const QueueRow& row);

 private:
  std::vector<QueueRow> rows_;
};

}  // namespace bv
