#include "screens/customers_screen/party_parts.h"

#include "core/format/money_tolerance.h"
#include "core/format/number_format.h"
#include "core/i18n/translate.h"
#include "root/app_context.h"
#include "root/navigator.h"
#include "root/theme.h"
#include "screens/icons/material_icon.h"
#include "screens/sync_badge/sync_badge.h"
#include "screens/ui/navigator_of.h"
#include "screens/ui/text.h"

#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

namespace tovik {

namespace {

QString worded(const char* word, double amount)
{
    return tovik::tr(QString::fromLatin1(word)) + u' ' + isolate(money(amount));
}

} // namespace

BalanceWord customerBalanceWord(double balance)
{
    if (isNoAmount(balance))
        return {};
    if (balance > 0)
        return {worded("Owes", balance), kOwedRed};
    return {worded("Advance", -balance), kSettledGreen};
}

BalanceWord supplierBalanceWord(double balance)
{
    if (isNoAmount(balance))
        return {tovik::tr(QStringLiteral("Settled")), kSettledGreen};
    if (balance > 0)
        return {worded("You owe", balance), kOweOrange};
    return {worded("Advance", -balance), kSettledGreen};
}

QString ledgerLabelText(const QString& label)
{
    static const QString heads[] = {QStringLiteral("Sale "), QStringLiteral("Purchase: ")};
    for (const QString& h : heads)
        if (label.startsWith(h))
            return tovik::tr(h.trimmed()) + u' ' + isolate(label.mid(h.size()));
    if (label.startsWith(QStringLiteral("Return "))) {
        // "Return " item " (" invoice ")"
        const QString rest = label.mid(7);
        const int open = rest.lastIndexOf(QStringLiteral(" ("));
        if (open > 0 && rest.endsWith(u')'))
            return tovik::tr(QStringLiteral("Return")) + u' ' + isolate(rest.left(open)) + QStringLiteral(" (")
                   + isolate(rest.mid(open + 2, rest.size() - open - 3)) + u')';
        return tovik::tr(QStringLiteral("Return")) + u' ' + isolate(rest);
    }
    return tovik::tr(label);
}

QList<CreditBill> creditBills(const Rows& ledger)
{
    QList<CreditBill> bills;
    for (const Row& r : ledger) {
        const double due = num0(r.value(QStringLiteral("due")));
        if (!isPositiveAmount(due))
            continue;
        QString label = r.value(QStringLiteral("label")).toString();
        const int at = label.indexOf(QStringLiteral("Sale "));
        if (at >= 0)
            label.remove(at, 5);
        bills << CreditBill{QDateTime::fromMSecsSinceEpoch(r.value(QStringLiteral("ts")).toLongLong()).toLocalTime(),
                            due, label};
    }
    return bills;
}

QHBoxLayout* sectionHeader(AppContext& ctx, const QString& title, QWidget* parent)
{
    auto* header = new QHBoxLayout;
    auto* text = new Text(title, parent);
    text->setObjectName(QStringLiteral("screenTitle"));
    text->setProperty("role", QStringLiteral("title"));
    header->addWidget(text, 1);
    auto* badge = new SyncBadge(ctx.sync(), parent);
    badge->setObjectName(QStringLiteral("syncBadge"));
    header->addWidget(badge);
    return header;
}

namespace {

// Keeps its hint in the display language.
class SearchField : public QLineEdit {
public:
    SearchField(const QString& hint, QWidget* parent) : QLineEdit(parent), m_hint(hint)
    {
        setPlaceholderText(tovik::tr(hint));
    }

protected:
    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::LanguageChange)
            setPlaceholderText(tovik::tr(m_hint));
        QLineEdit::changeEvent(event);
    }

private:
    QString m_hint;
};

} // namespace

QLineEdit* searchField(const QString& hint, QWidget* parent)
{
    auto* search = new SearchField(hint, parent);
    search->setObjectName(QStringLiteral("searchField"));
    search->setClearButtonEnabled(true);
    search->addAction(materialIcon(QStringLiteral("search"), currentTheme().onSurfaceVariant, 20),
                      QLineEdit::LeadingPosition);
    search->setMinimumHeight(46);
    return search;
}

QToolButton* iconButton(const QString& icon, const QString& tooltip, const QString& objectName, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(objectName);
    b->setIcon(materialIcon(icon, currentTheme().onSurface));
    b->setIconSize(QSize(24, 24));
    b->setAutoRaise(true);
    b->setToolTip(tovik::tr(tooltip));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

void pushPage(QWidget* from, QWidget* page)
{
    if (Navigator* nav = navigatorOf(from)) {
        nav->push(page);
        return;
    }
    page->setAttribute(Qt::WA_DeleteOnClose);
    page->show();
}

void closePage(QWidget* page)
{
    if (Navigator* nav = navigatorOf(page); nav && nav->indexOf(page) > 0) {
        if (nav->currentWidget() == page)
            nav->pop();
        return;
    }
    page->close();
}

} // namespace tovik
