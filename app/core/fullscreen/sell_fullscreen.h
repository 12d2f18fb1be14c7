#pragma once

#include <QObject>

#include <functional>

namespace tovik {

// Process-wide full-screen sell mode. The window layer installs the hook that really
// switches the window; core code only sees the flag.
class SellFullscreen : public QObject {
    Q_OBJECT

public:
    static SellFullscreen& instance();

    bool value() const { return m_value; }
    // Sets the flag (listeners told at once) and asks the window to follow. A failing or
    // missing window hook is ignored: the flag keeps the new value.
    void set(bool on);
    void setWindowHook(std::function<void(bool)> hook) { m_hook = std::move(hook); }

signals:
    void changed(bool on);

private:
    bool m_value = false;
    std::function<void(bool)> m_hook;
};

inline bool sellFullscreen() { return SellFullscreen::instance().value(); }
inline void setSellFullscreen(bool on) { SellFullscreen::instance().set(on); }

} // namespace tovik
