#pragma once

#include <QFrame>

#include <functional>

class QPushButton;

namespace tovik {

class Text;

// The short message at the bottom of the window. One at a time: a new one replaces the one
// showing. Hides itself after `showMs` (0: stays until dismissed with its close button); it
// may carry one action button, which dismisses it and runs the action.
class ToastBar : public QFrame {
    Q_OBJECT

public:
    static constexpr int kShowMs = 4000;
    static constexpr int kMinWidth = 280;
    // A widget with this property set to true is never covered by a message.
    static constexpr const char* kToastKeepsClear = "toastKeepsClear";

    ToastBar(const QString& message, QWidget* window, int showMs = kShowMs, const QString& actionLabel = {},
             std::function<void()> action = {});
    QString message() const;
    QPushButton* actionButton() const { return m_action; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    void dismiss();
    Text* m_text;
    QPushButton* m_action = nullptr;
};

// Hides the message bar that is showing, if any, and shows `message` in a new one.
ToastBar* toast(QWidget* context, const QString& message, int showMs = ToastBar::kShowMs,
                const QString& actionLabel = {}, std::function<void()> action = {});

} // namespace tovik
