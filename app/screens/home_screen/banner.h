#pragma once

#include <QWidget>

namespace tovik {

// The dashboard's head: title, shop and today's date, today's sales large, and two pills
// with the bill count and the net profit, on the brand gradient.
class Banner : public QWidget {
    Q_OBJECT

public:
    Banner(const QString& title, const QString& shopName, const QString& salesText, int bills,
           const QString& netProfitText, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tovik
