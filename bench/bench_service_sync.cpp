// Push and pull throughput of the account service for 20,000 rows, on SQLite and (when
// TOVIK_TEST_PG names a database) PostgreSQL, beside the floor: the same rows inserted and
// selected with plain SQL on the same database in the same run. Each figure is the median of
// three rounds; the ratio is figure / floor in rows per second (1 = as fast as plain SQL).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>

#include <algorithm>
#include <cstdio>

namespace {

// Times the service and plain SQL on the same rows and the same database. main calls run per
// database; run starts the service, and in each round one new shop pushes without request keys,
// and another pushes with them and pulls everything back. Requests go one at a time through
// Client, which waits for each answer. The service is stopped before floor times the inserts and
// the select, so plain SQL does not compete with it. Medians of both sides then form the ratios.
// The loops step in whole batches, so totalRows has to stay a multiple of batch.
int totalRows = 20000; // or the first argument
constexpr int batch = 200;

QString s(const char* text) { return QString::fromUtf8(text); }

// The same index gives the same row, so service and floor store equal data. Index 7 gets an id
// ending in 000000000007, the time 1,700,000,000,007 and the price 107.
QJsonObject rowAt(int i)
{
    return {{s("id"), QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'))},
            {s("updated_at"), 1'700'000'000'000LL + i},
            {s("name"), QStringLiteral("Product %1").arg(i)},
            {s("barcode"), QStringLiteral("%1").arg(8'900'000'000'000LL + i)},
            {s("category"), s("General")},
            {s("sale_price"), 100.0 + i % 50},
            {s("purchase_price"), 80.0},
            {s("active"), 1},
            {s("deleted"), 0}};
}

class Client {
public:
    explicit Client(QString base) : m_base(std::move(base)) {}
    QString token;

    // Makes an asynchronous request look like a plain call by running a local event loop until the
    // reply has finished. A failed request is not reported: the result is then an object without
    // the expected fields.
    QJsonObject call(const QByteArray& method, const QString& path, const QJsonObject& body = {},
                     const QUrlQuery& query = {}, const QByteArray& key = {})
    {
        QUrl url(m_base + path);
        url.setQuery(query);
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, s("application/json"));
        if (!token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
        if (!key.isEmpty())
            request.setRawHeader("Idempotency-Key", key);
        // Any method other than GET is sent as a POST.
        QNetworkReply* reply = method == "GET"
                                   ? m_net.get(request)
                                   : m_net.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
        QEventLoop loop;
        // The finished signal is delivered from the event loop, so connecting after the request
        // was made does not miss it.
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const QJsonObject out = QJsonDocument::fromJson(reply->readAll()).object();
        reply->deleteLater();
        return out;
    }

private:
    QString m_base;
    QNetworkAccessManager m_net;
};

// Text after the seven characters of "sqlite:" is the file path. Any other URL is split into the
// PostgreSQL settings, where the path /shop gives the database shop and a missing port gives 5432.
bool openSql(QSqlDatabase& db, const QString& url)
{
    if (url.startsWith(s("sqlite:"))) {
        db = QSqlDatabase::addDatabase(s("QSQLITE"), s("floor"));
        db.setDatabaseName(url.mid(7));
        db.setConnectOptions(s("QSQLITE_BUSY_TIMEOUT=10000"));
    } else {
        const QUrl parsed(url);
        db = QSqlDatabase::addDatabase(s("QPSQL"), s("floor"));
        db.setHostName(parsed.host());
        db.setPort(parsed.port(5432));
        db.setDatabaseName(parsed.path().mid(1));
        db.setUserName(parsed.userName());
        db.setPassword(parsed.password());
    }
    return db.open();
}

// Plain SQL on the same database: inserts in transactions of one push, then one select.
void floor(const QString& url, double* insertSec, double* selectSec)
{
    {
        // The inner block ends before removeDatabase, because Qt wants the connection object and
        // its queries gone before a connection is removed by name.
        QSqlDatabase db;
        if (!openSql(db, url)) {
            std::printf("  floor: cannot open the database: %s\n", db.lastError().text().toUtf8().constData());
            return;
        }
        QSqlQuery q(db);
        // A run that was cut short may have left its table behind.
        q.exec(s("DROP TABLE IF EXISTS bench_floor"));
        q.exec(s("CREATE TABLE bench_floor (id TEXT PRIMARY KEY, updated_at BIGINT NOT NULL, data TEXT NOT NULL)"));
        QElapsedTimer timer;
        timer.start();
        // One transaction per batch gives the floor as many commits as the service gets pushes:
        // 20,000 rows in batches of 200 make 100.
        for (int start = 0; start < totalRows; start += batch) {
            db.transaction();
            QSqlQuery insert(db);
            insert.prepare(s("INSERT INTO bench_floor (id, updated_at, data) VALUES (?, ?, ?)"));
            for (int i = start; i < start + batch; ++i) {
                const QJsonObject row = rowAt(i);
                // Values are added in the order of the placeholders; after an exec, the next value
                // added starts at the first placeholder again.
                insert.addBindValue(row.value(s("id")).toString());
                insert.addBindValue(row.value(s("updated_at")).toInteger());
                insert.addBindValue(QString::fromUtf8(QJsonDocument(row).toJson(QJsonDocument::Compact)));
                insert.exec();
            }
            db.commit();
        }
        *insertSec = timer.nsecsElapsed() / 1e9;
        timer.restart();
        QSqlQuery select(db);
        // Rows are read once, front to back, so Qt need not keep those already passed.
        select.setForwardOnly(true);
        select.exec(s("SELECT id, updated_at, data FROM bench_floor ORDER BY updated_at"));
        // Parsing each document makes the floor pay for reading JSON as well as for the select.
        int n = 0;
        while (select.next())
            n += QJsonDocument::fromJson(select.value(2).toString().toUtf8()).isObject() ? 1 : 0;
        *selectSec = timer.nsecsElapsed() / 1e9;
        q.exec(s("DROP TABLE bench_floor"));
        db.close();
    }
    QSqlDatabase::removeDatabase(s("floor"));
}

// Sorts a copy and takes the middle, index 1 of three rounds. An even count would give the upper
// of the two middle values.
double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

constexpr int rounds = 3;

void run(const QString& label, const QString& db)
{
    // Listening on port 0 finds a free port. The probe closes before the service starts, since the
    // service must bind that port itself.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    QProcess service;
    service.start(QCoreApplication::applicationDirPath() + s("/../server/tovik-account-service"),
                  {s("--listen"), QStringLiteral("127.0.0.1:%1").arg(port), s("--db"), db, s("--otp"), s("")});
    // The first output of the process is taken as the sign that it is ready.
    if (!service.waitForStarted() || !service.waitForReadyRead(10000)) {
        std::printf("%s: the service did not start\n", label.toUtf8().constData());
        return;
    }
    QList<double> pushSecs, keyedSecs, pullSecs, insertSecs, selectSecs;
    int pulled = 0;
    const auto newShop = [&](Client& client) {
        // The upper bound is exclusive, so the number always has seven digits and the phone
        // eleven.
        const QString phone = QStringLiteral("0302%1").arg(QRandomGenerator::global()->bounded(1000000, 9999999));
        client.token = client
                           .call("POST", s("auth/register"),
                                 {{s("phone"), phone},
                                  {s("password"), s("bench-pass")},
                                  {s("name"), s("Bench")},
                                  {s("shop_name"), s("Bench")},
                                  {s("device_uid"), s("bench")}})
                           .value(s("token"))
                           .toString();
    };
    // Every push of a till carries a request key, whose answer the service keeps.
    const auto pushAll = [&](Client& client, bool keyed) {
        QElapsedTimer timer;
        timer.start();
        // Building the rows counts in the time here, as it does in the floor.
        for (int start = 0; start < totalRows; start += batch) {
            QJsonArray rows;
            for (int i = start; i < start + batch; ++i)
                rows.append(rowAt(i));
            // Each keyed push gets a fresh id of 32 hex digits; an empty key adds no header.
            client.call("POST", s("sync/push"), {{s("tables"), QJsonObject{{s("products"), rows}}}}, {},
                        keyed ? QUuid::createUuid().toByteArray(QUuid::Id128) : QByteArray());
        }
        return timer.nsecsElapsed() / 1e9;
    };
    for (int round = 0; round < rounds; ++round) {
        // Fresh shops each round, so every round pushes new rows and pulls them all.
        const QString base = QStringLiteral("http://127.0.0.1:%1/api/").arg(port);
        Client plain(base);
        newShop(plain);
        pushSecs.append(pushAll(plain, false));
        // Sent after the push time was taken, so it adds to no figure.
        plain.call("POST", s("account/delete"), {{s("password"), s("bench-pass")}});

        Client client(base);
        newShop(client);
        keyedSecs.append(pushAll(client, true));
        QElapsedTimer timer;
        timer.start();
        pulled = 0;
        // Empty for the first page, so that request carries no since parameter and starts at the
        // beginning. After that, each table named in the last answer gives one parameter, such as
        // since[products].
        QJsonObject next;
        for (bool more = true; more;) {
            QUrlQuery query;
            for (auto it = next.begin(); it != next.end(); ++it)
                query.addQueryItem(s("since[") + it.key() + s("]"), QString::number(it.value().toInteger()));
            const QJsonObject page = client.call("GET", s("sync/pull"), {}, query);
            pulled += page.value(s("tables")).toObject().value(s("products")).toArray().size();
            next = page.value(s("next")).toObject();
            // A page without this field, such as a failed one, ends the loop.
            more = page.value(s("more")).toBool();
        }
        pullSecs.append(timer.nsecsElapsed() / 1e9);
        client.call("POST", s("account/delete"), {{s("password"), s("bench-pass")}});
    }
    service.terminate();
    service.waitForFinished();

    for (int round = 0; round < rounds; ++round) {
        double insertSec = 0;
        double selectSec = 0;
        floor(db, &insertSec, &selectSec);
        insertSecs.append(insertSec);
        selectSecs.append(selectSec);
    }
    const double pushSec = median(pushSecs), keyedSec = median(keyedSecs), pullSec = median(pullSecs);
    // The row count cancels out in the ratios, so each is floor time over service time: a floor of
    // 0.5 s beside a push of 2 s prints 0.25.
    const double floorInsert = median(insertSecs), floorSelect = median(selectSecs);
    std::printf("%s (%d rows, pushes of %d, medians of %d rounds):\n", label.toUtf8().constData(), totalRows, batch,
                rounds);
    std::printf("  push  %9.0f rows/s   floor insert %9.0f rows/s   ratio %.2fx of plain SQL\n", totalRows / pushSec,
                totalRows / floorInsert, floorInsert / pushSec);
    std::printf("  keyed %9.0f rows/s   floor insert %9.0f rows/s   ratio %.2fx of plain SQL   (pushes with a request"
                " key, as the tills send)\n",
                totalRows / keyedSec, totalRows / floorInsert, floorInsert / keyedSec);
    std::printf("  pull  %9.0f rows/s   floor select %9.0f rows/s   ratio %.2fx of plain SQL   (%d rows pulled)\n",
                totalRows / pullSec, totalRows / floorSelect, floorSelect / pullSec, pulled);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Rounds down to whole batches, so 1050 becomes 1000. Fewer than 200, or text that is not a
    // number, keeps the default.
    if (argc > 1 && QByteArray(argv[1]).toInt() >= batch)
        totalRows = QByteArray(argv[1]).toInt() / batch * batch;
    QTemporaryDir dir;
    run(s("SQLite"), s("sqlite:") + dir.filePath(s("bench.db")));
    const QString pg = qEnvironmentVariable("TOVIK_TEST_PG");
    if (pg.isEmpty())
        std::printf("PostgreSQL: skipped (set TOVIK_TEST_PG=postgresql://USER@HOST:PORT/DB)\n");
    else
        run(s("PostgreSQL"), pg);
    return 0;
}
