/*
 * Supplies the shared pieces of small modal dialogs: the titled frame, the PIN entry and the
 * closing button row. setUpDialog() comes first, because the layout it returns is the one the
 * content and then addDialogButtons() are added to.
 */
#include "screens/ui/dialog_parts.h"

#include "root/theme.h"
#include "screens/ui/text.h"
#include "screens/ui/tr_button.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace tovik {

QVBoxLayout* setUpDialog(QDialog* dialog, const QString& objectName, const QString& title)
{
    dialog->setObjectName(objectName);
    dialog->setModal(true);
    // The selector holds the object name, so the name must be a valid style sheet identifier; the
    // background then stays off the child widgets.
    dialog->setStyleSheet(QStringLiteral("QDialog#%1 { background: %2; }").arg(objectName, currentTheme().card.name()));
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(12);
    auto* heading = new Text(title, dialog);
    heading->setObjectName(QStringLiteral("dialogTitle"));
    heading->setStyleSheet(QStringLiteral("font-size: 16pt; font-weight: 700;"));
    layout->addWidget(heading);
    return layout;
}

void makePinField(QLineEdit* edit)
{
    edit->setEchoMode(QLineEdit::Password);
    edit->setMaxLength(8);
    // Zero to eight digits match, so an empty or two-digit entry passes; a minimum length is the
    // caller's to check.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,8}")), edit));
    edit->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData);
}

TrButton* addDialogButtons(QDialog* dialog, QBoxLayout* layout, const QString& action, const QString& actionName,
                           QHBoxLayout** row)
{
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new TrButton(QStringLiteral("Cancel"), TrButton::Kind::TextOnly, dialog);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setAutoDefault(false);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    buttons->addWidget(cancel);
    auto* go = new TrButton(action, TrButton::Kind::Filled, dialog);
    go->setObjectName(actionName);
    // Neither button takes Enter by itself. The action button is also left unconnected, so the
    // caller must connect the one returned.
    go->setAutoDefault(false);
    buttons->addWidget(go);
    layout->addLayout(buttons);
    if (row)
        *row = buttons;
    return go;
}

} // namespace tovik
