#pragma once

#include <QWidget>

class QVariantAnimation;

namespace tovik {

// One of the dashboard's top products: its name and value text, and a bar filled to its
// share of the largest value, growing into place when the row is built.
class TopRow : public QWidget {
    Q_OBJECT

public:
    static constexpr int kGrowMs = 700;

    TopRow(int position, const QString& name, double value, double largest, const QString& valueText,
           QWidget* parent = nullptr);

    QColor color() const { return m_color; }
    double fraction() const { return m_fraction; }
    double shownFraction() const { return m_shown; }
    QSize sizeHint() const override { return {320, 40}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QString m_name;
    QString m_valueText;
    QColor m_color;
    double m_fraction = 0;
    double m_shown = 0;
    QVariantAnimation* m_grow = nullptr;
};

} // namespace tovik
