#pragma once

#include <QDialog>
#include <QList>

class QLineEdit;
class QPushButton;

namespace tovik {

class TrButton;

// One text setting: a focused field holding the current value; Enter or "Save" accept.
class EditTextDialog : public QDialog {
    Q_OBJECT

public:
    EditTextDialog(const QString& title, const QString& prefill, QWidget* parent = nullptr);
    QLineEdit* field() const { return m_field; }
    QString text() const;

private:
    QLineEdit* m_field;
};

// A list to pick one entry from; with no entries it shows `emptyText` alone.
class ChoiceDialog : public QDialog {
    Q_OBJECT

public:
    struct Entry {
        QString label;
        bool translate = true; // fixed texts are; printer names are shown as they are
    };
    ChoiceDialog(const QString& title, const QList<Entry>& entries, const QString& emptyText,
                 QWidget* parent = nullptr);
    int chosen() const { return m_chosen; }
    QList<QPushButton*> entryButtons() const { return m_buttons; }
    void choose(int index);

private:
    int m_chosen = -1;
    QList<QPushButton*> m_buttons;
};

// "Recovery email": the address (empty removes it) and the account password.
class RecoveryEmailDialog : public QDialog {
    Q_OBJECT

public:
    RecoveryEmailDialog(const QString& email, QWidget* parent = nullptr);
    QLineEdit* emailField() const { return m_email; }
    QLineEdit* passwordField() const { return m_password; }
    QString email() const;
    QString password() const;

private:
    QLineEdit* m_email;
    QLineEdit* m_password;
};

// "Delete my account?": the warning and the password that confirms it.
class DeleteAccountDialog : public QDialog {
    Q_OBJECT

public:
    explicit DeleteAccountDialog(QWidget* parent = nullptr);
    QLineEdit* passwordField() const { return m_password; }
    QString password() const;

private:
    QLineEdit* m_password;
};

} // namespace tovik
