#pragma once

#include <QFrame>

namespace tovik {

// A card that can be tapped, for the rows of the staff screen.
class StaffCard : public QFrame {
    Q_OBJECT

public:
    explicit StaffCard(QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace tovik
