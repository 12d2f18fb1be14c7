/*
 * Makes the tiles of key figures and arranges them in a grid whose height follows from its width.
 * The grid uses no Qt layout: a resize or a change of setWide leads to place, which sets each
 * tile's geometry by hand. heightForWidth does the same sums for the layout around the grid, so
 * the two must agree on columns, ratio and gap.
 */
#include "screens/dashboard_screen/kpi_tile.h"

#include "screens/icons/material_icon.h"
#include "screens/ui/fit_text.h"
#include "screens/ui/text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace tovik {
namespace {
constexpr int kGap = 10;
}

KpiTile::KpiTile(const QString& icon, const QString& label, const QString& value, const QColor& accent, QWidget* parent)
    : QFrame(parent)
{
    setProperty("card", true);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(14, 12, 14, 12);
    col->setSpacing(6);
    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    auto* badge = new QLabel(this);
    badge->setFixedSize(36, 36);
    badge->setAlignment(Qt::AlignCenter);
    QColor soft = accent;
    soft.setAlphaF(0.15);
    // The style sheet takes the colour with its alpha first: accent #22c55e at 0.15 becomes
    // #2622c55e.
    badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;").arg(soft.name(QColor::HexArgb)));
    badge->setPixmap(materialPixmap(icon, accent, 22, devicePixelRatioF()));
    top->addWidget(badge, 0, Qt::AlignTop);
    m_label = new Text(label, this);
    m_label->setObjectName(QStringLiteral("kpiLabel"));
    m_label->setWordWrap(true);
    m_label->setProperty("role", QStringLiteral("muted"));
    // Room for two lines: with a line spacing of 16 the label is at most 34 high, and a longer
    // text cannot push the value down.
    m_label->setMaximumHeight(m_label->fontMetrics().lineSpacing() * 2 + 2);
    m_label->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    top->addWidget(m_label, 1);
    // A tall tile (two by two on a narrow window) keeps label and value together, centred.
    col->addStretch(1);
    col->addLayout(top);
    m_value = new FitText(value, this);
    m_value->setObjectName(QStringLiteral("kpiValue"));
    QFont f = m_value->font();
    f.setPixelSize(22);
    f.setBold(true);
    m_value->setFont(f);
    col->addWidget(m_value);
    col->addStretch(1);
}

QString KpiTile::value() const { return m_value->text(); }
QString KpiTile::label() const { return m_label->source(); }
void KpiTile::setValue(const QString& value) { m_value->setText(value); }

KpiGrid::KpiGrid(const QList<KpiTile*>& tiles, QWidget* parent) : QWidget(parent), m_tiles(tiles)
{
    // The tiles may come without a parent; from here on the grid owns them.
    for (KpiTile* t : m_tiles)
        t->setParent(this);
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag the surrounding layout would not ask heightForWidth.
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

void KpiGrid::setWide(bool wide)
{
    if (wide == m_wide)
        return;
    m_wide = wide;
    // The needed height changes with the columns, so the outer layout is told. The tiles are
    // placed at once as well, because an unchanged size brings no resize event.
    updateGeometry();
    place();
}

int KpiGrid::heightForWidth(int width) const
{
    const int columns = m_wide ? 4 : 2;
    const double ratio = m_wide ? 2.3 : 1.5;
    // Rounds up, so a last row that is not full still counts: 5 tiles in 4 columns make 2 rows.
    // For 4 tiles in a narrow grid 610 wide, a cell is 300 by 200 and the height 410.
    const int rows = (int(m_tiles.size()) + columns - 1) / columns;
    const double cell = (width - kGap * (columns - 1)) / double(columns);
    return int(std::round(rows * cell / ratio + kGap * (rows - 1)));
}

QSize KpiGrid::sizeHint() const { return {600, heightForWidth(600)}; }

void KpiGrid::resizeEvent(QResizeEvent*) { place(); }

void KpiGrid::place()
{
    const int columns = m_wide ? 4 : 2;
    const double ratio = m_wide ? 2.3 : 1.5;
    const double cellW = (width() - kGap * (columns - 1)) / double(columns);
    const double cellH = cellW / ratio;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < m_tiles.size(); ++i) {
        const int c = i % columns, r = i / columns;
        // setGeometry is not mirrored by Qt, so right-to-left is done here: the first of four
        // tiles goes to column 3.
        const int col = rtl ? columns - 1 - c : c;
        // Each position is rounded from the exact value, so errors do not add up: at width 605
        // four columns start at 0, 154, 308 and 461.
        m_tiles[i]->setGeometry(int(std::round(col * (cellW + kGap))), int(std::round(r * (cellH + kGap))),
                                int(std::round(cellW)), int(std::round(cellH)));
    }
}

} // namespace tovik
