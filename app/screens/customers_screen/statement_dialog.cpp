#include "screens/customers_screen/statement_dialog.h"

#include "core/db/app_db.h"
#include "core/format/date_format.h"
#include "core/i18n/translate.h"
#include "core/receipt/statement.h"
#include "core/session/session.h"
#include "print/receipt_print.h"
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
    saveButton->setAutoDefault(false);
    connect(saveButton, &QPushButton::clicked, this, &StatementDialog::save);
    row->insertWidget(row->count() - 1, saveButton);
}

QByteArray StatementDialog::pdf() const
{
    AppDb* db = m_session.db();
    if (!db)
        return {};
    QDate from = m_from->date(), to = m_to->date();
    if (from > to)
        std::swap(from, to); // a period typed backwards still means the days between
    const Rows ledger = db->customerLedger(m_customer.value(QStringLiteral("id")).toString());
    const Statement st = customerStatement(ledger, dayRange(from).start, dayRange(to).end);
    return buildStatement(m_session, m_customer.value(QStringLiteral("name")).toString(),
                          m_customer.value(QStringLiteral("phone")).toString(), st);
}

bool StatementDialog::saveTo(const QString& path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf()) < 0 || !file.commit()) {
        m_error->setMessage(QStringLiteral("Could not save the file."));
        return false;
    }
    m_error->setMessage(QString());
    return true;
}

void StatementDialog::print()
{
    const QString name = m_customer.value(QStringLiteral("name")).toString();
    const QString failure = printPdf(m_session, pdf(), QStringLiteral("Statement ") + name);
    if (!failure.isEmpty()) {
        m_error->setMessage(failure);
        return;
    }
    accept();
}

void StatementDialog::save()
{
    const QString name = m_customer.value(QStringLiteral("name")).toString();
    const QString path = QFileDialog::getSaveFileName(
        this, tovik::tr(QStringLiteral("Save PDF")),
        tovik::tr(QStringLiteral("Statement")) + u' ' + name + QStringLiteral(".pdf"), QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    if (saveTo(path)) {
        toast(parentWidget(), QStringLiteral("Statement saved"));
        accept();
    }
}

void openStatementDialog(Session& session, QWidget* parent, const Row& customer)
{
    auto* dialog = new StatementDialog(session, customer, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

} // namespace tovik
