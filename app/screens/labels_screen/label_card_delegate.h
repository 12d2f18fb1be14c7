#pragma once

#include <QStyledItemDelegate>

#include <functional>
#include <optional>

namespace tovik {

// A product card of the label screen: name, barcode and price, and on the end side the
// stock button, minus, the count and plus. Buttons are painted, and pressed through
// editorEvent, so a long list costs no widgets.
class LabelCardDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int kRowH = 70;
    enum class Part { None, Stock, Minus, Plus };

    using CountOf = std::function<int(const QString& id)>;

    LabelCardDelegate(CountOf countOf, QObject* parent = nullptr);
    void setCurrency(const QString& currency) { m_currency = currency; }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    // Where each control sits in a card of `rect`.
    static QRectF partRect(Part part, const QRectF& rect, bool rtl);
    Part partAt(const QPointF& pos, const QRectF& rect, bool rtl, const QVariantMap& row) const;

signals:
    void pressed(const QModelIndex& index, tovik::LabelCardDelegate::Part part);

private:
    CountOf m_countOf;
    QString m_currency = QStringLiteral("PKR");
};

// The stock button's count: the stock rounded to a whole number, when above 0 and not
// already the count; none otherwise.
std::optional<int> stockButtonCount(const QVariantMap& row, int count);

} // namespace tovik
