// Three tills of one shop edit the same rows, delete, sell, return, void and keep the cash book
// while they drop off the network, lose answers and see the service killed; one clock runs hours
// ahead, one hours behind. Whenever every till has synced twice, all of them (and at the end a
// fresh fourth till) hold the same synced tables, every row any till made is there once, and
// every column holds the value of its latest edit: the one with the greatest stamp.
//
// Seeded: the seed is printed on failure; TOVIK_PROPERTY_SEED replays it and
// TOVIK_PROPERTY_ROUNDS sets how many rounds run. TOVIK_PROPERTY_CHECKS names the checks that
// fail the test (default "all": same, rows, latest, stamps, settled and errors); the others are
// reported as warnings, so one run shows every kind of fault. TOVIK_PROPERTY_RESTORES=0 leaves
// out putting the service's database back from an older backup; TOVIK_PROPERTY_TRAIL names a
// file for every step taken.
#include "core/db/app_db.h"
#include "core/session/app_paths.h"
#include "core/session/session.h"
#include "core/sync/sync_service.h"
#include "core/sync/sync_tables.h"
#include "server/service_harness.h"
#include "support/recording_proxy.h"
#include "support/store_contents.h"
#include "support/sync_oracle.h"
#include "support/till.h"

#include <QtTest>

#include <atomic>
#include <random>

using namespace tovik;
using test::Till;

namespace {

constexpr qint64 kHourMs = 3600 * 1000;

// The test's own dice: the same seed gives the same run on every platform.
class Dice {
public:
    explicit Dice(quint64 seed) : m_gen(seed) {}
    int below(int n) { return n <= 1 ? 0 : static_cast<int>(m_gen() % static_cast<quint64>(n)); }
    bool chance(int percent) { return below(100) < percent; }
    template <typename T> const T& pick(const QList<T>& list) { return list.at(below(int(list.size()))); }

private:
    std::mt19937_64 m_gen;
};

quint64 envNumber(const char* name, quint64 fallback)
{
    bool ok = false;
    const quint64 v = qEnvironmentVariable(name).toULongLong(&ok);
    return ok ? v : fallback;
}

QString text(const char* s) { return QString::fromUtf8(s); }

// One till of the run: an installation behind its own proxy (so its network can fail alone),
// with a clock that is off by `offsetMs`.
struct Station {
    QString name;
    qint64 offsetMs = 0;
    Till till;
    test::RecordingProxy proxy;
    bool online = true;
};

QString describe(const QHash<QString, int>& counts)
{
    QStringList out;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        out << QStringLiteral("%1 %2").arg(it.value()).arg(it.key());
    out.sort();
    return out.join(QStringLiteral(", "));
}

} // namespace

class TestSyncProperty : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { AppPaths::setSupportDirForTesting({}); }
    void threeTillsConverge();

private:
    // The run's state, shared by its steps.
    struct Run;
};

struct TestSyncProperty::Run {
    quint64 seed = 0;
    Dice dice{0};
    test::ServiceProcess service;
    std::vector<std::unique_ptr<Station>> stations;
    test::SyncOracle oracle;
    QStringList trail; // every step taken, for the report
    std::atomic<qint64> virtualMs{0};
    qint64 baseMs = 0;
    int round = 0;
    int downFor = 0; // rounds the killed service stays down
    int serial = 0;
    QString phone = QStringLiteral("0300-5557788");
    QString password = QStringLiteral("secret1");

    Station& at(int i) { return *stations[size_t(i)]; }
    QString when(const Station& s, const QString& what) const
    {
        return QStringLiteral("round %1 %2 %3").arg(round).arg(s.name, what);
    }
    QMap<QString, int> tally; // what the run did, by kind
    void step(const QString& line) { trail << line; }

    void setClock(Station& s)
    {
        const qint64 offset = s.offsetMs;
        s.till.db().setNowFunction([this, offset] { return baseMs + virtualMs.load() + offset; });
    }
    void tick() { virtualMs += 1 + dice.below(40); }

