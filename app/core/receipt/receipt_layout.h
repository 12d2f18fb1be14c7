#pragma once

#include "core/receipt/rtl_text.h"

#include <QList>
#include <QString>

#include <optional>

class QPainter;
class QPaintDevice;

namespace tovik {

enum class ReceiptStyle { Header, Normal, Strong };

// One text of the receipt: PDF text, or the picture of a right-to-left text.
struct ReceiptPiece {
    QString text;
    std::optional<_TextImage> image;
    ReceiptStyle style = ReceiptStyle::Normal;
    bool center = false;
    bool rtl = false; // PDF text laid out right to left
};

// A column of receipt lines, measured first so the page is exactly as long as its content.
class ReceiptLayout {
public:
    explicit ReceiptLayout(double contentWidthPt) : m_width(contentWidthPt) {}

    void line(const ReceiptPiece& piece);
    // Label on the left taking the free width, a 4 pt gap, value on the right.
    void row(const ReceiptPiece& label, const ReceiptPiece& value);
    void space(double pt);
    void divider(double thicknessPt);

    // One page `pageWidthPt` wide with `marginPt` on every side.
    QByteArray toPdf(double pageWidthPt, double marginPt, const QString& title) const;

private:
    enum class Kind { Line, Row, Space, Divider };
    struct Block {
        Kind kind;
        ReceiptPiece a;
        ReceiptPiece b;
        double pt = 0;
    };

    double blockHeight(const Block& b, QPaintDevice* dev, double k) const;
    void paintBlock(QPainter& p, const Block& b, double y, double k) const;

    double m_width;
    QList<Block> m_blocks;
};

} // namespace tovik
