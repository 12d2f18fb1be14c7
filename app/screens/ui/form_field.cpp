/*
 * Stacks a label, a line edit, a note and an error line in one column. The note and error are
 * hidden while empty, and hidden widgets take no room in the layout, so the field grows only when
 * there is something to say. Callers pass English text, which the text widgets keep as their
 * source.
 */
#include "screens/ui/form_field.h"

#include "root/theme.h"
#include "screens/icons/material_icon.h"
#include "screens/ui/error_text.h"
#include "screens/ui/text.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace tovik {

FormField::FormField(const QString& label, const QString& icon, QWidget* parent) : QWidget(parent)
{
    const ThemeColors& t = currentTheme();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    m_label = new Text(label, this);
    m_label->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(t.onSurfaceVariant.name()));
    layout->addWidget(m_label);
    m_edit = new QLineEdit(this);
    m_edit->setMinimumHeight(42);
    // An empty icon name adds no action, so the text starts at the edge of the field.
    if (!icon.isEmpty())
        m_edit->addAction(materialIcon(icon, t.onSurfaceVariant), QLineEdit::LeadingPosition);
    layout->addWidget(m_edit);
    m_note = new Text(QString(), this);
    m_note->setWordWrap(true);
    m_note->setProperty("role", QStringLiteral("muted"));
    m_note->hide();
    layout->addWidget(m_note);
    m_error = new ErrorText(QStringLiteral("fieldError"), this);
    layout->addWidget(m_error);
}

QString FormField::text() const { return m_edit->text(); }

void FormField::setNote(const QString& english)
{
    m_note->setSource(english);
    m_note->setVisible(!english.isEmpty());
}

void FormField::setError(const QString& english) { m_error->setMessage(english); }

void FormField::setPassword() { m_edit->setEchoMode(QLineEdit::Password); }

// Gives back the source text set through setError(), not the wording on display, so callers can
// compare it in any language.
QString FormField::error() const { return m_error->source(); }

} // namespace tovik