    // Which port each proxy passes to: none when its till is offline or the service is down.
    void route()
    {
        const bool up = service.running();
        for (auto& s : stations)
            s->proxy.setTarget(up && s->online ? service.port() : 0);
    }

    // Rows the till lists, in an order every replay of the seed shares: the test's own ids, and
    // sales by their time (each till's clock is apart from the others' by hours).
    QStringList ids(Station& s, const QString& table)
    {
        const QString sql = table == QLatin1String("sales")
                                ? QStringLiteral("SELECT id FROM sales ORDER BY updated_at, id")
                                : QStringLiteral("SELECT id FROM %1 WHERE deleted = 0 ORDER BY id").arg(table);
        QStringList out;
        for (const Row& r : s.till.db().select(sql))
            out << r.value(QStringLiteral("id")).toString();
        return out;
    }
    // Ids of the rows the test makes, the same in every replay of the seed.
    QString madeId()
    {
        static const QUuid space(QStringLiteral("6f1c7d1e-2b8a-4c57-9a43-0d5e7c9b1a20"));
        return QUuid::createUuidV5(space, QStringLiteral("%1/%2").arg(seed).arg(++serial))
            .toString(QUuid::WithoutBraces);
    }
    std::optional<Row> row(Station& s, const QString& table, const QString& id)
    {
        return s.till.db().selectOne(QStringLiteral("SELECT * FROM %1 WHERE id = ?").arg(table), {id});
    }

    // A write of one mergeable row that sets `columns` (every column of a new row), recorded
    // with the row as it was before and after. Columns the store rewrote on the way are no edit.
    void edit(Station& s, const QString& table, const QString& id, const QString& what, const QStringList& columns,
              const std::function<void()>& write)
    {
        const std::optional<Row> before = row(s, table, id);
        tick();
        write();
        const std::optional<Row> after = row(s, table, id);
        step(when(s, what));
        ++tally[QStringLiteral("edits")];
        if (after)
            oracle.wrote(s.name, table, before, *after, columns, when(s, what));
        oracle.collectNew(s.till.db());
    }

    // ---- The tills' operations, as the screens make them -----------------------------
    void newProduct(Station& s)
    {
        const QString id = madeId();
        const Row product{{QStringLiteral("id"), id},
                          {QStringLiteral("name"), QStringLiteral("Item %1").arg(++serial)},
                          {QStringLiteral("barcode"), QStringLiteral("8960%1").arg(serial, 6, 10, QLatin1Char('0'))},
                          {QStringLiteral("category"), dice.pick(QStringList{text("Grocery"), text("چائے")})},
                          {QStringLiteral("sale_price"), 50.0 + 10 * dice.below(30)},
                          {QStringLiteral("purchase_price"), 40.0 + 10 * dice.below(20)}};
        edit(s, QStringLiteral("products"), id, QStringLiteral("adds product ") + id, {},
             [&] { s.till.db().saveProduct(product, true, 20); });
    }

    void editProduct(Station& s)
    {
        const QStringList list = ids(s, QStringLiteral("products"));
        if (list.isEmpty())
            return newProduct(s);
        const QString id = dice.pick(list);
        Row changed = *row(s, QStringLiteral("products"), id);
        QStringList what;
        for (int n = 1 + dice.below(2); n > 0; --n) {
            switch (dice.below(5)) {
            case 0:
                changed.insert(QStringLiteral("name"), QString(dice.pick(QStringList{text("Tea 200g"), text("Chai"),
                                                                                     text("چائے"), text("Sugar 1kg")})
                                                               + QStringLiteral(" %1").arg(dice.below(50))));
                what << QStringLiteral("name");
                break;
            case 1:
                changed.insert(QStringLiteral("sale_price"), 100.0 + 5 * dice.below(100));
                what << QStringLiteral("sale_price");
                break;
            case 2:
                changed.insert(QStringLiteral("purchase_price"), 80.0 + 5 * dice.below(40));
                what << QStringLiteral("purchase_price");
                break;
            case 3:
                changed.insert(QStringLiteral("min_stock"), double(dice.below(10)));
                what << QStringLiteral("min_stock");
                break;
            default:
                changed.insert(QStringLiteral("category"),
                               dice.pick(QStringList{text("Grocery"), text("Drinks"), text("مشروبات")}));
                what << QStringLiteral("category");
            }
        }
        what.removeDuplicates();
        edit(s, QStringLiteral("products"), id, QStringLiteral("edits product %1 %2").arg(id, what.join(u',')), what,
             [&] { s.till.db().saveProduct(changed, false, 0); });
    }

