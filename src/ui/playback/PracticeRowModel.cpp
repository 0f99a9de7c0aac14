/*
 * Holds a practice list's rows and at most one current row. setRows replaces everything in a model
 * reset and keeps the current row by its id. setCurrentRow moves the highlight and refreshes
 * isCurrent on just the two rows involved.
 */
#include "ui/playback/PracticeRowModel.h"

namespace karvel {

int PracticeRowModel::rowOf(const QUuid& id) const
{
    for (int row = 0; row < m_rows.size(); ++row) {
        if (m_rows[row].id == id)
            return row;
    }
    return -1;
}

void PracticeRowModel::setRows(QList<PracticeRow> rows)
{
    if (rows == m_rows)
        return;
    const bool countChanges = rows.size() != m_rows.size();
    // The current row is remembered by id, not index, so it survives reordering. If that id is
    // gone after the reset, rowOf gives −1.
    const QUuid current = m_currentRow >= 0 ? m_rows[m_currentRow].id : QUuid();
    beginResetModel();
    m_rows = std::move(rows);
    m_currentRow = current.isNull() ? -1 : rowOf(current);
    endResetModel();
    if (countChanges)
        emit countChanged();
    // Sent after every reset, because the index may be unchanged while the row behind it is not.
    emit currentRowChanged();
}

void PracticeRowModel::setCurrentRow(int row)
{
    // Any out-of-range row clears the highlight.
    if (row < 0 || row >= m_rows.size())
        row = -1;
    if (row == m_currentRow)
        return;
    const int previous = std::exchange(m_currentRow, row);
    // Only the old and new rows get their isCurrent role refreshed. A −1 on either side is
    // skipped.
    for (const int changed : {previous, row}) {
        if (changed >= 0)
            emit dataChanged(index(changed), index(changed), {isCurrentRole});
    }
    emit currentRowChanged();
}

int PracticeRowModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant PracticeRowModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const PracticeRow& row = m_rows[index.row()];
    switch (role) {
    case nameRole: return row.name;
    case timesTextRole: return row.timesText;
    case isCurrentRole: return index.row() == m_currentRow;
    default: return {};
    }
}

QHash<int, QByteArray> PracticeRowModel::roleNames() const
{
    return {{nameRole, "name"}, {timesTextRole, "timesText"}, {isCurrentRole, "isCurrent"}};
}

} // namespace karvel
