#pragma once

#include <QWidget>

#include <optional>

class QPushButton;

namespace tovik {

class Text;

// A yes/no question laid over the window on a dimmed backdrop. "Cancel", Escape or a click
// on the backdrop answer no; the filled action button answers yes.
class ConfirmDialog : public QWidget {
    Q_OBJECT

public:
    ConfirmDialog(QWidget* window, const QString& title, const QString& message, const QString& action);

    // Blocks in a local event loop until answered.
    bool exec();
    QPushButton* actionButton() const { return m_action; }
    QPushButton* cancelButton() const { return m_cancel; }
    QWidget* panel() const { return m_panel; }

signals:
    void answered(bool yes);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void retranslate();
    void answer(bool yes);

    QString m_actionSource;
    QWidget* m_panel;
    QPushButton* m_cancel;
    QPushButton* m_action;
    bool m_done = false;
};

// True when the action button is pressed; false for "Cancel" or any dismissal.
bool confirm(QWidget* context, const QString& title, const QString& message, const QString& action);

// Test seam: the next confirm() answers `yes` without showing, and keeps its question for
// confirmAsked(). Cleared by the answer it gives.
struct ConfirmQuestion {
    QString title;
    QString message;
    QString action;
};
void setNextConfirmAnswer(bool yes);
// The question of the last confirm() answered through the seam, if any.
std::optional<ConfirmQuestion> confirmAsked();

} // namespace tovik