    void countStock(Station& s)
    {
        const QStringList list = ids(s, QStringLiteral("products"));
        if (list.isEmpty())
            return;
        const QString id = dice.pick(list);
        const Row product = *row(s, QStringLiteral("products"), id);
        const double change = double(dice.below(9) - 4);
        edit(s, QStringLiteral("products"), id, QStringLiteral("counts stock of %1 (%2)").arg(id).arg(change), {},
             [&] { s.till.db().saveProduct(product, false, change); });
    }

    void deleteProduct(Station& s)
    {
        const QStringList list = ids(s, QStringLiteral("products"));
        if (list.size() < 3)
            return;
        const QString id = dice.pick(list);
        edit(s, QStringLiteral("products"), id, QStringLiteral("deletes product ") + id, {QStringLiteral("deleted")},
             [&] { s.till.db().deleteProduct(id); });
    }

    // Customers and suppliers share their columns and forms.
    void editParty(Station& s, const QString& table)
    {
        AppDb& db = s.till.db();
        const bool customers = table == QLatin1String("customers");
        const auto save = [&db, customers](const Row& r) { customers ? db.saveCustomer(r) : db.saveSupplier(r); };
        const QStringList list = ids(s, table);
        if (list.isEmpty() || dice.chance(15)) {
            const QString id = madeId();
            const Row party{
                {QStringLiteral("id"), id},
                {QStringLiteral("name"), dice.pick(QStringList{text("Bilal"), text("بلال"), text("Asma")})},
                {QStringLiteral("phone"), QStringLiteral("0301%1").arg(dice.below(10000000), 7, 10, QLatin1Char('0'))},
                {QStringLiteral("address"), QString()}};
            return edit(s, table, id, QStringLiteral("adds %1 %2").arg(table, id), {}, [&] { save(party); });
        }
        const QString id = dice.pick(list);
        if (list.size() > 2 && dice.chance(10))
            return edit(s, table, id, QStringLiteral("deletes %1 %2").arg(table, id), {QStringLiteral("deleted")},
                        [&] { customers ? db.deleteCustomer(id) : db.deleteSupplier(id); });
        Row changed = *row(s, table, id);
        const int column = dice.below(3);
        const QString name =
            QStringList{QStringLiteral("name"), QStringLiteral("phone"), QStringLiteral("address")}[column];
        if (column == 0)
            changed.insert(QStringLiteral("name"),
                           QString(dice.pick(QStringList{text("Bilal Khan"), text("بلال خان"), text("Asma Bibi")})
                                   + QStringLiteral(" %1").arg(dice.below(20))));
        else if (column == 1)
            changed.insert(QStringLiteral("phone"),
                           QStringLiteral("0333%1").arg(dice.below(10000000), 7, 10, QLatin1Char('0')));
        else
            changed.insert(QStringLiteral("address"), dice.pick(QStringList{text("Saddar, Karachi"), text("صدر، کراچی"),
                                                                            text("Mall Road, Lahore")}));
        edit(s, table, id, QStringLiteral("edits %1 %2 %3").arg(table, id, name), {name}, [&] { save(changed); });
    }

