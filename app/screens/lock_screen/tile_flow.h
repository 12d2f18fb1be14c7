#pragma once

#include <QWidget>

namespace tovik {

// Lays its child widgets out in centred rows that wrap, `spacing` apart.
class TileFlow : public QWidget {
    Q_OBJECT

public:
    explicit TileFlow(int spacing, QWidget* parent = nullptr);
    void addTile(QWidget* tile);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int place(int width, bool apply) const;

    int m_spacing;
    QList<QWidget*> m_tiles;
};

} // namespace tovik
