// How long the GUI thread's event loop stands still while each long action
// runs on the sales-bench database (100 000 documents): a timer due every
// 5 ms records how late it fires, from the click until the action's handler
// has returned. The actions are driven through their real windows; the
// registry is a stand-in that answers after two seconds.
//
//   bench_stall DATABASE   (run by bench/stall/run.sh from a folder with fonts/)
#include "global.h"
#include "guiapp.h"
#include "handlers.h"
#include "printhelper.h"
#include "registrystandin.h"
#include "salestab.h"
#include "tdodajklienta.h"
#include "testdb.h"
#include "troczne_zsprz.h"
#include "ui_tdodajklienta.h"
#include "ui_troczne_zsprz.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int kTickMs = 5;
constexpr double kGoalMs = 50;

struct Stall {
    double longestMs = 0;
    double endedAtMs = 0; // when the longest stall ended, from the click
    double totalMs = 0;
};

// Clicks once the loop runs, so that everything the click does on the GUI
// thread (before, inside and after the busy window) falls between two ticks.
Stall measure(const std::function<void()>& click) {
    // The window's own first paint is not the action's doing.
    {
        QEventLoop settle;
        QTimer::singleShot(200, &settle, &QEventLoop::quit);
        settle.exec();
    }
    Stall stall;
    QElapsedTimer sinceTick, total;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const double late = double(sinceTick.nsecsElapsed()) / 1e6 - kTickMs;
        if (late > stall.longestMs) {
            stall.longestMs = late;
            stall.endedAtMs = total.isValid() ? double(total.nsecsElapsed()) / 1e6 : 0;
        }
        sinceTick.restart();
    });
    QEventLoop loop;
    QTimer::singleShot(20, [&] {
        total.start();
        click();
        stall.totalMs = double(total.nsecsElapsed()) / 1e6;
        // One more tick, so that a stall at the very end is counted too.
        QTimer::singleShot(2 * kTickMs, &loop, &QEventLoop::quit);
    });
    sinceTick.start();
    ticker.start(kTickMs);
    loop.exec();
    return stall;
}

void report(const char* what, const Stall& s, const QString& outcome) {
    std::printf("%-36s %6.1f ms at %5.0f of %5.0f ms  goal <= %.0f ms: %-7s %s\n", what,
                s.longestMs, s.endedAtMs, s.totalMs, kGoalMs,
                s.longestMs <= kGoalMs ? "met" : "NOT met", outcome.toUtf8().constData());
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::string database = argc > 1 ? argv[1] : "tav_bench_sales_100000";
    tav::db::Connection connection;
    connection.open(tav::test::privateServer(database));
    tav::test::RecordedMessages shown;
    auto outcome = [&] {
        return shown->shown().empty()
                   ? QStringLiteral("(no message)")
                   : QStringLiteral("[") + shown->lastText().left(60) + QStringLiteral("]");
    };
    tav::settings().PDirectory = QDir::current().filePath(QStringLiteral("dokumenty"));
    QDir().mkpath(tav::settings().PDirectory);
    tav::pdf::setDocumentOpener([](const QString&) { return true; });
    std::printf("longest stall of the event loop while the action runs (tick %d ms)\n", kTickMs);

    {
        tav::test::RegistryStandIn registry;
        registry.start();
        registry.useFromClient();
        tav::settings().PBFApiKey = QStringLiteral("0123456789abcdef0123456789abcdef");
        tav::TDodajKlienta dialog(nullptr, connection, {});
        dialog.show();
        dialog.form()->EdNIP->setText(QStringLiteral("1000000118"));
        const Stall s = measure([&] { dialog.form()->Button1->click(); });
        report("company lookup, registry takes 2 s", s,
               dialog.form()->EdNazwa->text().isEmpty() ? outcome() : QStringLiteral("(filled)"));
        registry.stop();
    }
    {
        shown->clear();
        tav::TRoczneZSprz window(nullptr, connection);
        window.show();
        window.form()->Edit1->setText(QString::number(QDate::currentDate().year()));
        const Stall s = measure([&] { window.form()->Button1->click(); });
        report("annual sales statement", s, outcome());
    }
    {
        shown->clear();
        tav::ui::EditFlags flags;
        tav::sales::SalesTab tab(connection, flags);
        tab.resize(1270, 620);
        tab.show();
        tab.TabSheet1Show();
        while (tab.documentList().loading())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        tab.ZQuery1.locate("R.Dok", QStringLiteral("f"));
        // The generated buyers' NIPs are counters, which the FA(3) schema
        // refuses; this buyer gets a valid one for the run.
        const qint64 buyer = tab.ZQuery1.fieldByName("nr_kontrahenta").AsInteger();
        const QString nip =
            connection.query("SELECT NIP FROM tav_kontrahenci WHERE id = :id", {{"id", buyer}})
                .text(0, 0);
        connection.execute("UPDATE tav_kontrahenci SET NIP = '1234563218' WHERE id = :id",
                           {{"id", buyer}});
        tav::settings().PFirma1 = QStringLiteral("Ogrody Kowalski");
        tav::settings().PNIP = QStringLiteral("6793941745");
        tav::settings().PVat = false;
        tav::settings().PCity = QStringLiteral("Skawina");
        tav::settings().PPodstawaZwolnienia = QStringLiteral("art. 113 ust. 1 ustawy o VAT");
        tav::settings().PAddress1 = QStringLiteral("ul. Ogrodowa 12");
        tav::settings().PAddress2 = QStringLiteral("32-050 Skawina");
        const Stall s = measure([&] { tav::ui::guarded([&] { tab.BitBtn2Click(); }); });
        report("KSeF export of an invoice", s, outcome());
        connection.execute("UPDATE tav_kontrahenci SET NIP = :nip WHERE id = :id",
                           {{"nip", nip}, {"id", buyer}});
    }
    return 0;
}
