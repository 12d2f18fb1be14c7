/*
 * Builds the small input dialogs of the settings screen. Each constructor lays out its widgets
 * through the shared dialog helpers and connects them to QDialog's accept or reject. Nothing is
 * saved or checked here: the typed values stay in the line edits and are read through the getters,
 * while ChoiceDialog keeps the picked index in m_chosen. Theme colours are written into style
 * sheets at construction, so an open dialog keeps the colours it was made with.
 */
#include "screens/settings_screen/settings_dialogs.h"

#include "core/i18n/translate.h"
#include "root/theme.h"
#include "screens/ui/css_color.h"
#include "screens/ui/dialog_parts.h"
#include "screens/ui/form_field.h"
#include "screens/ui/text.h"
#include "screens/ui/tr_button.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tovik {

EditTextDialog::EditTextDialog(const QString& title, const QString& prefill, QWidget* parent) : QDialog(parent)
{
    setMinimumWidth(380);
    QVBoxLayout* layout = setUpDialog(this, QStringLiteral("EditTextDialog"), title);
    m_field = new QLineEdit(prefill, this);
    m_field->setObjectName(QStringLiteral("editField"));
    connect(m_field, &QLineEdit::returnPressed, this, &QDialog::accept);
    layout->addWidget(m_field);
    TrButton* save = addDialogButtons(this, layout, QStringLiteral("Save"), QStringLiteral("saveButton"));
    connect(save, &QPushButton::clicked, this, &QDialog::accept);
    m_field->setFocus();
    // With the whole prefill selected, the first key typed replaces the old value.
    m_field->selectAll();
}

// Outer spaces are dropped: "  Corner Shop " gives "Corner Shop", and a field of spaces gives an
// empty string.
QString EditTextDialog::text() const { return m_field->text().trimmed(); }

// Makes one button per entry in list order, so a button's position, its object name and the index
// passed to choose() agree: the third entry is "choice2" and reports 2. An empty list leaves only
// the muted text and Cancel.
ChoiceDialog::ChoiceDialog(const QString& title, const QList<Entry>& entries, const QString& emptyText, QWidget* parent)
    : QDialog(parent)
{
    setMinimumWidth(400);
    QVBoxLayout* layout = setUpDialog(this, QStringLiteral("ChoiceDialog"), title);
    const ThemeColors& t = currentTheme();
    if (entries.isEmpty()) {
        auto* none = new Text(emptyText, this);
        none->setObjectName(QStringLiteral("emptyText"));
        none->setWordWrap(true);
        none->setProperty("role", QStringLiteral("muted"));
        layout->addWidget(none);
    }
    for (int i = 0; i < entries.size(); ++i) {
        // The flag decides the widget class: fixed texts get a TrButton, while device names go
        // into a plain QPushButton and are never looked up as phrases.
        QPushButton* b = entries[i].translate ? new TrButton(entries[i].label, TrButton::Kind::TextOnly, this)
                                              : new QPushButton(entries[i].label, this);
        b->setObjectName(QStringLiteral("choice%1").arg(i));
        // Keeps QDialog from making an entry its default button when it gets focus.
        b->setAutoDefault(false);
        b->setCursor(Qt::PointingHandCursor);
        // Entries read from where the reading starts, like the rows they came from.
        b->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 12px 14px; border-radius: 10px; "
                                        "border: none; background: transparent; color: %1; }"
                                        "QPushButton:hover, QPushButton:focus { background: %2; }")
                             .arg(cssColor(t.onSurface), cssColor(t.cardOutline)));
        // i is captured by value, so each button keeps its own index after the loop has moved on.
        connect(b, &QPushButton::clicked, this, [this, i] { choose(i); });
        layout->addWidget(b);
        m_buttons << b;
    }
    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* cancel = new TrButton(QStringLiteral("Cancel"), TrButton::Kind::TextOnly, this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(cancel);
    layout->addLayout(row);
    if (!m_buttons.isEmpty())
        m_buttons.first()->setFocus();
}

// Stores the index before accept(), so chosen() is already right when the dialog reports
// acceptance. After Cancel it still holds -1. The index isn't checked against the number of
// entries.
void ChoiceDialog::choose(int index)
{
    m_chosen = index;
    accept();
}

RecoveryEmailDialog::RecoveryEmailDialog(const QString& email, QWidget* parent) : QDialog(parent)
{
    setMinimumWidth(420);
    QVBoxLayout* layout = setUpDialog(this, QStringLiteral("RecoveryEmailDialog"), QStringLiteral("Recovery email"));
    auto* emailField = new FormField(QStringLiteral("Email (empty = remove)"), QStringLiteral("mail"), this);
    m_email = emailField->edit();
    m_email->setObjectName(QStringLiteral("emailField"));
    m_email->setText(email);
    // Only a hint for on-screen keyboards; it doesn't validate or restrict what a hardware
    // keyboard enters.
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    layout->addWidget(emailField);
    auto* passwordField = new FormField(QStringLiteral("Your password"), QStringLiteral("lock"), this);
    passwordField->setPassword();
    m_password = passwordField->edit();
    m_password->setObjectName(QStringLiteral("passwordField"));
    // Enter is connected on the password, the last field to fill in; the email field has no such
    // connection here.
    connect(m_password, &QLineEdit::returnPressed, this, &QDialog::accept);
    layout->addWidget(passwordField);
    TrButton* save = addDialogButtons(this, layout, QStringLiteral("Save"), QStringLiteral("saveButton"));
    connect(save, &QPushButton::clicked, this, &QDialog::accept);
    m_email->setFocus();
}

// An address made only of spaces comes back empty, which means removal.
QString RecoveryEmailDialog::email() const { return m_email->text().trimmed(); }
// Not trimmed, because spaces at either end can be part of a password.
QString RecoveryEmailDialog::password() const { return m_password->text(); }

DeleteAccountDialog::DeleteAccountDialog(QWidget* parent) : QDialog(parent)
{
    setMinimumWidth(440);
    QVBoxLayout* layout =
        setUpDialog(this, QStringLiteral("DeleteAccountDialog"), QStringLiteral("Delete my account?"));
    auto* warning = new Text(QStringLiteral("Your account and ALL its data on our server (products, sales, customers, "
                                            "suppliers, staff, SMS credits) are deleted for good. This cannot be "
                                            "undone and needs internet."),
                             this);
    warning->setWordWrap(true);
    layout->addWidget(warning);
    auto* field = new FormField(QStringLiteral("Enter your password to confirm"), QStringLiteral("lock"), this);
    field->setPassword();
    m_password = field->edit();
    m_password->setObjectName(QStringLiteral("passwordField"));
    layout->addWidget(field);
    TrButton* go = addDialogButtons(this, layout, QStringLiteral("Delete forever"), QStringLiteral("deleteButton"));
    go->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; font-weight: 600; }")
                          .arg(cssColor(currentTheme().error)));
    // Acceptance is connected to the button's click alone; unlike in the other two dialogs with a
    // text field, returnPressed has no connection here.
    connect(go, &QPushButton::clicked, this, &QDialog::accept);
    m_password->setFocus();
}

QString DeleteAccountDialog::password() const { return m_password->text(); }

} // namespace tovik
