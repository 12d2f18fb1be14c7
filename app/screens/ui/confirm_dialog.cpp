/*
 * Covers a window with a dimmed child widget and waits in a nested event loop for a yes or no. The
 * buttons, Escape and backdrop clicks go through answer(), whose signal ends the loop in exec().
 * confirm() creates the dialog, waits for it and schedules its deletion. An answer prepared in
 * g_nextAnswer makes confirm() skip the dialog and record the question in g_asked instead.
 */
#include "screens/ui/confirm_dialog.h"

#include "core/i18n/translate.h"
#include "root/theme.h"
#include "screens/ui/text.h"

#include <QEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace tovik {

ConfirmDialog::ConfirmDialog(QWidget* window, const QString& title, const QString& message, const QString& action)
    : QWidget(window), m_actionSource(action)
{
    setObjectName(QStringLiteral("confirmDialog"));
    setFocusPolicy(Qt::StrongFocus);
    m_panel = new QFrame(this);
    m_panel->setObjectName(QStringLiteral("confirmPanel"));
    m_panel->setAttribute(Qt::WA_StyledBackground);
    m_panel->setStyleSheet(
        QStringLiteral("QFrame#confirmPanel { background: %1; border-radius: 20px; }").arg(currentTheme().card.name()));
    m_panel->setMaximumWidth(420);
    auto* col = new QVBoxLayout(m_panel);
    col->setContentsMargins(24, 24, 24, 16);
    col->setSpacing(16);
    auto* heading = new Text(title, m_panel);
    QFont f = heading->font();
    f.setPixelSize(22);
    heading->setFont(f);
    heading->setWordWrap(true);
    col->addWidget(heading);
    auto* body = new Text(message, m_panel);
    body->setWordWrap(true);
    body->setProperty("role", QStringLiteral("muted"));
    col->addWidget(body);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cancel = new QPushButton(m_panel);
    m_cancel->setFlat(true);
    m_action = new QPushButton(m_panel);
    m_action->setProperty("filled", true);
    m_action->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_action);
    col->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, [this] { answer(false); });
    connect(m_action, &QPushButton::clicked, this, [this] { answer(true); });

    auto* center = new QVBoxLayout(this);
    center->addWidget(m_panel, 0, Qt::AlignCenter);
    // The button labels are set here and again on a language change, which is why the untranslated
    // action text is kept in m_actionSource.
    retranslate();
    setGeometry(window->rect());
    // The dialog is a plain child outside any layout, so it has to watch the window's resizes to
    // keep covering it.
    window->installEventFilter(this);
    show();
    raise();
    m_action->setFocus();
}

void ConfirmDialog::retranslate()
{
    m_cancel->setText(tovik::tr(QStringLiteral("Cancel")));
    m_action->setText(tovik::tr(m_actionSource));
}

void ConfirmDialog::answer(bool yes)
{
    if (m_done)
        return;
    // Set before the signal goes out, so a second click or a slot that answers again cannot emit
    // twice.
    m_done = true;
    hide();
    emit answered(yes);
}

bool ConfirmDialog::exec()
{
    // The dialog can be deleted while the nested loop runs, so members must not be read after it
    // without this check.
    QPointer<ConfirmDialog> self(this);
    bool result = false;
    QEventLoop loop;
    // The loop is the connection's context, so the lambda holding references to these locals is
    // disconnected when exec() returns.
    connect(this, &ConfirmDialog::answered, &loop, [&result, &loop](bool yes) {
        result = yes;
        loop.quit();
    });
    // The window closing under the dialog ends it as a "no".
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    // An answer given earlier has already sent its signal, and waiting for it again would not end.
    if (!m_done)
        loop.exec(QEventLoop::DialogExec);
    return self ? result : false;
}

void ConfirmDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 138));
}

void ConfirmDialog::mousePressEvent(QMouseEvent* event)
{
    // Presses that the panel's children ignore arrive here too, so the position decides whether
    // the backdrop was hit.
    if (!m_panel->geometry().contains(event->position().toPoint()))
        answer(false);
}

void ConfirmDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        answer(false);
    else
        QWidget::keyPressEvent(event);
}

void ConfirmDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

bool ConfirmDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

namespace {
std::optional<bool> g_nextAnswer;
std::optional<ConfirmQuestion> g_asked;
} // namespace

void setNextConfirmAnswer(bool yes)
{
    g_nextAnswer = yes;
    g_asked.reset();
}

std::optional<ConfirmQuestion> confirmAsked() { return g_asked; }

bool confirm(QWidget* context, const QString& title, const QString& message, const QString& action)
{
    if (!context)
        return false;
    if (g_nextAnswer) {
        const bool yes = *g_nextAnswer;
        // Used up by this call, so the next confirm() shows a real dialog unless an answer is set
        // again.
        g_nextAnswer.reset();
        g_asked = ConfirmQuestion{title, message, action};
        return yes;
    }
    QPointer<ConfirmDialog> dialog = new ConfirmDialog(context->window(), title, message, action);
    const bool yes = dialog->exec();
    // The window owns the dialog and may have destroyed it during exec().
    if (dialog)
        dialog->deleteLater();
    return yes;
}

} // namespace tovik
