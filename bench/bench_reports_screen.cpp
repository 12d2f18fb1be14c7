// The dashboard and the reports screen on the large shop of bench_store (300,000 sales): time
// from asking for the figures to their content built on screen, for the dashboard and each
// period, beside the floor of the same store reads made directly; and the longest the event
// loop went without turning meanwhile (the reads run on the store's worker thread). Goal: < 100 ms.
// Stock value and low stock do not depend on the period; they come by views of their own and
// are timed apart.
//
//   build/bench/bench_store FOLDER          (builds the shop once, keeps it in FOLDER)
//   build/bench/bench_reports_screen FOLDER

#include "core/db/app_db.h"
#include "core/receipt/report_period.h"
#include "core/session/app_paths.h"
#include "core/session/pref_store.h"
#include "core/session/secret_store.h"
#include "core/session/session.h"
#include "root/app_context.h"
#include "screens/dashboard_screen/dashboard_screen.h"
#include "screens/reports_screen/report_loader.h"
#include "screens/reports_screen/reports_screen.h"
#include "screens/ui/db_view.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace tovik;

namespace {

constexpr int kRuns = 11;
constexpr double kGoalMs = 100;

void writePrefs(const QString& path)
{
    const QJsonObject user{{QStringLiteral("id"), 1.0},
                           {QStringLiteral("name"), QStringLiteral("Bench")},
                           {QStringLiteral("shop_name"), QStringLiteral("Bench Mart")}};
    QJsonObject out;
    out.insert(PrefStore::storedKey(QStringLiteral("user")),
               QString::fromUtf8(QJsonDocument(user).toJson(QJsonDocument::Compact)));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(QJsonDocument(out).toJson());
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

// The longest gap between turns of the event loop while it is armed.
struct StallWatch {
    QTimer tick;
    QElapsedTimer since;
    double worst = 0;
    StallWatch()
    {
        tick.setInterval(0);
        QObject::connect(&tick, &QTimer::timeout, [this] {
            worst = std::max(worst, since.nsecsElapsed() / 1e6);
            since.restart();
        });
    }
    void start()
    {
        worst = 0;
        since.start();
        tick.start();
    }
    void stop() { tick.stop(); }
};

struct Result {
    double screenMs = 0;
    double stallMs = 0;
};

// From `ask` to the view's new content, kRuns times.
Result measure(DbView* view, const std::function<void()>& ask)
{
    QList<double> times, stalls;
    StallWatch watch;
    for (int r = 0; r < kRuns; ++r) {
        bool done = false;
        const auto c = QObject::connect(view, &DbView::updated, [&] { done = true; });
        QElapsedTimer t;
        watch.start();
        t.start();
        ask();
        while (!done && t.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QCoreApplication::processEvents(); // the frame that shows it
        times << t.nsecsElapsed() / 1e6;
        watch.stop();
        stalls << watch.worst;
        QObject::disconnect(c);
    }
    return {median(times), median(stalls)};
}

double floorMs(const std::function<void()>& read)
{
    QList<double> times;
    for (int r = 0; r < kRuns; ++r) {
        QElapsedTimer t;
        t.start();
        read();
        times << t.nsecsElapsed() / 1e6;
    }
    return median(times);
}

void print(const char* name, const Result& r, double floor)
{
    std::printf("%-22s on screen %8.1f ms   floor (store reads alone) %8.1f ms   longest loop stall %6.1f ms   "
                "goal < %.0f ms%s\n",
                name, r.screenMs, floor, r.stallMs, kGoalMs, r.screenMs >= kGoalMs ? "  MISSED" : "");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2 || !QFile::exists(QDir(QString::fromLocal8Bit(argv[1])).filePath(AppDb::fileNameFor(1)))) {
        std::fprintf(stderr, "usage: bench_reports_screen FOLDER  (FOLDER holding the shop of bench_store FOLDER)\n");
        return 2;
    }
    QTemporaryDir dir;
    AppPaths::setSupportDirForTesting(dir.path() + QStringLiteral("/support"));
    AppDb::setDatabaseFolder(QString::fromLocal8Bit(argv[1]));
    writePrefs(AppPaths::prefsFile());
    auto secrets = std::make_unique<MemorySecretStore>();
    secrets->write(QStringLiteral("token"), QStringLiteral("bench"));
    Session session(std::move(secrets));
    session.load();
    session.setBaseUrl(QStringLiteral("http://127.0.0.1:9/api"));
    if (!session.db()) {
        std::fprintf(stderr, "the shop did not open\n");
        return 1;
    }
    AppDb& db = *session.db();
    AppContext ctx(session);

    // The shop's own "now": its newest sale, so "Today" holds a day of trade.
    const qint64 last = db.scalar(QStringLiteral("SELECT MAX(updated_at) FROM sales")).toLongLong();
    db.setNowFunction([last] { return last; });

    // Which store reads the time goes to.
    {
        const PeriodBounds today = periodBounds(ReportPeriod::Today, last);
        const PeriodBounds week = periodBounds(ReportPeriod::Week, last);
        const PeriodBounds year = periodBounds(ReportPeriod::Year, last);
        const struct {
            const char* name;
            std::function<void()> read;
        } parts[] = {
            {"report (today)", [&] { db.report(today.start, today.end); }},
            {"report (7 days)", [&] { db.report(week.start, week.end); }},
            {"report (this year)", [&] { db.report(year.start, year.end); }},
            {"dailySeries", [&] { db.dailySeries(); }},
            {"receivables", [&] { db.receivables(); }},
            {"stockValue", [&] { db.stockValue(); }},
            {"low stock (500)", [&] { db.products(ProductQuery({}, {}, true, 500)); }},
            {"low stock (50)", [&] { db.products(ProductQuery({}, {}, true, 50)); }},
        };
        for (const auto& part : parts)
            std::printf("  store: %-20s %8.1f ms\n", part.name, floorMs(part.read));
    }
    {
        DashboardScreen dash(ctx);
        dash.resize(1280, 720);
        dash.show();
        measure(dash.view(), [&] { dash.view()->refresh(); }); // warm the caches and the report thread
        waitForStoreWork(db);
        print("dashboard", measure(dash.view(), [&] { dash.view()->refresh(); }),
              floorMs([&] { DashboardScreen::loadFigures(db); }));
        print("dashboard: stock tiles", measure(dash.stockView(), [&] { dash.stockView()->refresh(); }),
              floorMs([&] { DashboardScreen::loadStock(db); }));
    }
    ReportsScreen reports(ctx);
    reports.resize(1280, 720);
    reports.show();
    waitForStoreWork(db);
    for (ReportPeriod p : reportPeriods()) {
        if (p == ReportPeriod::Custom)
            continue;
        const Result r = measure(reports.view(), [&] { reports.setPeriod(p); });
        const double floor = floorMs([&] { ReportsScreen::loadPeriod(db, p, {}, {}); });
        print(qPrintable(QStringLiteral("reports: ") + periodLabel(p)), r, floor);
    }
    print("reports: stock, low", measure(reports.stockView(), [&] { reports.stockView()->refresh(); }),
          floorMs([&] { ReportsScreen::loadStock(db); }));
    waitForStoreWork(db);
    return 0;
}
