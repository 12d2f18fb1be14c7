#pragma once

#include <QIcon>
#include <QWidget>

namespace tovik {

class Text;

// A chip with rounded ends on a translucent white ground: white icon and text, for use on
// the coloured dashboard banner.
class Pill : public QWidget {
    Q_OBJECT

public:
    Pill(const QIcon& icon, const QString& text, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tovik
