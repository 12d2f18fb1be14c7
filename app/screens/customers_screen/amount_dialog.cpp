/*
 * Builds a small form for one amount and an optional note, with the titles and labels supplied by
 * the caller. The action button and Enter in the amount field accept directly, whatever was typed,
 * so the caller has to test amount() before using it.
 */
#include "screens/customers_screen/amount_dialog.h"

#include "core/format/number_format.h"
#include "screens/customers_screen/party_parts.h"
#include "screens/ui/dialog_parts.h"
#include "screens/ui/text.h"
#include "screens/ui/tr_button.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace tovik {

AmountDialog::AmountDialog(const QString& objectName, const QString& title, const QString& amountLabel,
                           const QString& action, bool withNote, QWidget* parent)
    : QDialog(parent)
{
    setMinimumWidth(360);
    QVBoxLayout* col = setUpDialog(this, objectName, title);
    col->addWidget(new Text(amountLabel, this));
    m_amount = new QLineEdit(this);
    m_amount->setObjectName(QStringLiteral("amountField"));
    m_amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_amount->setMinimumHeight(42);
    alignToLayout(m_amount);
    col->addWidget(m_amount);
    // Without a note m_note stays null; note() then answers an empty text, and callers of
    // noteField() must expect null.
    if (withNote) {
        col->addWidget(new Text(QStringLiteral("Note"), this));
        m_note = new QLineEdit(this);
        m_note->setObjectName(QStringLiteral("noteField"));
        m_note->setMinimumHeight(42);
        alignToLayout(m_note);
        col->addWidget(m_note);
    }
    TrButton* go = addDialogButtons(this, col, action, QStringLiteral("actionButton"));
    // As the default button it also answers Enter in the note field, which has no connection of
    // its own.
    go->setDefault(true);
    connect(go, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_amount, &QLineEdit::returnPressed, this, &QDialog::accept);
    m_amount->setFocus();
}

double AmountDialog::amount() const { return parseNum(m_amount->text()); }

QString AmountDialog::note() const { return m_note ? m_note->text().trimmed() : QString(); }

} // namespace tovik
