// Load on the account service: 50 tills of 10 shops push, pull and sign in for a while, next to
// 8 clients hammering sign-in with random numbers. Prints requests per second and p50/p99 per
// kind, counts errors, and checks that every acknowledged row is stored exactly once. Runs on
// SQLite with 1, 4 and all threads, and on PostgreSQL (TOVIK_TEST_PG) with one and two instances.
//   bench_service_load [SECONDS]   (default 60 per run)
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <random>
#include <set>
#include <thread>

namespace {

// Measures the account service from outside, over real sockets. main calls run once per
// configuration, and run starts the service processes, registers the shops and gives each till and
// each stranger a thread with its own connection and random generator. The threads loop until the
// stop flag is set; what they write in common is the samples and the acknowledged ids, under one
// mutex each, and an atomic request counter. After the joins, run pulls each shop back page by
// page and compares it with the acknowledged ids. The services stop when run returns, before the
// next configuration starts.
QString s(const char* text) { return QString::fromUtf8(text); }

// A blocking HTTP/1.1 client with one kept-alive connection, from a chosen loopback address.
class Http {
public:
    Http(quint16 port, const char* from = "127.0.0.1") : m_port(port), m_from(from) {}
    ~Http() { close(); }

    // With no readable answer the status stays 0, which matches none of the accepted codes, so the
    // callers count it as an error.
    struct Answer {
        int status = 0;
        QJsonObject json;
    };

    // The second attempt sends the same bytes, so a repeated push keeps its row ids. A connection
    // that cannot be opened ends the call at once, without a further attempt.
    Answer call(const QByteArray& method, const QByteArray& path, const QByteArray& body = {},
                const QByteArray& token = {})
    {
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (m_fd < 0 && !open())
                return {};
            QByteArray request = method + ' ' + path + " HTTP/1.1\r\nHost: bench\r\n";
            if (!token.isEmpty())
                request += "Authorization: Bearer " + token + "\r\n";
            // A POST must say how long its body is; a GET ends at the blank line.
            if (method == "POST")
                request +=
                    "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
            request += "\r\n" + body;
            // MSG_NOSIGNAL turns a write to a closed connection into an error return, where
            // SIGPIPE would end the whole bench. A partial send counts as a failure, because the
            // rest of the request would be missing from the stream.
            if (::send(m_fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) == request.size()) {
                Answer a;
                if (read(&a))
                    return a;
            }
            close(); // a kept-alive connection the server closed: once more on a new one
        }
        return {};
    }

private:
    bool open()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        // Binding before the connect fixes the address the service sees as the peer. The port
        // stays 0, so the system picks a free one.
        inet_pton(AF_INET, m_from, &local.sin_addr);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(m_port);
        inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        // Small requests leave at once and don't wait for earlier ones to be confirmed, which
        // would show up as latency.
        const int on = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        // After 30 silent seconds recv returns an error, so a stuck answer cannot keep a worker
        // from its join for good.
        timeval timeout{30, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            close();
            return false;
        }
        // Bytes left from an earlier connection would be read as the start of the next answer.
        m_buffer.clear();
        return true;
    }

    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    // A closed connection (0) and an error or time-out (-1) both return false; the caller treats
    // them alike.
    bool fill()
    {
        char chunk[65536];
        const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        m_buffer.append(chunk, n);
        return true;
    }

    // Reads up to the blank line first, takes the body length from the head, then reads until the
    // body is whole. The head is lowercased, so header names match however the server writes them.
    bool read(Answer* a)
    {
        qsizetype end;
        while ((end = m_buffer.indexOf("\r\n\r\n")) < 0)
            if (!fill())
                return false;
        const QByteArray head = m_buffer.left(end).toLower();
        // The text "http/1.1 " is nine characters long, so "http/1.1 200 ok" gives 200.
        a->status = head.mid(9, 3).toInt();
        static const QRegularExpression lengthRe(s("content-length: *(\\d+)"));
        const auto m = lengthRe.match(QString::fromLatin1(head));
        // Without the header the body counts as empty, and so does the JSON object.
        const qsizetype length = m.hasMatch() ? m.captured(1).toLongLong() : 0;
        // The 4 is the blank line itself: a head ending at 80 with a body of 20 needs 104 bytes in
        // the buffer.
        while (m_buffer.size() < end + 4 + length)
            if (!fill())
                return false;
        a->json = QJsonDocument::fromJson(m_buffer.mid(end + 4, length)).object();
        // Only this answer is taken out; bytes already received after it stay for the next read.
        m_buffer.remove(0, end + 4 + length);
        // Closing now lets the next call open a new connection straight away and keep both its
        // attempts.
        if (head.contains("connection: close"))
            close();
        return true;
    }

    quint16 m_port;
    const char* m_from;
    int m_fd = -1;
    QByteArray m_buffer;
};

