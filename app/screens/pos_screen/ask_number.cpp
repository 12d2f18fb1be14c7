/*
 * Asks for one decimal number in a small modal dialog; the field filter and the heading it uses
 * can also be called on their own.
 */
#include "screens/pos_screen/ask_number.h"

#include "core/format/number_format.h"
#include "core/i18n/translate.h"
#include "screens/ui/text.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace tovik {

void allowDecimalOnly(QLineEdit* edit)
{
    // The edit owns the validator as its parent. The pattern is matched against the whole text and
    // limits the characters only, so an empty field passes.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), edit));
    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
}

Text* dialogHeading(const QString& english, QWidget* parent)
{
    auto* heading = new Text(english, parent);
    QFont f = heading->font();
    f.setPointSizeF(f.pointSizeF() * 1.2);
    f.setBold(true);
    heading->setFont(f);
    return heading;
}

std::optional<double> askNumber(QWidget* parent, const QString& title, const QString& initial)
{
    // Lives on the stack with the widgets below as its children, so they go when the function
    // returns; the field is read before that.
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("askNumber"));
    dialog.setWindowTitle(title);
    dialog.setMinimumWidth(320);
    auto* col = new QVBoxLayout(&dialog);
    col->addWidget(dialogHeading(title, &dialog));
    auto* field = new QLineEdit(initial, &dialog);
    field->setObjectName(QStringLiteral("numberField"));
    allowDecimalOnly(field);
    field->selectAll();
    col->addWidget(field);
    // The same order as every dialog of the till: "Cancel", then the action at the end.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(tovik::tr(QStringLiteral("Cancel")), &dialog);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // Otherwise "Cancel" would take Enter while it has the focus.
    cancel->setAutoDefault(false);
    buttons->addWidget(cancel);
    auto* ok = new QPushButton(tovik::tr(QStringLiteral("OK")), &dialog);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    ok->setProperty("filled", true);
    buttons->addWidget(ok);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    col->addLayout(buttons);
    field->setFocus();
    // "Cancel", Escape and closing the window all reject and answer nothing, while an emptied
    // field confirmed with "OK" still goes through parseNum.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return parseNum(field->text());
}

} // namespace tovik
