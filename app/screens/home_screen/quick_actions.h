#pragma once

#include <QWidget>

namespace tovik {

// The dashboard's row of four shortcuts; each asks the home screen (through navTo) to open
// its section.
class QuickActions : public QWidget {
    Q_OBJECT

public:
    explicit QuickActions(QWidget* parent = nullptr);
};

} // namespace tovik
