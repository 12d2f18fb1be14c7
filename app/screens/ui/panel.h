#pragma once

#include <QFrame>

namespace tovik {

// A card with a bold title row (and an optional element at its end) above its content.
class Panel : public QFrame {
    Q_OBJECT

public:
    Panel(const QString& title, QWidget* child, QWidget* trailing = nullptr, QWidget* parent = nullptr);
};

} // namespace tovik