    void editStaff(Station& s)
    {
        AppDb& db = s.till.db();
        const QStringList list = ids(s, QStringLiteral("staff"));
        if (list.isEmpty() || dice.chance(10)) {
            const QString id = madeId();
            const Row member{
                {QStringLiteral("id"), id},
                {QStringLiteral("name"), dice.pick(QStringList{text("Kamran"), text("کامران"), text("Sana")})},
                {QStringLiteral("role"), QStringLiteral("Cashier")},
                {QStringLiteral("perms"), QStringLiteral("sell")},
                {QStringLiteral("active"), 1}};
            return edit(s, QStringLiteral("staff"), id, QStringLiteral("adds staff ") + id, {},
                        [&] { db.saveStaff(member); });
        }
        const QString id = dice.pick(list);
        if (list.size() > 1 && dice.chance(10))
            return edit(s, QStringLiteral("staff"), id, QStringLiteral("deletes staff ") + id,
                        {QStringLiteral("active"), QStringLiteral("deleted")}, [&] { db.deleteStaff(id); });
        Row changed = *row(s, QStringLiteral("staff"), id);
        const int column = dice.below(3);
        const QString name =
            QStringList{QStringLiteral("perms"), QStringLiteral("active"), QStringLiteral("name")}[column];
        switch (column) {
        case 0:
            changed.insert(QStringLiteral("perms"),
                           dice.pick(QStringList{QStringLiteral("sell"), QStringLiteral("sell,discount"),
                                                 QStringLiteral("sell,customers,cash")}));
            break;
        case 1:
            changed.insert(QStringLiteral("active"), dice.below(2));
            break;
        default:
            changed.insert(QStringLiteral("name"),
                           dice.pick(QStringList{text("Kamran Ali"), text("ثنا"), text("Sana")}));
        }
        edit(s, QStringLiteral("staff"), id, QStringLiteral("edits staff %1 %2").arg(id, name), {name},
             [&] { db.saveStaff(changed); });
    }

    // The shop's shared settings, as the settings screen sets them.
    void editSettings(Station& s)
    {
        Session& session = *s.till.session;
        const QString id = QString::fromLatin1(AppDb::kSettingsId);
        switch (dice.below(4)) {
        case 0:
            return edit(s, QStringLiteral("settings"), id, QStringLiteral("sets the receipt footer"),
                        {QStringLiteral("receipt_footer")}, [&] {
                            session.setReceiptFooter(
                                dice.pick(QStringList{text("Thank you!"), text("شکریہ"), text("Come again")}));
                        });
        case 1:
            return edit(s, QStringLiteral("settings"), id, QStringLiteral("sets the shop name"),
                        {QStringLiteral("shop_name")}, [&] {
                            session.setShopName(
                                dice.pick(QStringList{text("Asad Store"), text("اسد اسٹور"), text("Asad & Sons")}));
                        });
        case 2:
            return edit(s, QStringLiteral("settings"), id, QStringLiteral("sets the tax rate"),
                        {QStringLiteral("tax_rate")}, [&] { session.setTaxRate(double(dice.below(4) * 5)); });
        default:
            return edit(s, QStringLiteral("settings"), id, QStringLiteral("sets the owner PIN"),
                        {QStringLiteral("owner_pin_hash")},
                        [&] { session.setOwnerPin(QStringLiteral("%1").arg(1000 + dice.below(9000))); });
        }
    }

    // A write of rows that are never changed again (a sale, a return, a cash entry).
    void record(Station& s, const QString& what, const std::function<void()>& write)
    {
        tick();
        try {
            write();
            step(when(s, what));
            ++tally[what.section(u' ', 0, 0)];
        } catch (const DbError& e) {
            // Refused as the screen would be ("Cannot return more than was sold", ...).
            step(when(s, what + QStringLiteral(" (refused: ") + e.message() + QLatin1Char(')')));
            ++tally[QStringLiteral("refused")];
        }
        oracle.collectNew(s.till.db());
    }

    void sell(Station& s)
    {
        const QStringList list = ids(s, QStringLiteral("products"));
        if (list.isEmpty())
            return;
        const Row product = *row(s, QStringLiteral("products"), dice.pick(list));
        const QStringList customers = ids(s, QStringLiteral("customers"));
        const bool credit = !customers.isEmpty() && dice.chance(30);
        const QString customer = credit ? dice.pick(customers) : QString();
        const double qty = 1 + dice.below(3);
        record(s, QStringLiteral("sells %1 x %2").arg(qty).arg(product.value(QStringLiteral("id")).toString()),
               [&] { s.till.sell(product, qty, customer, credit ? 0.0 : 100000.0); });
    }

