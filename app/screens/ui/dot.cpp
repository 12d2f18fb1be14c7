/*
 * Builds a legend entry from a small painted circle and a muted label in one row.
 */
#include "screens/ui/dot.h"

#include "screens/ui/text.h"

#include <QHBoxLayout>
#include <QPainter>

namespace tovik {
namespace {

class Circle : public QWidget {
public:
    // The fixed square keeps the layout from stretching the circle into an ellipse.
    Circle(const QColor& c, QWidget* parent) : QWidget(parent), m_color(c) { setFixedSize(10, 10); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        p.drawEllipse(rect());
    }

private:
    QColor m_color;
};

} // namespace

Dot::Dot(const QColor& color, const QString& label, QWidget* parent) : QWidget(parent), m_color(color)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(new Circle(color, this));
    auto* text = new Text(label, this);
    QFont f = text->font();
    f.setPixelSize(11);
    text->setFont(f);
    text->setProperty("role", QStringLiteral("muted"));
    row->addWidget(text);
    // Takes up the spare width, so the label stays next to its circle when the entry is wider than
    // its content.
    row->addStretch();
}

} // namespace tovik
