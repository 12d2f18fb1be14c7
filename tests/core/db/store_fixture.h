#pragma once

// A real store file in a temporary support folder, with a few helpers to fill it.
#include "core/cart/cart_line.h"
#include "core/db/app_db.h"
#include "support/test_env.h"

#include <QDateTime>
#include <QtTest>

#include <memory>

namespace tovik::test {

inline const QString kDeviceId = QStringLiteral("a1b2c3d4-0000-4000-8000-000000000001");

struct StoreFixture {
    TempSupportDir dir;
    std::unique_ptr<AppDb> db = AppDb::open(7, kDeviceId);

    // Saves a product and gives it back as the product list returns it.
    Row product(const QString& name, double price, double cost = 0, const QVariantMap& extra = {})
    {
        Row row{{QStringLiteral("name"), name},
                {QStringLiteral("sale_price"), price},
                {QStringLiteral("purchase_price"), cost},
                {QStringLiteral("id"), newId()}};
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            row.insert(it.key(), it.value());
        db->saveProduct(row, true, 0);
        return *db->selectOne(QStringLiteral("SELECT * FROM products WHERE id = ?"), {row.value(QStringLiteral("id"))});
    }

    static CartLine line(const Row& product, double qty, double lineDiscount = 0)
    {
        CartLine l = CartLine::fromProduct(product);
        l.qty = qty;
        l.discountValue = lineDiscount;
        return l;
    }

    // A sale without tax.
    Row sell(const QList<CartLine>& lines, double tendered, const QString& customerId = QString(), double discount = 0,
             const QString& cashier = QString())
    {
        return db->completeSale(cashier, customerId, lines, QStringLiteral("cash"), false, discount, tendered, 0);
    }

    double stockOf(const QString& productId)
    {
        return num0(db->scalar(QStringLiteral("SELECT SUM(qty) FROM stock_moves WHERE product_id = ?"), {productId}));
    }

    int count(const QString& table)
    {
        // Table names here are the tests' own constants.
        return db->scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
    }

    static qint64 at(int y, int m, int d, int h = 12, int min = 0, int s = 0)
    {
        return QDateTime(QDate(y, m, d), QTime(h, min, s)).toMSecsSinceEpoch();
    }
};

} // namespace tovik::test
