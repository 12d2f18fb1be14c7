#pragma once

#include <QColor>
#include <QWidget>

namespace tovik {

// A chart legend entry: a filled circle in the series colour and its label.
class Dot : public QWidget {
    Q_OBJECT

public:
    Dot(const QColor& color, const QString& label, QWidget* parent = nullptr);
    QColor color() const { return m_color; }

private:
    QColor m_color;
};

} // namespace tovik
