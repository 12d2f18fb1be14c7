#pragma once

#include "core/db/db_util.h"

#include <QDialog>

class QDateEdit;

namespace tovik {

class ErrorText;
class Session;

// A customer's statement for a chosen period: printed on the receipt printer or saved as PDF.
class StatementDialog : public QDialog {
    Q_OBJECT

public:
    StatementDialog(Session& session, const Row& customer, QWidget* parent = nullptr);

    QDateEdit* fromField() const { return m_from; }
    QDateEdit* toField() const { return m_to; }
    // The statement of the chosen period as PDF bytes; empty when the store is closed.
    QByteArray pdf() const;
    // False with the reason shown in the dialog when the file cannot be written.
    bool saveTo(const QString& path);
    void print();
    void save();

private:
    Session& m_session;
    Row m_customer;
    QDateEdit* m_from;
    QDateEdit* m_to;
    ErrorText* m_error;
};

void openStatementDialog(Session& session, QWidget* parent, const Row& customer);

} // namespace tovik
