// Times the sales tab on a large database: showing the tab, and moving the
// cursor one row (items, remaining limit, buyer and the document view), next
// to the same statements sent through the mariadb command-line client.
#include "buildconfig.h"
#include "salesqueries.h"
#include "salestab.h"
#include "testdb.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryFile>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <vector>

using Clock = QElapsedTimer;

static double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// The four statements of one cursor move, as the client would send them.
static QString moveStatements(qint64 id, qint64 buyer) {
    const QDate today = QDate::currentDate();
    const QString mm = QString("%1").arg(today.month(), 2, 10, QChar('0'));
    QString items = tav::sales::sql::kItems;
    items.replace(":xid", QString::number(id));
    QString buyerSql = tav::sales::sql::kBuyer;
    buyerSql.replace(":ID", QString::number(buyer));
    return items + ";\n" + tav::sales::sql::remainingLimit(mm, QString::number(today.year())) + ";\n" +
           buyerSql + ";\n" + tav::sales::sql::kPaymentForms + "\n";
}

static double clientMillis(const std::string& database, const QString& script) {
    QTemporaryFile file;
    file.open();
    file.write(script.toUtf8());
    file.flush();
    QProcess p;
    p.setStandardInputFile(file.fileName());
    p.setStandardOutputFile(QProcess::nullDevice());
    Clock t;
    t.start();
    p.start("mariadb", {"--no-defaults", "-u", "tav", QString("-p") + tav::build::kDefaultDbPassword,
                        QString::fromStdString(database)});
    p.waitForFinished(-1);
    return double(t.nsecsElapsed()) / 1e6;
}

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const std::string database = argc > 1 ? argv[1] : "tav_bench_sales";
    tav::db::Connection connection;
    connection.open(tav::test::privateServer(database));
    tav::ui::EditFlags flags;

    tav::sales::SalesTab tab(connection, flags);
    tab.resize(1270, 620);
    tab.show();
    QApplication::processEvents();

    Clock t;
    t.start();
    tab.TabSheet1Show();
    QApplication::processEvents();
    const double showMs = double(t.nsecsElapsed()) / 1e6;

    // The list statement alone, through our connection, for comparison.
    t.restart();
    const auto list = connection.query(tav::sales::sql::kDocumentList.toStdString());
    const double fetchMs = double(t.nsecsElapsed()) / 1e6;
    t.restart();
    const auto direct = connection.executeDirect(tav::sales::sql::kDocumentList.toStdString());
    const double directMs = double(t.nsecsElapsed()) / 1e6;

    const int moves = 200;
    std::vector<double> moveMs;
    std::vector<std::pair<qint64, qint64>> visited;
    tab.ZQuery1.moveTo(tab.ZQuery1.rowCount() / 2);
    for (int i = 0; i < moves; ++i) {
        t.restart();
        tab.ZQuery1.moveTo(tab.ZQuery1.row() + (i % 2 ? -1 : 2));
        QApplication::processEvents();
        moveMs.push_back(double(t.nsecsElapsed()) / 1e6);
        visited.emplace_back(tab.ZQuery1.fieldByName("id").AsInteger(),
                             tab.ZQuery1.fieldByName("nr_kontrahenta").AsInteger());
    }

    QString script;
    for (const auto& [id, buyer] : visited)
        script += moveStatements(id, buyer);
    const double clientPerMove = clientMillis(database, script) / moves;
    const double clientList = clientMillis(database, tav::sales::sql::kDocumentList + ";\n");

    const double median = percentile(moveMs, 0.5);
    const double p95 = percentile(moveMs, 0.95);
    std::printf("documents in the list            %d\n", tab.ZQuery1.rowCount());
    std::printf("show the sales tab               %8.1f ms   (goal < 500 ms)\n", showMs);
    std::printf("  document list via mariadb      %8.1f ms   ratio %.2f\n", clientList, showMs / clientList);
    std::printf("  document list, prepared fetch  %8.1f ms (%zu rows)\n", fetchMs, list.rowCount());
    std::printf("  document list, text protocol   %8.1f ms (%zu rows)\n", directMs, direct.rowCount());
    std::printf("cursor move, median              %8.2f ms   (goal < 16 ms)\n", median);
    std::printf("cursor move, 95th percentile     %8.2f ms\n", p95);
    std::printf("same 4 statements via mariadb    %8.2f ms   ratio median/client %.2f (goal <= 1.5)\n",
                clientPerMove, median / clientPerMove);
    return 0;
}