    void returnOne(Station& s)
    {
        const QStringList sales = ids(s, QStringLiteral("sales"));
        if (sales.isEmpty())
            return;
        const QString sale = dice.pick(sales);
        const Rows items = s.till.db().saleItems(sale);
        if (items.isEmpty())
            return;
        const QString item = items.at(dice.below(int(items.size()))).value(QStringLiteral("id")).toString();
        const bool restock = dice.chance(70);
        record(s, QStringLiteral("returns one of sale %1").arg(sale), [&] {
            s.till.db().returnItems(sale, {{item, 1.0}}, QStringLiteral("damaged"), restock);
        });
    }

    void voidOne(Station& s)
    {
        const QStringList sales = ids(s, QStringLiteral("sales"));
        if (sales.isEmpty())
            return;
        const QString sale = dice.pick(sales);
        record(s, QStringLiteral("voids sale ") + sale, [&] { s.till.db().voidSale(sale); });
    }

    void cash(Station& s)
    {
        const QStringList customers = ids(s, QStringLiteral("customers"));
        if (!customers.isEmpty() && dice.chance(40)) {
            const QString customer = dice.pick(customers);
            return record(s, QStringLiteral("takes a payment from ") + customer,
                          [&] { s.till.db().receivePayment(customer, 10.0 * (1 + dice.below(20))); });
        }
        const bool in = dice.chance(30);
        record(s, QStringLiteral("writes a cash entry"), [&] {
            s.till.db().addCash(in ? QStringLiteral("other") : QStringLiteral("expense"), in, text("Chai for staff"),
                                5.0 * (1 + dice.below(40)));
        });
    }

    void randomOperation(Station& s)
    {
        const int roll = dice.below(100);
        if (roll < 22)
            editProduct(s);
        else if (roll < 26)
            newProduct(s);
        else if (roll < 30)
            deleteProduct(s);
        else if (roll < 34)
            countStock(s);
        else if (roll < 44)
            editParty(s, QStringLiteral("customers"));
        else if (roll < 48)
            editParty(s, QStringLiteral("suppliers"));
        else if (roll < 56)
            editStaff(s);
        else if (roll < 64)
            editSettings(s);
        else if (roll < 80)
            sell(s);
        else if (roll < 87)
            returnOne(s);
        else if (roll < 91)
            voidOne(s);
        else
            cash(s);
    }

    // ---- Sync and faults -----------------------------------------------------------------
    // One pass of one till, maybe with the answer to one of its requests dropped after the
    // service acted on it, and maybe the service killed right then. Answers why it went wrong.
    QString pass(Station& s, bool faults)
    {
        // Only the pass's own requests count: the account record is fetched beside it.
        const auto isSync = [](const test::RecordingProxy::Request& r) {
            return r.path.startsWith(QLatin1String("/api/sync/")) || r.path == QLatin1String("/api/ping");
        };
        QString fault;
        if (faults && service.running() && s.online) {
            const int roll = dice.below(100);
            const int nth = 1 + dice.below(4);
            if (roll < 4) {
                fault = QStringLiteral(", killing the service at the answer to request %1").arg(nth);
                s.proxy.dropAnswer(
                    nth,
                    [this] {
                        service.kill();
                        downFor = 1 + dice.below(2);
                    },
                    isSync);
            } else if (roll < 16) {
                fault = QStringLiteral(", dropping the answer to request %1").arg(nth);
                s.proxy.dropAnswer(nth, {}, isSync);
            } else if (roll < 24) {
                // The client's network layer may send it again by itself (how often is up to it).
                fault = QStringLiteral(", dropping the answer to request %1 silently").arg(nth);
                s.proxy.dropAnswer(nth, {}, isSync, test::RecordingProxy::Drop::Silently);
            }
        }
        step(when(s, QStringLiteral("syncs") + (s.online ? QString() : QStringLiteral(" offline")) + fault));
        ++tally[!faults                                    ? QStringLiteral("settling passes")
                : !s.online || !service.running()          ? QStringLiteral("passes offline")
                : fault.isEmpty()                          ? QStringLiteral("passes")
                : fault.contains(QLatin1String("killing")) ? QStringLiteral("passes killing the service")
                                                           : QStringLiteral("passes losing an answer")];
        const bool ended = s.till.syncAndWait();
        s.proxy.dropAnswer(0);
        if (!fault.isEmpty()) {
            QStringList sent;
            for (const auto& r : s.proxy.requests())
                sent << r.path.mid(5);
            step(QStringLiteral("  requests: ") + sent.join(QStringLiteral(", ")));
        }
        s.proxy.clear();
        route(); // the service may have been killed meanwhile
        if (!ended)
            return QStringLiteral("%1: the pass did not end").arg(when(s, QStringLiteral("sync")));
        if (const auto error = s.till.sync->lastError())
            return QStringLiteral("%1: the pass failed: %2").arg(when(s, QStringLiteral("sync")), *error);
        return {};
    }

