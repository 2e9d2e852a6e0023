// Times the sales tab on a large database, next to the same statements sent
// through the mariadb command-line client: showing the tab (first screen and
// whole list), fetching the list through our db layer, and moving the cursor
// one row (items, remaining limit, buyer and the document view), and the
// process's peak memory. With TAV_BENCH_FIGURES=FILE the figures are also
// written there, one "name<TAB>value<TAB>unit" a line, for bench/sales/run.sh
// to set the sizes side by side.
#include "buildconfig.h"
#include "salesqueries.h"
#include "salestab.h"
#include "testdb.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QPixmap>
#include <QProcess>
#include <QTemporaryFile>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <tuple>
#include <vector>

using Clock = QElapsedTimer;

namespace {

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

double millis(const Clock& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

// Median of `runs` timings of fn, in ms.
double median(int runs, const std::function<void()>& fn) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        Clock t;
        t.start();
        fn();
        ms.push_back(millis(t));
    }
    return percentile(ms, 0.5);
}

QString limitStatement() {
    const QDate today = QDate::currentDate();
    return tav::sales::sql::remainingLimit(QString("%1").arg(today.month(), 2, 10, QChar('0')),
                                           QString::number(today.year()));
}

// The four statements of one cursor move, as the client would send them.
QString moveStatements(qint64 id, qint64 buyer) {
    QString items = tav::sales::sql::kItems;
    items.replace(":xid", QString::number(id));
    QString buyerSql = tav::sales::sql::kBuyer;
    buyerSql.replace(":ID", QString::number(buyer));
    return items + ";\n" + limitStatement() + ";\n" + buyerSql + ";\n" +
           tav::sales::sql::kPaymentForms + "\n";
}

// The whole client run: start, connect, send, read every row.
double clientMillis(const std::string& database, const QString& script) {
    QTemporaryFile file;
    file.open();
    file.write(script.toUtf8());
    file.flush();
    QProcess p;
    p.setStandardInputFile(file.fileName());
    p.setStandardOutputFile(QProcess::nullDevice());
    Clock t;
    t.start();
    p.start("mariadb",
            {"--no-defaults", "-u", "tav", QString("-p") + tav::build::kDefaultDbPassword,
             QString::fromStdString(database)});
    p.waitForFinished(-1);
    return millis(t);
}

const char* verdict(bool met) {
    return met ? "met" : "NOT met";
}

// What the table side by side shows: the name, the figure and its unit.
std::vector<std::tuple<std::string, double, std::string>> figures;

void keep(const char* what, double value, const char* unit = "ms") {
    std::string name(what);
    name.erase(0, name.find_first_not_of(' '));
    figures.emplace_back(name, value, unit);
}

double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // kB on Linux
}

void line(const char* what, double ms, const char* note) {
    keep(what, ms);
    std::printf("%-40s %9.2f ms   %s\n", what, ms, note);
}

void goal(const char* what, double ms, double goalMs) {
    keep(what, ms);
    std::printf("%-40s %9.2f ms   goal <= %.0f ms: %s\n", what, ms, goalMs, verdict(ms <= goalMs));
}

