#pragma once

#include <QColor>
#include <QFrame>

#include <optional>

namespace tovik {

class FitText;

// A figure card: a label above a large value that shrinks to fit rather than wrapping.
class Stat : public QFrame {
    Q_OBJECT

public:
    Stat(const QString& label, const QString& value, std::optional<QColor> color = std::nullopt,
         QWidget* parent = nullptr);
    FitText* valueText() const { return m_value; }

private:
    FitText* m_value;
};

} // namespace tovik
