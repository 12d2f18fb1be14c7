#pragma once

#include <QPushButton>

namespace tovik {

class Spinner;

// A button that keeps its English text and re-translates it on a language switch. While
// busy it shows a small progress ring instead of its text and cannot be pressed.
class TrButton : public QPushButton {
    Q_OBJECT

public:
    enum class Kind { Filled, Outlined, TextOnly };

    explicit TrButton(const QString& english, Kind kind = Kind::Filled, QWidget* parent = nullptr);
    void setSource(const QString& english);
    QString source() const { return m_source; }
    void setBusy(bool busy);
    bool busy() const { return m_busy; }

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void retranslate();
    QString m_source;
    Spinner* m_spinner = nullptr;
    bool m_busy = false;
};

} // namespace tovik
