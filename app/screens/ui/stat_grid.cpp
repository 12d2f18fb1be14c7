/*
 * Places the given widgets in reading order, row by row, and fills the rest of the last row with
 * blank widgets.
 */
#include "screens/ui/stat_grid.h"

#include <QGridLayout>

namespace tovik {

StatGrid::StatGrid(const QList<QWidget*>& children, int columns, QWidget* parent) : QWidget(parent)
{
    // Guards the divisions below against zero or negative columns.
    columns = qMax(1, columns);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(8);
    // Rounds up to whole rows: 5 children in 3 columns give (5 + 2) / 3 * 3 = 6 cells, so one
    // blank; no children give none.
    const qsizetype cells = (children.size() + columns - 1) / columns * columns;
    for (qsizetype i = 0; i < cells; ++i) {
        QWidget* cell = i < children.size() ? children[i] : new QWidget(this);
        if (i >= children.size())
            cell->setObjectName(QStringLiteral("emptyCell"));
        // Equal shares regardless of what each cell would like.
        QSizePolicy sp = cell->sizePolicy();
        sp.setHorizontalPolicy(QSizePolicy::Ignored);
        cell->setSizePolicy(sp);
        grid->addWidget(cell, int(i / columns), int(i % columns));
    }
    for (int c = 0; c < columns; ++c)
        grid->setColumnStretch(c, 1);
}

} // namespace tovik
