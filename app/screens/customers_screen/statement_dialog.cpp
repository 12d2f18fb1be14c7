/*
 * Turns a customer's ledger for a chosen period into a PDF that is printed or saved. Both ways go
 * through withPdf, which reads the ledger in the background, cuts it to the period and hands the
 * finished bytes to a callback. While a read runs, m_busy disables the buttons and turns away a
 * second request. Success closes the dialog; a failure leaves it open with a message.
 */
#include "screens/customers_screen/statement_dialog.h"

#include "core/db/app_db.h"
#include "core/format/date_format.h"
#include "core/i18n/translate.h"
#include "core/receipt/statement.h"
#include "core/session/session.h"
#include "print/receipt_print.h"
#include "screens/ui/background_query.h"
#include "screens/ui/dialog_parts.h"
#include "screens/ui/error_text.h"
#include "screens/ui/text.h"
#include "screens/ui/toast_bar.h"
#include "screens/ui/tr_button.h"

#include <QDateEdit>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QSaveFile>
#include <QVBoxLayout>

namespace tovik {

StatementDialog::StatementDialog(Session& session, const Row& customer, QWidget* parent)
    : QDialog(parent), m_session(session), m_customer(customer)
{
    setMinimumWidth(400);
    QVBoxLayout* col = setUpDialog(this, QStringLiteral("statementDialog"), QStringLiteral("Account statement"));
    auto* grid = new QGridLayout;
    const QDate today = QDate::currentDate();
    auto dateField = [&](const QString& label, const QDate& value, int row) {
        grid->addWidget(new Text(label, this), row, 0);
        auto* e = new QDateEdit(value, this);
        e->setCalendarPopup(true);
        e->setDisplayFormat(dateFmt(QStringLiteral("dd MMM yyyy")).qtPattern());
        e->setLocale(dateFmt(QStringLiteral("dd MMM yyyy")).locale());
        e->setMinimumHeight(40);
        grid->addWidget(e, row, 1);
        return e;
    };
    // The period starts as the current month so far: opened on 17 March, it runs from 1 to 17
    // March.
    m_from = dateField(QStringLiteral("From"), QDate(today.year(), today.month(), 1), 0);
    m_from->setObjectName(QStringLiteral("fromField"));
    m_to = dateField(QStringLiteral("To"), today, 1);
    m_to->setObjectName(QStringLiteral("toField"));
    col->addLayout(grid);
    m_error = new ErrorText(QStringLiteral("statementError"), this);
    col->addWidget(m_error);
    QHBoxLayout* row = nullptr;
    TrButton* printButton = addDialogButtons(this, col, QStringLiteral("Print"), QStringLiteral("printButton"), &row);
    printButton->setDefault(true);
    connect(printButton, &QPushButton::clicked, this, &StatementDialog::print);
    auto* saveButton = new TrButton(QStringLiteral("Save PDF"), TrButton::Kind::Outlined, this);
    saveButton->setObjectName(QStringLiteral("saveButton"));
    // Without this the button would become the default when focused, and Enter would save instead
    // of print.
    saveButton->setAutoDefault(false);
    connect(saveButton, &QPushButton::clicked, this, &StatementDialog::save);
    row->insertWidget(row->count() - 1, saveButton);
}

// Returns at once and calls then after the read. With no open store or a read already running,
// then is not called at all, so neither saved nor printed is emitted.
void StatementDialog::withPdf(std::function<void(const QByteArray&)> then)
{
    AppDb* db = m_session.db();
    if (!db || m_busy)
        return;
    QDate from = m_from->date(), to = m_to->date();
    if (from > to)
        std::swap(from, to); // a period typed backwards still means the days between
    // Both chosen days count whole: the bounds run from the start of the first to the end of the
    // last, so the same date twice means that one day. They are fixed here, and later edits of the
    // fields do not touch a running read.
    const qint64 start = dayRange(from).start, end = dayRange(to).end;
    const QString id = m_customer.value(QStringLiteral("id")).toString();
    setBusy(true);
    // A long-standing customer's ledger is read off the event loop.
    readInBackground(
        db->filePath(), this, [id](AppDb& reader) { return QVariant::fromValue(reader.customerLedger(id)); },
        [this, start, end, then](const QVariant& v) {
            // Comes before the callback, so the buttons work again if printing or saving fails and
            // the dialog stays open.
            setBusy(false);
            const Statement st = customerStatement(v.value<Rows>(), start, end);
            then(buildStatement(m_session, m_customer.value(QStringLiteral("name")).toString(),
                                m_customer.value(QStringLiteral("phone")).toString(), st));
        });
}

void StatementDialog::setBusy(bool busy)
{
    m_busy = busy;
    // Searching the children also catches the buttons that addDialogButtons made.
    for (QPushButton* b : findChildren<QPushButton*>())
        b->setEnabled(!busy);
}

void StatementDialog::saveTo(const QString& path)
{
    withPdf([this, path](const QByteArray& pdf) {
        // QSaveFile writes beside the target and replaces it on commit. After a failed open or a
        // short write the chain stops before commit, and a file already at that path stays as it
        // was.
        QSaveFile file(path);
        const bool ok = file.open(QIODevice::WriteOnly) && file.write(pdf) == pdf.size() && file.commit();
        m_error->setMessage(ok ? QString() : QStringLiteral("Could not save the file."));
        emit saved(ok);
        if (ok) {
            // Shown on the parent, since the dialog itself closes on the next line.
            toast(parentWidget(), QStringLiteral("Statement saved"));
            accept();
        }
    });
}

void StatementDialog::print()
{
    withPdf([this](const QByteArray& pdf) {
        const QString name = m_customer.value(QStringLiteral("name")).toString();
        // printPdf answers with the failure text; an empty one means success and also clears an
        // earlier message.
        const QString failure = printPdf(m_session, pdf, QStringLiteral("Statement ") + name);
        m_error->setMessage(failure);
        emit printed(failure);
        if (failure.isEmpty())
            accept();
    });
}

void StatementDialog::save()
{
    const QString name = m_customer.value(QStringLiteral("name")).toString();
    const QString path = QFileDialog::getSaveFileName(
        this, tovik::tr(QStringLiteral("Save PDF")),
        tovik::tr(QStringLiteral("Statement")) + u' ' + name + QStringLiteral(".pdf"), QStringLiteral("PDF (*.pdf)"));
    // A cancelled file dialog gives an empty path, and the statement dialog simply stays open.
    if (!path.isEmpty())
        saveTo(path);
}

void openStatementDialog(Session& session, QWidget* parent, const Row& customer)
{
    auto* dialog = new StatementDialog(session, customer, parent);
    // open() returns at once, so the dialog has to free itself when it closes. It holds the
    // session by reference, and the session must outlive it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

} // namespace tovik
