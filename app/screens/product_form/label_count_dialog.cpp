/*
 * Runs a small modal dialog that asks for a number of labels and hands back the typed text
 * unparsed, so the caller has to turn it into a number and bound it.
 */
#include "screens/product_form/label_count_dialog.h"

#include "screens/ui/dialog_parts.h"
#include "screens/ui/form_field.h"
#include "screens/ui/tr_button.h"

#include <QDialog>
#include <QLineEdit>
#include <QVBoxLayout>

namespace tovik {

std::optional<QString> askLabelCount(QWidget* parent)
{
    QDialog dialog(parent);
    QVBoxLayout* col = setUpDialog(&dialog, QStringLiteral("labelCountDialog"), QStringLiteral("Print barcode labels"));
    dialog.setMinimumWidth(340);
    auto* field = new FormField(QStringLiteral("Number of labels"), QString(), &dialog);
    field->setObjectName(QStringLiteral("labelCountField"));
    field->edit()->setText(QStringLiteral("1"));
    field->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
    // With the 1 selected, the first digit typed replaces it: typing 5 gives 5, not 15.
    field->edit()->selectAll();
    col->addWidget(field);
    TrButton* print = addDialogButtons(&dialog, col, QStringLiteral("Print"), QStringLiteral("printButton"));
    QObject::connect(print, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(field->edit(), &QLineEdit::returnPressed, &dialog, &QDialog::accept);
    field->edit()->setFocus(Qt::OtherFocusReason);
    // A dismissed dialog gives nullopt, which differs from an emptied field: that one is accepted
    // and returns an empty string.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return field->text();
}

} // namespace tovik
