#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QUuid>
#include <QtQmlIntegration/qqmlintegration.h>

namespace karvel {

// One saved loop or marker as its list shows it.
struct PracticeRow {
    QUuid id;
    QString name;
    QString timesText;

    bool operator==(const PracticeRow&) const = default;
};

// The rows of the saved loops' or the markers' list, and the one in use (highlighted).
class PracticeRowModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the player's practice lists")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int currentRow READ currentRow NOTIFY currentRowChanged)

public:
    enum Role { nameRole = Qt::UserRole + 1, timesTextRole, isCurrentRole };

    using QAbstractListModel::QAbstractListModel;

    int count() const { return int(m_rows.size()); }
    const QList<PracticeRow>& rows() const { return m_rows; }
    // −1 when none is in use.
    int currentRow() const { return m_currentRow; }
    int rowOf(const QUuid& id) const;
    Q_INVOKABLE QString nameAt(int row) const { return row >= 0 && row < m_rows.size() ? m_rows[row].name : QString(); }

    void setRows(QList<PracticeRow> rows);
    void setCurrentRow(int row);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();
    void currentRowChanged();

private:
    QList<PracticeRow> m_rows;
    int m_currentRow = -1;
};

} // namespace karvel