void ratio(const char* what, double ours, double client, double goalRatio) {
    keep(what, client);
    std::printf("%-40s %9.2f ms   ours/client %.2f, goal <= %.1f: %s\n", what, client,
                ours / client, goalRatio, verdict(ours / client <= goalRatio));
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const std::string database = argc > 1 ? argv[1] : "tav_bench_sales_100000";
    tav::db::Connection connection;
    connection.open(tav::test::privateServer(database));
    tav::ui::EditFlags flags;
    const std::string list = tav::sales::sql::kDocumentList.toStdString();

    tav::sales::SalesTab tab(connection, flags);
    tab.resize(1270, 620);
    tab.show();
    QApplication::processEvents();

    // Showing the tab: its first screen painted, then the whole list in place,
    // and how long the window stood still at most meanwhile (a timer due
    // every 5 ms, as in bench/stall), the rows before the first screen
    // arriving included.
    std::vector<double> firstScreen, whole;
    double stall = 0;
    for (int i = 0; i < 3; ++i) {
        Clock t;
        t.start();
        tab.TabSheet1Show();
        QApplication::processEvents();
        firstScreen.push_back(millis(t));
        Clock sinceTick;
        sinceTick.start();
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            stall = std::max(stall, millis(sinceTick) - 5);
            sinceTick.restart();
        });
        ticker.start(5);
        while (tab.documentList().loading())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QApplication::processEvents();
        whole.push_back(millis(t));
    }
    // What showing the tab needed, before this program reads the list again
    // below for the comparison with the client.
    const double tabPeak = peakMegabytes();
    // A picture of the tab as the user sees it on this database, to be looked at.
    if (const QString shot = qEnvironmentVariable("TAV_BENCH_SHOT"); !shot.isEmpty())
        tab.grab().save(shot);
    // Ours and the client's turn by turn, so that a busy moment of the shared
    // machine falls on both alike.
    const QString listScript = tav::sales::sql::kDocumentList + ";\n";
    std::vector<double> clientRuns, fetchRuns;
    for (int i = 0; i < 5; ++i) {
        clientRuns.push_back(clientMillis(database, listScript));
        fetchRuns.push_back(median(1, [&] { connection.query(list); }));
    }
    const double clientList = percentile(clientRuns, 0.5);
    const double fetch = percentile(fetchRuns, 0.5);

    const int moves = 200;
    std::vector<double> moveMs;
    std::vector<std::pair<qint64, qint64>> visited;
    tab.ZQuery1.moveTo(tab.ZQuery1.rowCount() / 2);
    QApplication::processEvents();
    for (int i = 0; i < moves; ++i) {
        Clock t;
        t.start();
        tab.ZQuery1.moveTo(tab.ZQuery1.row() + (i % 2 ? -1 : 2));
        QApplication::processEvents();
        moveMs.push_back(millis(t));
        visited.emplace_back(tab.ZQuery1.fieldByName("id").AsInteger(),
                             tab.ZQuery1.fieldByName("nr_kontrahenta").AsInteger());
    }
    QString script;
    for (const auto& [id, buyer] : visited)
        script += moveStatements(id, buyer);
    const double clientPerMove = clientMillis(database, script) / moves;
    const std::string limit = limitStatement().toStdString();
    const double limitOurs = median(20, [&] { connection.query(limit); });
    QString limitScript;
    for (int i = 0; i < 20; ++i)
        limitScript += limitStatement() + ";\n";
    const double limitClient = clientMillis(database, limitScript) / 20;

    const double moveMedian = percentile(moveMs, 0.5);
    const double moveP95 = percentile(moveMs, 0.95);
    const double firstMs = percentile(firstScreen, 0.5);
    const double wholeMs = percentile(whole, 0.5);
    std::printf("documents in the list %d (medians; the machine is shared, figures vary)\n",
                tab.ZQuery1.rowCount());
    goal("show the tab: first screen", firstMs, 100);
    // Past 100 000 documents the whole list is held to the client's time alone.
    if (tab.ZQuery1.rowCount() <= 100000)
        goal("show the tab: whole list", wholeMs, 500);
    else
        line("show the tab: whole list", wholeMs, "");
    ratio("  the list statement via mariadb", wholeMs, clientList, 1.0);
    line("  longest stall while the rest arrives", stall, "");
    line("fetch of the list, our db layer", fetch, "");
    ratio("  the same statement via mariadb", fetch, clientList, 1.0);
    goal("cursor move, median", moveMedian, 5);
    goal("cursor move, 95th percentile", moveP95, 10);
    ratio("  its 4 statements via mariadb", moveMedian, clientPerMove, 0.5);
    line("remaining-limit statement, ours", limitOurs, "(part of every move)");
    line("  the same via mariadb", limitClient, "");
    std::printf("%-40s %9.1f MB\n", "peak memory, showing the tab", tabPeak);
    // What the list's rows themselves take: the floor of the peak.
    const auto& rows = tab.ZQuery1.result();
    const double rowsMb =
        double(rows.textBytes() + rows.rowCount() * rows.columnCount() * 8) / 1048576.0;
    std::printf("%-40s %9.1f MB\n", "  of it the list's rows", rowsMb);
    keep("  the list's rows", rowsMb, "MB");
    keep("peak memory, showing the tab", tabPeak, "MB");
    const double peak = peakMegabytes();
    std::printf("%-40s %9.1f MB   (with the comparison fetch)\n", "peak resident memory", peak);
    keep("peak resident memory", peak, "MB");
    if (const QString file = qEnvironmentVariable("TAV_BENCH_FIGURES"); !file.isEmpty()) {
        std::ofstream out(file.toStdString());
        for (const auto& [name, value, unit] : figures)
            out << name << '\t' << value << '\t' << unit << '\n';
    }
    return 0;
}
