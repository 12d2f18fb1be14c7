#include "screens/staff_screen/owner_pin_dialog.h"

#include "root/theme.h"
#include "screens/login_screen/form_field.h"
#include "screens/login_screen/tr_button.h"
#include "screens/ui/text.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace tovik {

OwnerPinDialog::OwnerPinDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("OwnerPinDialog"));
    setModal(true);
    setMinimumWidth(340);
    setStyleSheet(QStringLiteral("QDialog#OwnerPinDialog { background: %1; }").arg(currentTheme().card.name()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(12);
    auto* title = new Text(QStringLiteral("Owner PIN"), this);
    title->setStyleSheet(QStringLiteral("font-size: 16pt; font-weight: 700;"));
    layout->addWidget(title);
    auto* field = new FormField(QStringLiteral("PIN (4-8 digits)"), QStringLiteral("pin"), this);
    m_field = field->edit();
    m_field->setObjectName(QStringLiteral("ownerPinField"));
    field->setPassword();
    m_field->setMaxLength(8);
    m_field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,8}")), m_field));
    m_field->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData);
    connect(m_field, &QLineEdit::returnPressed, this, &QDialog::accept);
    layout->addWidget(field);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new TrButton(QStringLiteral("Cancel"), TrButton::Kind::TextOnly, this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    auto* save = new TrButton(QStringLiteral("Save"), TrButton::Kind::Filled, this);
    save->setObjectName(QStringLiteral("saveButton"));
    save->setAutoDefault(false);
    connect(save, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(save);
    layout->addLayout(buttons);
    m_field->setFocus();
}

QString OwnerPinDialog::pin() const
{
    return m_field->text();
}

} // namespace tovik
