#pragma once

#include <QList>
#include <QWidget>

namespace tovik {

// Lays figures out in rows of `columns` equal cells; a short last row is padded with empty
// cells so all rows line up, and the cells of a row share the tallest one's height.
class StatGrid : public QWidget {
    Q_OBJECT

public:
    StatGrid(const QList<QWidget*>& children, int columns, QWidget* parent = nullptr);
};

} // namespace tovik
