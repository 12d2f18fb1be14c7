#pragma once

#include <QFrame>

namespace tovik {

class Text;

// The short message at the bottom of the window. One at a time: a new one replaces the one
// showing. Hides itself after a few seconds.
class ToastBar : public QFrame {
    Q_OBJECT

public:
    static constexpr int kShowMs = 4000;

    ToastBar(const QString& message, QWidget* window);
    QString message() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    Text* m_text;
};

// Hides the message bar that is showing, if any, and shows `message` in a new one.
void toast(QWidget* context, const QString& message);

} // namespace tovik