QByteArray json(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

struct Samples {
    std::mutex mutex;
    QHash<QString, QList<double>> ms; // by kind
    QHash<QString, int> errors;

    void add(const QString& kind, double millis, bool ok)
    {
        // One lock covers both maps, since all workers add to them. run reads them without it, but
        // only after the joins.
        std::lock_guard lock(mutex);
        // Failed requests are timed too, so the printed count includes the errors.
        ms[kind].append(millis);
        if (!ok)
            ++errors[kind];
    }
};

// Sorts its own copy and takes the element at p * n, cut to a whole number and held inside the
// list: 150 samples at 0.99 give 148.5, so index 148. An empty list gives 0.
double percentile(QList<double> v, double p)
{
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min<qsizetype>(v.size() - 1, qsizetype(p * double(v.size())))];
}

// Owns one service process. Listening on port 0 lets the system choose the port, which start reads
// from the process's output, so several instances can run side by side.
struct Service {
    std::unique_ptr<QProcess> process;
    quint16 port = 0;

    bool start(const QString& db, unsigned threads, const QString& codeKey)
    {
        process = std::make_unique<QProcess>();
        process->start(QCoreApplication::applicationDirPath() + s("/../server/tovik-account-service"),
                       {s("--listen"), s("127.0.0.1:0"), s("--db"), db, s("--otp"), s(""), s("--threads"),
                        QString::number(threads), s("--code-key-file"), codeKey, s("--max-per-address"), s("200")});
        QByteArray out;
        // The whitespace after the digits is required, so a port number cut in two by a read is
        // not taken before its last digit has arrived.
        static const QRegularExpression listening(s("listening on [^\\s]*:(\\d+)\\s"));
        while (!listening.match(QString::fromUtf8(out)).hasMatch()) {
            // The 15 seconds apply to each wait for output, not to the whole start.
            if (!process->waitForReadyRead(15000))
                return false;
            out += process->readAllStandardOutput();
        }
        port = quint16(listening.match(QString::fromUtf8(out)).captured(1).toUInt());
        return true;
    }

    ~Service()
    {
        if (process) {
            // Asks the process to end and gives it ten seconds, so it can finish with the database
            // before the next run starts.
            process->terminate();
            process->waitForFinished(10000);
        }
    }
};

