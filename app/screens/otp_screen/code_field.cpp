/*
 * Wraps a line edit that takes up to six digits, together with the error text under it, and passes
 * each text change on through changed().
 */
#include "screens/otp_screen/code_field.h"

#include "root/theme.h"
#include "screens/ui/error_text.h"
#include "screens/ui/text.h"

#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

namespace tovik {

CodeField::CodeField(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("codeEdit"));
    m_edit->setMaxLength(6);
    // Zero to six digits all count as acceptable. QLineEdit emits returnPressed only for
    // acceptable input, so a short code still reaches the owner on Enter and can be answered with
    // an error.
    m_edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}")), m_edit));
    m_edit->setAlignment(Qt::AlignCenter);
    m_edit->setPlaceholderText(QStringLiteral("••••••"));
    m_edit->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData);
    // Digits read left to right in Urdu too.
    m_edit->setLayoutDirection(Qt::LeftToRight);
    QFont f = m_edit->font();
    f.setPointSize(30);
    f.setWeight(QFont::ExtraBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 10);
    m_edit->setFont(f);
    m_edit->setMinimumHeight(76);
    layout->addWidget(m_edit);
    m_error = new ErrorText(QStringLiteral("codeError"), this, Qt::AlignCenter);
    layout->addWidget(m_error);
    // textChanged also fires for changes made by code, so clear() on a filled box emits changed()
    // with an empty text.
    connect(m_edit, &QLineEdit::textChanged, this, &CodeField::changed);
}

QString CodeField::text() const { return m_edit->text(); }

void CodeField::clear() { m_edit->clear(); }

void CodeField::setError(const QString& english) { m_error->setMessage(english); }

void CodeField::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Focus is set on the next turn of the event loop, after the show has been handled. With
    // m_edit as context, the call is dropped if the edit is destroyed first.
    QTimer::singleShot(0, m_edit, [e = m_edit] { e->setFocus(Qt::OtherFocusReason); });
}

QString CodeField::error() const { return m_error->source(); }

} // namespace tovik
