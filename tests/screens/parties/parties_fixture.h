#pragma once

// A till with a controlled clock and helpers to put customers, suppliers and credit sales
// into its real store file, shared by the parties' screen tests.

#include "core/cart/cart_line.h"
#include "screens/customers_screen/party_detail.h"
#include "screens/customers_screen/party_list_screen.h"
#include "screens/customers_screen/row_list.h"
#include "screens/home_screen/nav_to.h"
#include "screens/till_fixture.h"
#include "screens/ui/db_view.h"

#include <QAbstractItemModelTester>
#include <QDateTime>

namespace tovik::test {

struct PartiesTill : Till {
    qint64 clock = QDateTime(QDate(2026, 3, 2), QTime(9, 0)).toMSecsSinceEpoch();

    explicit PartiesTill(QJsonObject prefs = {}) : Till({}, prefs)
    {
        // Every write a minute after the one before: ledgers have a defined order.
        db().setNowFunction([this] { return clock += 60000; });
    }

    QString customer(const QString& name, const QString& phone = {}, const QString& address = {})
    {
        return db().saveCustomer({{QStringLiteral("name"), name},
                                  {QStringLiteral("phone"), phone},
                                  {QStringLiteral("address"), address},
                                  {QStringLiteral("deleted"), 0}});
    }

    QString supplier(const QString& name, const QString& phone = {})
    {
        return db().saveSupplier({{QStringLiteral("name"), name},
                                  {QStringLiteral("phone"), phone},
                                  {QStringLiteral("address"), QString()},
                                  {QStringLiteral("deleted"), 0}});
    }

    Row product(const QString& name, double price, double stock, double minStock = 0, const QString& unit = {},
                double cost = 0, const QString& barcode = {})
    {
        const QString id = newId();
        db().saveProduct({{QStringLiteral("id"), id},
                          {QStringLiteral("name"), name},
                          {QStringLiteral("sale_price"), price},
                          {QStringLiteral("purchase_price"), cost},
                          {QStringLiteral("min_stock"), minStock},
                          {QStringLiteral("unit"), unit},
                          {QStringLiteral("barcode"), barcode}},
                         true, stock);
        ProductQuery all;
        all.limit = 100000;
        for (const Row& p : db().products(all))
            if (p.value(QStringLiteral("id")).toString() == id)
                return p;
        return {};
    }

    // A sale of `qty` x `product` to the customer of which `paid` was paid; the rest is credit.
    Row creditSale(const QString& customerId, const Row& product, double qty, double paid)
    {
        CartLine line = CartLine::fromProduct(product);
        line.qty = qty;
        return db().completeSale(QString(), customerId, {line}, QStringLiteral("cash"), false, 0, paid, 0);
    }

    Row partyRow(const QString& id, bool supplier)
    {
        for (const Row& r : supplier ? db().suppliers() : db().customers())
            if (r.value(QStringLiteral("id")).toString() == id)
                return r;
        return {};
    }

    template <class T> T* openSection(const QString& label)
    {
        navTo(label);
        settle();
        QWidget* shown = home()->isWide() ? home()->currentContent() : root->navigator()->currentWidget();
        if (!shown)
            return nullptr;
        if (auto* s = qobject_cast<T*>(shown))
            return s;
        return shown->findChild<T*>();
    }

    // The party's page pushed on the navigator, its first figures shown.
    PartyDetail* openDetail(PartyListScreen* list, const QString& id, bool supplier)
    {
        list->open(partyRow(id, supplier));
        auto* page = qobject_cast<PartyDetail*>(root->navigator()->currentWidget());
        if (page)
            waitFor(page->view());
        return page;
    }

    // Waits for the view's first result.
    static bool waitFor(DbView* view)
    {
        QElapsedTimer waited;
        waited.start();
        while (!view->hasValue() && waited.elapsed() < 5000)
            settle(5);
        settle(5);
        return view->hasValue();
    }
};

// The rows a list model holds, by a key.
inline QStringList column(const RowListModel* model, const char* key)
{
    QStringList out;
    for (const Row& r : model->rows())
        out << r.value(QString::fromLatin1(key)).toString();
    return out;
}

} // namespace tovik::test
