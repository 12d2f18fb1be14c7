/*
 * A list row that behaves like a button: a left click released inside it, Enter or Space emits
 * activated(). The setters store a source text with a flag saying whether it is a phrase or a
 * value, and retranslate() derives both labels from these, so a language change only has to run it
 * again. Icon tint and text alignment have their own steps, paintIcon() and align(), run when
 * their inputs change.
 */
#include "screens/settings_screen/settings_row.h"

#include "core/i18n/translate.h"
#include "root/theme.h"
#include "screens/icons/material_icon.h"
#include "screens/ui/css_color.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace tovik {

SettingsRow::SettingsRow(const QString& icon, const QString& title, QWidget* parent)
    : QFrame(parent), m_icon(icon), m_titleSource(title)
{
    const ThemeColors& t = currentTheme();
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint the frame when the pointer enters or leaves, which the :hover rule needs.
    setAttribute(Qt::WA_Hover);
    setObjectName(QStringLiteral("settingsRow"));
    // The rules name the object because QLabel is a QFrame too: a bare QFrame selector would also
    // style the labels inside. Whoever renames the row must change the selector as well.
    setStyleSheet(QStringLiteral("QFrame#settingsRow { border-radius: 12px; background: transparent; }"
                                 "QFrame#settingsRow:hover { background: %1; }"
                                 "QFrame#settingsRow:focus { background: %1; border: 1px solid %2; }")
                      .arg(cssColor(t.cardOutline), cssColor(t.primary)));
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(12, 10, 12, 10);
    m_row->setSpacing(14);
    m_iconLabel = new QLabel(this);
    m_iconLabel->setFixedSize(26, 26);
    m_row->addWidget(m_iconLabel, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setObjectName(QStringLiteral("rowTitle"));
    m_title->setWordWrap(true);
    m_title->setStyleSheet(QStringLiteral("font-weight: 600;"));
    texts->addWidget(m_title);
    m_subtitle = new QLabel(this);
    m_subtitle->setObjectName(QStringLiteral("rowSubtitle"));
    m_subtitle->setProperty("role", QStringLiteral("muted"));
    m_subtitle->setWordWrap(true);
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->hide();
    texts->addWidget(m_subtitle);
    m_row->addLayout(texts, 1);
    // These three use the labels, so they come after all of them exist.
    paintIcon();
    retranslate();
    align();
}

void SettingsRow::setIcon(const QString& icon)
{
    if (icon == m_icon)
        return;
    m_icon = icon;
    paintIcon();
}

void SettingsRow::paintIcon()
{
    m_iconLabel->setVisible(!m_icon.isEmpty());
    if (m_icon.isEmpty())
        return;
    const ThemeColors& t = currentTheme();
    m_iconLabel->setPixmap(materialPixmap(m_icon, m_danger ? t.error : t.onSurfaceVariant, 24, devicePixelRatioF()));
}

// Also turns translation back on, so a row that last showed a value can return to a fixed phrase.
void SettingsRow::setTitle(const QString& english)
{
    m_titleSource = english;
    m_translateTitle = true;
    retranslate();
}

void SettingsRow::setTitleValue(const QString& value)
{
    // A value (a person's name) is never looked up in the phrase table.
    m_titleSource = value;
    m_translateTitle = false;
    retranslate();
}

void SettingsRow::setSubtitle(const QString& text, bool translate)
{
    m_subtitleSource = text;
    m_translateSubtitle = translate;
    retranslate();
}

// Leaves out the marks isolate() adds, so the result can prefill an edit field.
QString SettingsRow::subtitleShown() const
{
    return m_translateSubtitle ? tovik::tr(m_subtitleSource) : m_subtitleSource;
}

QString SettingsRow::titleShown() const { return m_translateTitle ? tovik::tr(m_titleSource) : m_titleSource; }

// The row becomes the widget's parent and so its owner. Another call adds a further widget behind
// the first.
void SettingsRow::setTrailing(QWidget* widget)
{
    widget->setParent(this);
    m_row->addWidget(widget, 0, Qt::AlignVCenter);
}

void SettingsRow::setDanger(bool danger)
{
    // Set before paintIcon(), which picks the tint from it.
    m_danger = danger;
    if (danger)
        m_title->setStyleSheet(QStringLiteral("font-weight: 600; color: %1;").arg(cssColor(currentTheme().error)));
    paintIcon();
}

void SettingsRow::align()
{
    // Values in Latin letters would otherwise sit on the left in Urdu: lines start where the
    // screen's reading starts, whatever their first letter.
    const Qt::Alignment side = layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
    // AlignAbsolute stops Qt from mirroring the side again: in a right-to-left layout a plain
    // AlignRight would end up on the left.
    m_title->setAlignment(side | Qt::AlignAbsolute | Qt::AlignVCenter);
    m_subtitle->setAlignment(side | Qt::AlignAbsolute | Qt::AlignVCenter);
}

void SettingsRow::retranslate()
{
    // A value keeps its own direction: "Thank you!" ends with its "!" in an Urdu row too.
    m_title->setText(m_translateTitle ? tovik::tr(m_titleSource) : isolate(m_titleSource));
    m_subtitle->setText(m_translateSubtitle ? tovik::tr(m_subtitleSource) : isolate(m_subtitleSource));
    // Decided by the source text, so an empty subtitle takes no line in the row.
    m_subtitle->setVisible(!m_subtitleSource.isEmpty());
}

void SettingsRow::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing outside the row cancels the click, as with a normal button.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit activated();
    QFrame::mouseReleaseEvent(event);
}

void SettingsRow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        emit activated();
        // These keys end here; others go on to the base class.
        return;
    }
    QFrame::keyPressEvent(event);
}

void SettingsRow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    if (event->type() == QEvent::LayoutDirectionChange)
        align();
    QFrame::changeEvent(event);
}

} // namespace tovik
