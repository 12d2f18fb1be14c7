/*
 * Wraps one PIN field in a dialog. Enter in the field and the Save button both lead straight to
 * accept(), and the caller judges the length from pin().
 */
#include "screens/staff_screen/owner_pin_dialog.h"

#include "root/theme.h"
#include "screens/ui/dialog_parts.h"
#include "screens/ui/form_field.h"
#include "screens/ui/text.h"
#include "screens/ui/tr_button.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace tovik {

OwnerPinDialog::OwnerPinDialog(QWidget* parent) : QDialog(parent)
{
    setMinimumWidth(340);
    QVBoxLayout* layout = setUpDialog(this, QStringLiteral("OwnerPinDialog"), QStringLiteral("Owner PIN"));
    auto* field = new FormField(QStringLiteral("PIN (4-8 digits)"), QStringLiteral("pin"), this);
    m_field = field->edit();
    m_field->setObjectName(QStringLiteral("ownerPinField"));
    makePinField(m_field);
    connect(m_field, &QLineEdit::returnPressed, this, &QDialog::accept);
    layout->addWidget(field);
    TrButton* save = addDialogButtons(this, layout, QStringLiteral("Save"), QStringLiteral("saveButton"));
    connect(save, &QPushButton::clicked, this, &QDialog::accept);
    // Lets the PIN be typed as soon as the dialog opens.
    m_field->setFocus();
}

// Reads the live field, so call it while the dialog still exists, as StaffScreen does in its
// finished handler.
QString OwnerPinDialog::pin() const { return m_field->text(); }

} // namespace tovik
