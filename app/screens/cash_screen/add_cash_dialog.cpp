/*
 * Builds the form for one cash movement and checks it before it can be accepted. The constructor's
 * direction picks the title and the category list. The Save button and Enter in either field all
 * lead to save(), which accepts only an amount above zero. Nothing is stored here: whoever opened
 * the dialog reads category(), amount() and note() after acceptance.
 */
#include "screens/cash_screen/add_cash_dialog.h"

#include "core/db/cash_categories.h"
#include "core/format/number_format.h"
#include "core/i18n/translate.h"
#include "screens/ui/dialog_parts.h"
#include "screens/ui/form_field.h"
#include "screens/ui/text.h"
#include "screens/ui/tr_button.h"

#include <QComboBox>
#include <QLineEdit>
#include <QVBoxLayout>

namespace tovik {

AddCashDialog::AddCashDialog(bool isIn, QWidget* parent) : QDialog(parent), m_in(isIn)
{
    QVBoxLayout* col = setUpDialog(this, isIn ? QStringLiteral("cashInDialog") : QStringLiteral("cashOutDialog"),
                                   isIn ? QStringLiteral("Cash in") : QStringLiteral("Cash out"));
    setMinimumWidth(360);
    auto* caption = new Text(QStringLiteral("Category"), this);
    caption->setProperty("role", QStringLiteral("muted"));
    col->addWidget(caption);
    m_category = new QComboBox(this);
    m_category->setObjectName(QStringLiteral("categoryBox"));
    m_category->setMinimumHeight(40);
    // The translated label is only for show; the untranslated category goes along as item data, so
    // category() answers the same value in whichever language is displayed.
    for (const QString& c : isIn ? cashCategoriesIn() : cashCategoriesOut())
        m_category->addItem(tovik::tr(cashCategoryLabel(c)), c);
    col->addWidget(m_category);
    m_amount = new FormField(QStringLiteral("Amount"), QString(), this);
    m_amount->setObjectName(QStringLiteral("amountField"));
    m_amount->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Typing takes away the error that save() put up, so a corrected amount is not left marked as
    // wrong.
    connect(m_amount->edit(), &QLineEdit::textChanged, this, [this] { m_amount->setError(QString()); });
    col->addWidget(m_amount);
    m_note = new FormField(QStringLiteral("Note"), QString(), this);
    m_note->setObjectName(QStringLiteral("noteField"));
    col->addWidget(m_note);
    m_save = addDialogButtons(this, col, QStringLiteral("Save"), QStringLiteral("saveButton"));
    connect(m_save, &QPushButton::clicked, this, &AddCashDialog::save);
    connect(m_amount->edit(), &QLineEdit::returnPressed, this, &AddCashDialog::save);
    connect(m_note->edit(), &QLineEdit::returnPressed, this, &AddCashDialog::save);
    m_amount->edit()->setFocus();
}

QString AddCashDialog::category() const { return m_category->currentData().toString(); }

double AddCashDialog::amount() const { return parseNum(m_amount->text()); }

QString AddCashDialog::note() const { return m_note->text().trimmed(); }

// The negated comparison also refuses NaN, which a test for "<= 0" would let through: 0 and -5
// fail, 0.5 passes.
void AddCashDialog::save()
{
    // Nothing is written for a blank, zero or unreadable amount; the dialog stays open and
    // says so rather than closing as if it had been saved.
    if (!(amount() > 0)) {
        m_amount->setError(QStringLiteral("Enter an amount above 0"));
        m_amount->edit()->setFocus();
        // With the refused text selected, the next keystroke replaces it.
        m_amount->edit()->selectAll();
        return;
    }
    accept();
}

} // namespace tovik
