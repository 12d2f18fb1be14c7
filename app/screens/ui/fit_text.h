#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

namespace tovik {

// One line of text that shrinks its font to fit its width instead of wrapping or cutting.
class FitText : public QWidget {
    Q_OBJECT

public:
    explicit FitText(const QString& text, QWidget* parent = nullptr);
    void setColor(const std::optional<QColor>& color);
    QString text() const { return m_text; }
    void setText(const QString& text);
    // The font as drawn at the current width.
    QFont fittedFont() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    std::optional<QColor> m_color;
};

} // namespace tovik
