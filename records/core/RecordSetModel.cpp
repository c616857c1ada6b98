/*
 * Shows chosen columns of a RecordSet, by name, as a Qt table model. Each column is mapped to its
 * index in the set's snapshot. The set's signals are turned into the matching model signals, in
 * the same order. Whenever the current row changes, views are told the background of all rows may
 * have changed.
 */
#include "records/core/RecordSetModel.h"

namespace waybill {

RecordSetModel::RecordSetModel(RecordSet* set, QObject* parent) : QAbstractTableModel(parent), set_(set) {
  // The new rows may come from a table with other columns, so the name-to-index map is rebuilt
  // inside the reset.
  connect(set_, &RecordSet::reset, this, [this] {
    beginResetModel();
    remapColumns();
    endResetModel();
  });
  connect(set_, &RecordSet::rowsAboutToBeAppended, this, [this](int first, int last) { beginInsertRows({}, first, last); });
  connect(set_, &RecordSet::rowsAppended, this, [this] { endInsertRows(); });
  connect(set_, &RecordSet::rowChanged, this, [this](int row) {
    // The whole row is repainted, since any of its columns may have changed.
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
  });
  connect(set_, &RecordSet::rowAboutToBeRemoved, this, [this](int row) { beginRemoveRows({}, row, row); });
  connect(set_, &RecordSet::rowRemoved, this, [this](int row) {
    endRemoveRows();
    // Rows after it changed their record number, and with it their colour.
    if (row < rowCount()) emit dataChanged(index(row, 0), index(rowCount() - 1, columnCount() - 1), {Qt::BackgroundRole});
  });
  connect(set_, &RecordSet::currentChanged, this, [this] {
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::BackgroundRole});
  });
}

void RecordSetModel::setColumns(const QStringList& columns, const QStringList& titles) {
  beginResetModel();
  columns_ = columns;
  // With no titles given, the column names serve as titles.
  titles_ = titles.isEmpty() ? columns : titles;
  remapColumns();
  endResetModel();
}

void RecordSetModel::remapColumns() {
  map_.clear();
  // A name the set lacks maps to -1, and set_->value shows that column as empty.
  for (const QString& c : columns_) map_.push_back(set_->columnIndex(c));
}

int RecordSetModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : set_->rowCount(); }

int RecordSetModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(columns_.size()); }

QVariant RecordSetModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.column() >= int(map_.size())) return {};
  switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
    case Qt::EditRole: return set_->value(index.row(), map_[size_t(index.column())]);
    default: return {};
  }
}

QVariant RecordSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Horizontal) return section < titles_.size() ? titles_[section] : QVariant();
  // Rows are numbered from 1 in the vertical header.
  return section + 1;
}

}  // namespace waybill
