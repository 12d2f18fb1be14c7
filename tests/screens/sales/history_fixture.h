#pragma once

// Sales written through the real store at chosen times, and the history screens opened
// from the home screen's entries, for the sales and cash screen tests.

#include "core/cart/cart_line.h"
#include "screens/home_screen/nav_to.h"
#include "screens/till_fixture.h"
#include "screens/ui/db_view.h"
#include "screens/ui/toast_bar.h"

#include <QSignalSpy>

namespace tovik::test {

// Local noon of a day, so moving by 24 hours never crosses into another calendar day.
inline qint64 noonOf(const QDate& day, int minutes = 0)
{
    return QDateTime(day, QTime(12, 0)).addSecs(minutes * 60).toMSecsSinceEpoch();
}

struct Sold {
    Row product;
    double qty;
};

// One sale written by the store at `atMs`; `tendered` below the total leaves the rest on credit.
inline Row sellAt(Till& till, qint64 atMs, const QList<Sold>& lines, double tendered, const QString& customerId = {},
                  const QString& method = QStringLiteral("Cash"))
{
    QList<CartLine> cart;
    for (const Sold& s : lines) {
        CartLine l = CartLine::fromProduct(s.product);
        l.qty = s.qty;
        cart << l;
    }
    till.db().setNowFunction([atMs] { return atMs; });
    const Row sale = till.db().completeSale(QString(), customerId, cart, method, false, 0, tendered, 0);
    till.db().setNowFunction({});
    return sale;
}

inline QString addCustomer(Till& till, const QString& name)
{
    return till.db().saveCustomer(Row{{QStringLiteral("name"), name},
                                      {QStringLiteral("phone"), QStringLiteral("03001234567")},
                                      {QStringLiteral("deleted"), 0}});
}

inline QString visibleMessage(Till& till)
{
    for (ToastBar* m : till.root->findChildren<ToastBar*>())
        if (m->isVisible())
            return m->message();
    return {};
}

// Text as a person reads it: without the isolates around values.
inline QString plain(QString text)
{
    text.remove(QChar(0x2068));
    text.remove(QChar(0x2069));
    return text;
}

// Opens a section through the home screen's navigation and answers its screen once its
// first result is shown.
template <typename Screen> Screen* openSection(Till& till, const QString& label, int width = 1280, int height = 800)
{
    till.show(width, height);
    navTo(label);
    Till::settle();
    Screen* screen = till.root->findChild<Screen*>();
    if (screen)
        QTest::qWaitFor([screen] { return screen->query()->hasValue(); }, 5000);
    return screen;
}

// Waits for the view's next result (after a write or a new day).
inline bool nextResult(DbView* view, const std::function<void()>& action)
{
    QSignalSpy spy(view, &DbView::updated);
    action();
    return spy.count() > 0 || spy.wait(5000);
}

} // namespace tovik::test
