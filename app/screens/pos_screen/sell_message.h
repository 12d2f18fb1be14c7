#pragma once

#include <QFrame>

#include <functional>

class QPushButton;

namespace tovik {

class Text;

// A message bar at the bottom of the window for the till's own messages: a set showing
// time (0: until dismissed) and an optional action. Replaces any message showing.
class SellMessage : public QFrame {
    Q_OBJECT

public:
    SellMessage(const QString& message, int showMs, const QString& actionLabel, std::function<void()> action,
                QWidget* window);
    QString message() const;
    QPushButton* actionButton() const { return m_action; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    Text* m_text;
    QPushButton* m_action = nullptr;
};

// Hides the message showing (a toast or another till message) and shows this one.
SellMessage* showSellMessage(QWidget* context, const QString& message, int showMs,
                             const QString& actionLabel = {}, std::function<void()> action = {});

} // namespace tovik
