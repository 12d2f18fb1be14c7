#pragma once

#include "core/db/db_util.h"

#include <QAbstractListModel>
#include <QColor>
#include <QHash>
#include <QPixmap>
#include <QStyledItemDelegate>

#include <functional>

class QListView;

namespace tovik {

// Store rows shown by a list view: a party, a ledger line, a product, a purchase.
class RowListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { RowRole = Qt::UserRole + 1 };
    using QAbstractListModel::QAbstractListModel;

    void setRows(const Rows& rows);
    const Rows& rows() const { return m_rows; }
    Row rowAt(int i) const { return m_rows.value(i); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    Rows m_rows;
};

// How one row looks; texts are final (translated, values isolated).
struct RowLook {
    QString icon;  // Material icon in the avatar; empty: the title's first letter
    QColor tint;   // avatar colour
    QString title; // bold first line
    QString subtitle;
    QString trailing; // at the end of the row
    QColor trailingColor;
    bool chip = false; // the trailing text on a tinted chip
    bool trailingBig = false;
};

// Paints each row as a card (avatar, title, subtitle, trailing text) straight from the
// model, mirrored in right-to-left layouts: thousands of rows cost no widgets.
class RowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int kRowH = 64;
    using Look = std::function<RowLook(const Row&)>;

    RowDelegate(Look look, QObject* parent = nullptr);
    RowLook lookOf(const Row& row) const { return m_look(row); }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QPixmap icon(const QString& name, const QColor& color, int size, qreal dpr) const;
    Look m_look;
    mutable QHash<QString, QPixmap> m_icons;
};

// A list view set up as the screens' lists are: no frame, per-pixel scrolling, clicks only.
QListView* makeRowListView(RowListModel* model, RowDelegate* delegate, QWidget* parent);

} // namespace tovik