    bool restartService()
    {
        if (!service.start(service.db()))
            return false;
        route();
        return true;
    }

    // The service's database file and its companions, copied while the service is stopped.
    QTemporaryDir backupDir;
    bool holdsBackup = false;
    QStringList serviceFiles() const
    {
        const QString file = service.db().mid(int(qstrlen("sqlite:")));
        return {file, file + QStringLiteral("-wal"), file + QStringLiteral("-shm")};
    }
    static bool copyFiles(const QStringList& from, const QStringList& to)
    {
        for (int i = 0; i < from.size(); ++i) {
            QFile::remove(to[i]);
            if (QFile::exists(from[i]) && !QFile::copy(from[i], to[i]))
                return false;
        }
        return true;
    }
    QStringList backupFiles() const
    {
        QStringList out;
        for (const QString& f : serviceFiles())
            out << backupDir.filePath(QFileInfo(f).fileName());
        return out;
    }
    // The operator backs the service's database up, or puts the last backup back: everything
    // the tills sent since is gone from the service, and the tills must notice.
    bool backUpService()
    {
        service.stop();
        holdsBackup = copyFiles(serviceFiles(), backupFiles());
        return holdsBackup && restartService();
    }
    bool putBackupBack()
    {
        service.stop();
        holdsBackup = false;
        return copyFiles(backupFiles(), serviceFiles()) && restartService();
    }

    // Everyone back online; every till syncs twice, in turn.
    QStringList settle()
    {
        QStringList out;
        if (!service.running() && !restartService())
            return {QStringLiteral("the service did not start again")};
        downFor = 0;
        for (auto& s : stations)
            s->online = true;
        route();
        for (int twice = 0; twice < 2; ++twice)
            for (auto& s : stations)
                if (const QString failed = pass(*s, false); !failed.isEmpty())
                    out << failed;
        return out;
    }

    // The kinds of check that fail the run; the others only warn.
    QSet<QString> enforced;
    QStringList warned;
    QHash<QString, int> warnedOf;
    QStringList keep(const QString& kind, const QStringList& found)
    {
        if (found.isEmpty() || enforced.contains(kind))
            return found;
        for (const QString& f : found) {
            if (++warnedOf[kind] <= 25)
                warned << kind + QStringLiteral(": ") + f;
            // Most lines start with the table they are about.
            const QString table = f.section(u' ', 0, 0);
            if (findSyncTable(table))
                ++warnedOf[kind + QStringLiteral(" in ") + table];
        }
        return {};
    }

