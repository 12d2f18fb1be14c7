#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace tovik {

// Process-wide navigation request: another screen writes a section's label, the home
// screen reads it, resets it to none and opens that section.
class NavTo : public QObject {
    Q_OBJECT

public:
    static NavTo& instance();

    std::optional<QString> value() const { return m_value; }
    void set(const std::optional<QString>& label);

signals:
    void changed();

private:
    std::optional<QString> m_value;
};

inline void navTo(const QString& label) { NavTo::instance().set(label); }

} // namespace tovik
