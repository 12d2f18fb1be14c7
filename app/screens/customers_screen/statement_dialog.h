#pragma once

#include "core/db/db_util.h"

#include <QDialog>

#include <functional>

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
    // The statement of the chosen period as PDF bytes, once the ledger has been read.
    void withPdf(std::function<void(const QByteArray&)> then);
    // Writes the file and closes; the reason stays in the dialog when it cannot be written.
    void saveTo(const QString& path);
    // Prints on the receipt printer and closes; a failure stays in the dialog.
    void print();
    // Asks where to save, then saveTo.
    void save();

signals:
    void saved(bool ok);
    void printed(const QString& failure);

private:
    Session& m_session;
    Row m_customer;
    QDateEdit* m_from;
    QDateEdit* m_to;
    ErrorText* m_error;
    bool m_busy = false;

    void setBusy(bool busy);
};

void openStatementDialog(Session& session, QWidget* parent, const Row& customer);

} // namespace tovik