void run(const QString& label, const QString& db, unsigned threads, int instances, int seconds, const QString& key)
{
    std::vector<std::unique_ptr<Service>> services;
    // Instances start one after another on the same database and key file. If one fails, the
    // return destroys the vector, which stops those already running.
    for (int i = 0; i < instances; ++i) {
        services.push_back(std::make_unique<Service>());
        if (!services.back()->start(db, threads, key)) {
            std::printf("%s: the service did not start\n", label.toUtf8().constData());
            return;
        }
    }
    // Deals clients out in turn: with two instances, client 3 gets the second one and keeps it for
    // the whole run.
    const auto portFor = [&](int i) { return services[size_t(i) % services.size()]->port; };

    // 10 shops with 5 tills each, signed in.
    struct Till {
        int shop;
        QByteArray token;
        QByteArray device;
    };
    std::vector<Till> tills;
    QStringList phones;
    {
        Http setup(portFor(0));
        // Six digits of the clock keep phone numbers of later runs apart in a database that
        // outlives the run: base 123456 and shop 7 give 03331234567.
        const int base = int(QDateTime::currentSecsSinceEpoch() % 1000000);
        for (int shop = 0; shop < 10; ++shop) {
            const QString phone = QStringLiteral("0333%1%2").arg(base, 6, 10, QLatin1Char('0')).arg(shop);
            phones << phone;
            setup.call("POST", "/api/auth/register",
                       json({{s("phone"), phone},
                             {s("password"), s("bench-pass")},
                             {s("name"), s("Bench")},
                             {s("shop_name"), s("Bench")},
                             {s("device_uid"), s("till-0")}}));
            for (int t = 0; t < 5; ++t) {
                const QByteArray device = "till-" + QByteArray::number(t);
                // If a sign-in fails, the token is empty and the till's requests go out without an
                // Authorization header.
                const auto a = setup.call("POST", "/api/auth/login",
                                          json({{s("phone"), phone},
                                                {s("password"), s("bench-pass")},
                                                {s("device_uid"), QString::fromLatin1(device)}}));
                tills.push_back({shop, a.json.value(s("token")).toString().toLatin1(), device});
            }
        }
    }

    Samples samples;
    std::mutex ackedMutex;
    std::vector<std::set<QString>> acked(10);
    std::atomic<bool> stop{false};
    std::atomic<long> requests{0};
    std::vector<std::thread> workers;
    for (size_t i = 0; i < tills.size(); ++i) {
        // The index is copied because the loop goes on changing it. The rest is held by reference,
        // so it must live until the joins below.
        workers.emplace_back([&, i] {
            Till till = tills[i]; // a sign-in of its device replaces its token
            Http http(portFor(int(i)));
            // A fixed seed per till repeats the same sequence of picks in each run.
            std::mt19937 rng(unsigned(i) * 7919u);
            qint64 cursor = 0;
            int next = 0;
            while (!stop) {
                const int pick = int(rng() % 100);
                QElapsedTimer t;
                t.start();
                // Of 100 picks, 65 push, 30 pull one page and 5 sign in again.
                if (pick < 65) {
                    QJsonArray rows;
                    QStringList ids;
                    const int n = 1 + int(rng() % 20);
                    for (int r = 0; r < n; ++r) {
                        // Device name and a counter that never goes back make the id unique within
                        // a shop, such as till-3-17. Other shops use the same ids, which is why
                        // acked is kept per shop.
                        const QString id = QStringLiteral("%1-%2").arg(QString::fromLatin1(till.device)).arg(next++);
                        ids << id;
                        rows.append(QJsonObject{{s("id"), id},
                                                {s("updated_at"), QDateTime::currentMSecsSinceEpoch()},
                                                {s("name"), s("Item")},
                                                {s("sale_price"), 10}});
                    }
                    const auto a = http.call("POST", "/api/sync/push",
                                             json({{s("tables"), QJsonObject{{s("products"), rows}}}}), till.token);
                    const bool ok = a.status == 200;
                    samples.add(s("push"), t.nsecsElapsed() / 1e6, ok);
                    // Only an answered push is recorded. One whose answer was lost may be stored
                    // or not, so it cannot count as missing.
                    if (ok) {
                        std::lock_guard lock(ackedMutex);
                        for (const QString& id : ids)
                            acked[size_t(till.shop)].insert(id);
                    }
                } else if (pick < 95) {
                    const auto a = http.call("GET", "/api/sync/pull?since%5Bproducts%5D=" + QByteArray::number(cursor),
                                             {}, till.token);
                    samples.add(s("pull"), t.nsecsElapsed() / 1e6, a.status == 200);
                    // An answer without a cursor keeps the old one, so a failed pull is repeated
                    // from the same place.
                    cursor = a.json.value(s("next")).toObject().value(s("products")).toInteger(cursor);
                } else {
                    const auto a = http.call("POST", "/api/auth/login",
                                             json({{s("phone"), phones[till.shop]},
                                                   {s("password"), s("bench-pass")},
                                                   {s("device_uid"), QString::fromLatin1(till.device)}}));
                    samples.add(s("sign-in"), t.nsecsElapsed() / 1e6, a.status == 200);
                    if (a.status == 200)
                        till.token = a.json.value(s("token")).toString().toLatin1();
                }
                ++requests;
            }
        });
    }
    // Strangers guessing passwords of random numbers, each from an address of its own.
    for (int h = 0; h < 8; ++h) {
        workers.emplace_back([&, h] {
            static const char* from[] = {"127.0.1.1", "127.0.1.2", "127.0.1.3", "127.0.1.4",
                                         "127.0.1.5", "127.0.1.6", "127.0.1.7", "127.0.1.8"};
            Http http(portFor(h), from[h]);
            std::mt19937 rng(unsigned(h) + 1000u);
            while (!stop) {
                QElapsedTimer t;
                t.start();
                const auto a = http.call(
                    "POST", "/api/auth/login",
                    json({{s("phone"), QStringLiteral("0345%1").arg(rng() % 10000000, 7, 10, QLatin1Char('0'))},
                          {s("password"), s("guess")},
                          {s("device_uid"), s("x")}}));
                // Refused (401) and slowed down (429) are the right answers to a stranger; any
                // other status is an error.
                samples.add(s("stranger"), t.nsecsElapsed() / 1e6, a.status == 401 || a.status == 429);
                ++requests;
            }
        });
    }
    QElapsedTimer wall;
    wall.start();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    stop = true;
    for (auto& w : workers)
        w.join();
    // Taken after the joins, because requests still under way at the stop are counted as well.
    const double elapsed = wall.nsecsElapsed() / 1e9;

    // Every acknowledged row is stored once: pull each shop whole with a fresh cursor.
    int missing = 0;
    int doubled = 0;
    {
        Http http(portFor(0));
        for (int shop = 0; shop < 10; ++shop) {
            const QByteArray token = http.call("POST", "/api/auth/login",
                                               json({{s("phone"), phones[shop]},
                                                     {s("password"), s("bench-pass")},
                                                     {s("device_uid"), s("checker")}}))
                                         .json.value(s("token"))
                                         .toString()
                                         .toLatin1();
            QHash<QString, int> seen;
            qint64 cursor = 0;
            for (bool more = true; more;) {
                const auto a =
                    http.call("GET", "/api/sync/pull?since%5Bproducts%5D=" + QByteArray::number(cursor), {}, token);
                // A failed page ends the pull of this shop, and acknowledged rows not reached by
                // then show up as missing.
                if (a.status != 200)
                    break;
                for (const QJsonValue& v : a.json.value(s("tables")).toObject().value(s("products")).toArray())
                    ++seen[v.toObject().value(s("id")).toString()];
                cursor = a.json.value(s("next")).toObject().value(s("products")).toInteger(cursor);
                more = a.json.value(s("more")).toBool();
            }
            for (const QString& id : acked[size_t(shop)])
                missing += seen.value(id) == 0;
            // Counts ids, not surplus copies: a row seen three times adds one. Rows that were
            // stored but never acknowledged are looked at too.
            for (auto it = seen.begin(); it != seen.end(); ++it)
                doubled += it.value() > 1;
        }
    }
    std::printf("%s: %.0f requests/s over %.0f s\n", label.toUtf8().constData(), double(requests) / elapsed, elapsed);
    for (const char* kind : {"push", "pull", "sign-in", "stranger"}) {
        const QList<double> v = samples.ms.value(s(kind));
        std::printf("  %-8s %7lld   p50 %7.1f ms   p99 %7.1f ms   errors %d\n", kind, static_cast<long long>(v.size()),
                    percentile(v, 0.5), percentile(v, 0.99), samples.errors.value(s(kind)));
    }
    std::printf("  acknowledged rows missing %d, stored twice %d\n", missing, doubled);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Fewer than 5 seconds, or an argument that is not a number, gives 5.
    const int seconds = argc > 1 ? std::max(5, QByteArray(argv[1]).toInt()) : 60;
    QTemporaryDir dir;
    const QString key = dir.filePath(s("codekey"));
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned threads : {1u, 4u, cores}) {
        const QString file = dir.filePath(QStringLiteral("load-%1.db").arg(threads));
        run(QStringLiteral("SQLite, %1 thread%2").arg(threads).arg(threads == 1 ? QString() : s("s")),
            s("sqlite:") + file, threads, 1, seconds, key);
    }
    const QString pg = qEnvironmentVariable("TOVIK_TEST_PG");
    if (pg.isEmpty()) {
        std::printf("PostgreSQL: skipped (set TOVIK_TEST_PG=postgresql://USER@HOST:PORT/DB)\n");
        return 0;
    }
    run(QStringLiteral("PostgreSQL, one instance, %1 threads").arg(cores), pg, cores, 1, seconds, key);
    // Two instances share the cores: 16 cores give 8 threads each, and one core still gives each
    // instance a thread.
    run(QStringLiteral("PostgreSQL, two instances, %1 threads each").arg(std::max(1u, cores / 2)), pg,
        std::max(1u, cores / 2), 2, seconds, key);
    return 0;
}