    // The stores agree with each other and with every edit made.
    QStringList agreement(const QString& label)
    {
        QStringList out;
        Station& first = at(0);
        const QMap<QString, Rows> reference = test::syncedContents(first.till.db());
        for (size_t i = 1; i < stations.size(); ++i)
            out << keep(QStringLiteral("same"),
                        test::contentDifferences(reference, test::syncedContents(at(int(i)).till.db()), first.name,
                                                 at(int(i)).name));
        for (auto& s : stations) {
            out << keep(QStringLiteral("rows"), oracle.checkRows(s->till.db(), s->name));
            out << keep(QStringLiteral("latest"), oracle.checkLatest(s->till.db(), s->name));
        }
        QStringList unsent;
        for (auto& s : stations)
            if (s->till.sync->pending() != 0)
                unsent << QStringLiteral("%1: %2 still has %3 rows unsent after syncing twice")
                              .arg(label, s->name)
                              .arg(s->till.sync->pending());
        out << keep(QStringLiteral("settled"), unsent);
        return out;
    }

    // Every step taken, to a file named by TOVIK_PROPERTY_TRAIL (to compare two runs of a seed).
    void saveTrail() const
    {
        const QString path = qEnvironmentVariable("TOVIK_PROPERTY_TRAIL");
        QFile file(path);
        if (!path.isEmpty() && file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(trail.join(u'\n').toUtf8() + '\n');
    }

    // Fails the run with everything a replay needs.
    bool fine(const QStringList& problems) const
    {
        saveTrail();
        if (problems.isEmpty())
            return true;
        qWarning().noquote() << report(problems);
        return false;
    }

    QString report(const QStringList& problems) const
    {
        QStringList lines;
        lines << QStringLiteral("seed %1 (TOVIK_PROPERTY_SEED=%1 replays it), round %2").arg(seed).arg(round);
        lines << problems.mid(0, 30);
        lines << QStringLiteral("last steps:") << trail.mid(std::max<qsizetype>(0, trail.size() - 40));
        return lines.join(u'\n');
    }
};

void TestSyncProperty::threeTillsConverge()
{
    Run run;
    run.seed = envNumber("TOVIK_PROPERTY_SEED", quint64(QDateTime::currentMSecsSinceEpoch()));
    const int rounds = int(envNumber("TOVIK_PROPERTY_ROUNDS", 300));
    // The service's database put back from an older backup now and then.
    const bool restores = qEnvironmentVariable("TOVIK_PROPERTY_RESTORES", QStringLiteral("1")) != QLatin1String("0");
    run.dice = Dice(run.seed);
    const QString checks =
        qEnvironmentVariable("TOVIK_PROPERTY_CHECKS", QStringLiteral("all"))
            .replace(QStringLiteral("all"), QStringLiteral("same,rows,latest,stamps,settled,errors"));
    for (const QString& c : checks.split(u',', Qt::SkipEmptyParts))
        run.enforced.insert(c.trimmed());
    qInfo("sync property: seed %llu, %d rounds", static_cast<unsigned long long>(run.seed), rounds);
    run.baseMs = QDateTime::currentMSecsSinceEpoch();
    QVERIFY(run.service.start());
    const auto code = [&run] { return run.service.lastCode(); };

    const qint64 ahead = (1 + run.dice.below(5)) * kHourMs;
    const qint64 behind = (1 + run.dice.below(5)) * kHourMs;
    const QList<QPair<QString, qint64>> tills{{QStringLiteral("A (%1 h ahead)").arg(ahead / kHourMs), ahead},
                                              {QStringLiteral("B (%1 h behind)").arg(behind / kHourMs), -behind},
                                              {QStringLiteral("C"), 0}};
    for (const auto& [name, offset] : tills) {
        auto s = std::make_unique<Station>();
        s->name = name;
        s->offsetMs = offset;
        s->proxy.setTarget(run.service.port());
        s->till.start(s->proxy.baseUrl());
        const QString failed =
            run.stations.empty() ? s->till.registerShop(run.phone, run.password, text("Asad"), text("Asad Store"), code)
                                 : s->till.signIn(run.phone, run.password, code);
        QVERIFY2(failed.isEmpty(), qPrintable(name + QStringLiteral(": ") + failed));
        run.setClock(*s);
        run.stations.push_back(std::move(s));
    }

    // The shop's first products, customers and staff, known to every till before the run.
    Station& a = run.at(0);
    for (int i = 0; i < 5; ++i)
        run.newProduct(a);
    for (int i = 0; i < 3; ++i)
        run.editParty(a, QStringLiteral("customers"));
    run.editParty(a, QStringLiteral("suppliers"));
    run.editStaff(a);
    QStringList problems = run.settle();
    problems << run.agreement(QStringLiteral("start"));
    QVERIFY2(run.fine(problems), "the tills disagree at the start");
    run.oracle.baseline(a.till.db());

    int checkpointIn = 20 + run.dice.below(40);
    for (run.round = 1; run.round <= rounds; ++run.round) {
        // Tills drop off the network and come back; a killed service comes back after a while.
        for (auto& s : run.stations)
            if (run.dice.chance(s->online ? 10 : 35))
                s->online = !s->online;
        if (!run.service.running() && --run.downFor <= 0)
            QVERIFY2(run.restartService(), "the service did not start again");
        else if (run.service.running() && run.dice.chance(2)) {
            run.step(QStringLiteral("round %1: the service restarts").arg(run.round));
            ++run.tally[QStringLiteral("restarts")];
            run.service.stop();
            QVERIFY2(run.restartService(), "the service did not start again");
        } else if (run.service.running() && restores && run.dice.chance(run.holdsBackup ? 4 : 2)) {
            const bool back = run.holdsBackup;
            run.step(QStringLiteral("round %1: the service's database is %2")
                         .arg(run.round)
                         .arg(back ? QStringLiteral("put back from its backup") : QStringLiteral("backed up")));
            ++run.tally[back ? QStringLiteral("restores of an older backup") : QStringLiteral("backups")];
            QVERIFY2(back ? run.putBackupBack() : run.backUpService(), "the service's backup failed");
        }
        run.route();

        for (int n = 1 + run.dice.below(3); n > 0; --n) {
            Station& s = run.at(run.dice.below(3));
            for (int ops = 1 + run.dice.below(3); ops > 0; --ops)
                run.randomOperation(s);
        }
        for (int n = run.dice.below(4); n > 0; --n) {
            if (const QString failed = run.pass(run.at(run.dice.below(3)), true); !failed.isEmpty())
                problems << run.keep(QStringLiteral("errors"), {failed});
        }
        if (--checkpointIn <= 0 || run.round == rounds) {
            checkpointIn = 20 + run.dice.below(40);
            problems << run.keep(QStringLiteral("errors"), run.settle());
            problems << run.agreement(QStringLiteral("round %1").arg(run.round));
        }
        problems << run.keep(QStringLiteral("stamps"), run.oracle.takeFaults());
        QVERIFY2(run.fine(problems), qPrintable(QStringLiteral("seed %1: see the report above").arg(run.seed)));
    }

    // A fourth till signed in at the end gets exactly what the others hold.
    auto d = std::make_unique<Station>();
    d->name = QStringLiteral("D (new)");
    d->proxy.setTarget(run.service.port());
    d->till.start(d->proxy.baseUrl());
    const QString failed = d->till.signIn(run.phone, run.password, code);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    run.setClock(*d);
    run.stations.push_back(std::move(d));
    problems << run.keep(QStringLiteral("errors"), run.settle());
    problems << run.agreement(QStringLiteral("a new till"));
    QVERIFY2(run.fine(problems), qPrintable(QStringLiteral("seed %1: see the report above").arg(run.seed)));
    QStringList did;
    for (auto it = run.tally.cbegin(); it != run.tally.cend(); ++it)
        did << QStringLiteral("%1 %2").arg(it.value()).arg(it.key());
    qInfo().noquote() << QStringLiteral("seed %1: ").arg(run.seed) + did.join(QStringLiteral(", "));
    if (!run.warned.isEmpty())
        qWarning().noquote() << QStringLiteral("seed %1, not enforced:\n").arg(run.seed) + run.warned.join(u'\n')
                                    + QStringLiteral("\nfound: ") + describe(run.warnedOf);
}

QTEST_GUILESS_MAIN(TestSyncProperty)
#include "tst_sync_property.moc"
