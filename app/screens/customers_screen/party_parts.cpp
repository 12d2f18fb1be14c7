/*
 * Holds the pieces shared by the party screens: balance wording, bill extraction for reminders,
 * header and search widgets, and page navigation. The wording and bill functions work on plain
 * values and rows. The widget helpers return objects owned by the given parent, some with small
 * private classes behind them that react to language, direction or parent changes. pushPage() and
 * closePage() use a Navigator when there is one and fall back to separate windows.
 */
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
#include <QTimer>
#include <QToolButton>

namespace tovik {

namespace {

// The amount is inserted before translation, so tr() receives the whole phrase with its number and
// not the word alone.
QString worded(const char* word, double amount)
{
    return tovik::tr(QString::fromLatin1(word) + u' ' + isolate(money(amount)));
}

} // namespace

BalanceWord customerBalanceWord(double balance)
{
    // Customers without a balance get an empty word, whereas suppliers get "Settled".
    if (isNoAmount(balance))
        return {};
    if (balance > 0)
        return {worded("Owes", balance), kOwedRed};
    // The balance is negative here, so the sign is flipped: -50 reads as an advance of 50.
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

// Picks the credit sales out of a ledger and keeps their order. Rows without a positive due, such
// as payments, are skipped.
QList<CreditBill> creditBills(const Rows& ledger)
{
    QList<CreditBill> bills;
    for (const Row& r : ledger) {
        const double due = num0(r.value(QStringLiteral("due")));
        if (!isPositiveAmount(due))
            continue;
        QString label = r.value(QStringLiteral("label")).toString();
        const int at = label.indexOf(QStringLiteral("Sale "));
        // Removes the five characters of "Sale ", so "Sale 1042" becomes "1042". Only the first
        // match is cut, and a label without it stays whole.
        if (at >= 0)
            label.remove(at, 5);
        bills << CreditBill{QDateTime::fromMSecsSinceEpoch(r.value(QStringLiteral("ts")).toLongLong()).toLocalTime(),
                            due, label};
    }
    return bills;
}

namespace {

// A section opened as a page of its own already carries its name in the page's bar.
class ScreenTitle : public Text {
public:
    using Text::Text;

protected:
    bool event(QEvent* e) override
    {
        // The title can be created before its screen is put on a page, so the ancestors are
        // checked again at Polish, which Qt sends before the widget is first shown.
        if (e->type() == QEvent::ParentChange || e->type() == QEvent::Polish) {
            bool onPage = false;
            for (QWidget* w = parentWidget(); w && !onPage; w = w->parentWidget())
                onPage = w->objectName() == QStringLiteral("sectionPage");
            // Polish can arrive in the middle of show(), so hiding waits for the next event loop
            // pass. With this as the context, the call is dropped if the title is destroyed first.
            if (onPage && !isHidden())
                QTimer::singleShot(0, this, &QWidget::hide);
        }
        return Text::event(e);
    }
};

} // namespace

QHBoxLayout* sectionHeader(AppContext& ctx, const QString& title, QWidget* parent)
{
    auto* header = new QHBoxLayout;
    auto* text = new ScreenTitle(title, parent);
    text->setObjectName(QStringLiteral("screenTitle"));
    text->setProperty("role", QStringLiteral("title"));
    header->addWidget(text, 1);
    header->addStretch(); // keeps the badge at the end while the title is hidden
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
        // m_hint keeps the untranslated text, because the placeholder already holds a translation
        // and can't serve as the source for another one.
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
    alignToLayout(search);
    search->setObjectName(QStringLiteral("searchField"));
    search->setClearButtonEnabled(true);
    search->addAction(materialIcon(QStringLiteral("search"), currentTheme().onSurfaceVariant, 20),
                      QLineEdit::LeadingPosition);
    search->setMinimumHeight(46);
    return search;
}

namespace {

// Keeps a line edit's text on the leading side of its layout. It is a child of the edit, so it
// lives exactly as long as the widget it watches.
class LayoutAlign : public QObject {
public:
    explicit LayoutAlign(QLineEdit* edit) : QObject(edit), m_edit(edit)
    {
        edit->installEventFilter(this);
        apply();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_edit && (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::Show))
            apply();
        // Returning false lets the edit handle the event as well.
        return false;
    }

private:
    void apply()
    {
        const bool rtl = m_edit->layoutDirection() == Qt::RightToLeft;
        // Without AlignAbsolute Qt would mirror left and right itself in a right-to-left layout,
        // and AlignRight would end up on the left.
        m_edit->setAlignment((rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter);
    }
    QLineEdit* m_edit;
};

} // namespace

// Nothing is leaked or returned here, since the edit owns the helper.
void alignToLayout(QLineEdit* edit) { new LayoutAlign(edit); }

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
    // Outside a Navigator the page is shown directly and has to delete itself when closed.
    page->setAttribute(Qt::WA_DeleteOnClose);
    page->show();
}

void closePage(QWidget* page)
{
    // The page at index 0 is the bottom one and is never popped; it takes the close() path below.
    if (Navigator* nav = navigatorOf(page); nav && nav->indexOf(page) > 0) {
        // A page covered by another one is left alone, because pop() acts on the top page.
        if (nav->currentWidget() == page)
            nav->pop();
        return;
    }
    page->close();
}

} // namespace tovik
