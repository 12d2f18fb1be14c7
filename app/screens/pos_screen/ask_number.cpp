#include "screens/pos_screen/ask_number.h"

#include "core/format/number_format.h"
#include "core/i18n/translate.h"
#include "screens/ui/text.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace tovik {

void allowDecimalOnly(QLineEdit* edit)
{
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
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(tovik::tr(QStringLiteral("Cancel")), QDialogButtonBox::RejectRole);
    QPushButton* ok = buttons->addButton(tovik::tr(QStringLiteral("OK")), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    ok->setProperty("filled", true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    col->addWidget(buttons);
    field->setFocus();
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return parseNum(field->text());
}

} // namespace tovik
