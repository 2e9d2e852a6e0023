/*
 * Runs the KSeF jobs that are started from the command line: writing one document's file, sending
 * one document, or fetching purchases and booking them as costs. The entry point looks for an
 * option in the arguments, reports through `handled` whether there was one, and runs the matching
 * job inside runWithoutWindow. Each job checks its arguments before it opens a connection, and its
 * return value becomes the result of the call.
 */
#include "ksefcli.h"

#include "cli.h"
#include "fa3schema.h"
#include "global.h"
#include "ksefexport.h"
#include "ksefpurchases.h"
#include "ksefsend.h"
#include "ksefsettings.h"
#include "messageservice.h"

#include <QDir>
#include <QTextStream>

#include <cstdio>

namespace tav::ksef {

namespace {

constexpr int kSuccess = 0;
constexpr int kFailure = 1;

// Wrong arguments to send and fetchCosts; run answers them with kFailure instead.
constexpr int kUsage = 2;

// tavola --ksef-send ID: the number alone on standard output, so a script can
// take it as it is.
int send(const QStringList& args) {
    bool ok = false;
    // The program name counts, so `tavola --ksef-send 12` has three entries and the ID is args[2].
    // With another count `ok` stays false and the usage text follows.
    const qint32 id = args.size() == 3 ? args[2].toInt(&ok) : 0;
    if (!ok || id <= 0) {
        messages().error(QStringLiteral("Użycie: tavola --ksef-send ID"));
        return kUsage;
    }
    db::Connection conn;
    connectWithWorkingDirectorySettings(conn);
    const KsefSettings settings = loadKsefSettings(QDir::currentPath());
    ClientOptions options;
    options.environment = settings.environment;
    options.token = commandLineToken(settings);
    try {
        const QString number = sendDocument(conn, id, options);
        std::fputs(number.toUtf8().constData(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
        return kSuccess;
    } catch (const KsefFailure& f) {
        // Errors go through messages(), which leaves standard output to the number. Other
        // exception types pass on to the caller.
        messages().error(f.details().isEmpty() ? f.message()
                                               : f.message() + QLatin1Char('\n') + f.details());
        return kFailure;
    }
}

// Tries the formats in turn, so 2025-03-07 and 07.03.2025 give the same day. A day that does not
// exist, such as 30.02.2025, fits neither and gives nullopt.
std::optional<QDate> dateArgument(const QString& text) {
    for (const char* format : {"yyyy-MM-dd", "dd.MM.yyyy"})
        if (const QDate d = QDate::fromString(text, QLatin1String(format)); d.isValid())
            return d;
    return std::nullopt;
}

// tavola --ksef-costs [OD DO]: for cron, so everything fetched that can
// become a cost becomes one, and the summary says what was done.
int fetchCosts(const QStringList& args) {
    const qsizetype at = args.indexOf(QLatin1String("--ksef-costs"));
    const QStringList rest = args.mid(at + 1);
    FetchRequest request;
    if (!rest.isEmpty()) {
        // Both dates or none: one date, or three, leaves both ends empty and so ends in the usage
        // text. With no dates at all the request keeps its default range.
        request.from = rest.size() == 2 ? dateArgument(rest[0]) : std::nullopt;
        request.to = rest.size() == 2 ? dateArgument(rest[1]) : std::nullopt;
        if (!request.from || !request.to) {
            messages().error(QStringLiteral("Użycie: tavola --ksef-costs [OD DO] "
                                            "(daty RRRR-MM-DD lub DD.MM.RRRR)"));
            return kUsage;
        }
    }
    db::Connection conn;
    connectWithWorkingDirectorySettings(conn);
    const KsefSettings settings = loadKsefSettings(QDir::currentPath());
    // Qualified because the local `settings` hides the function of that name.
    request.firmNip = tav::settings().PNIP;
    request.client.environment = settings.environment;
    request.client.token = commandLineToken(settings);
    request.schemaDir = schemaDirectory();
    QTextStream out(stdout);
    // What was fetched before a failure is still turned into costs, so a
    // cut run loses nothing and the next one goes on from its mark.
    int status = kSuccess;
    try {
        const FetchSummary fetched = fetchPurchases(conn, request);
        out << QStringLiteral("Pobrano z KSeF: %1 nowych faktur zakupu (na liście KSeF: %2).\n")
                   .arg(fetched.downloaded)
                   .arg(fetched.listed);
    } catch (const KsefFailure& f) {
        messages().error(f.details().isEmpty() ? f.message()
                                               : f.message() + QLatin1Char('\n') + f.details());
        // Only the exit status remembers the failure; control goes on to the loop below.
        status = kFailure;
    }
    int added = 0, refused = 0;
    for (const PurchaseRow& row : purchaseList(conn, tav::settings().PNIP, false)) {
        // A refused purchase is listed with its reason and skipped. It does not change the exit
        // status.
        if (row.state == PurchaseState::Refused) {
            ++refused;
            // One arg() call with all the strings fills the places in a single pass, so a "%1"
            // inside a seller's name is not taken for a placeholder.
            out << QStringLiteral("Pominięto %1 (%2, KSeF %3): %4\n")
                       .arg(row.number, row.sellerName, row.ksefNumber, row.error);
            continue;
        }
        // Not caught here: an exception ends the loop, and the summary line is not printed.
        acceptPurchase(conn, row.ksefNumber, tav::settings().PVat);
        ++added;
        out << QStringLiteral("Dodano koszt: %1, %2, %3 %4%5\n")
                   .arg(row.number, row.sellerName, tav::settings().PVat ? row.net : row.gross,
                        tav::settings().PVat ? QStringLiteral("netto") : QStringLiteral("brutto"),
                        row.kind.startsWith(QLatin1String("KOR")) ? QStringLiteral(" (korekta)")
                                                                  : QString());
    }
    out << QStringLiteral("Dodano do kosztów: %1; nie do przyjęcia: %2.\n").arg(added).arg(refused);
    return status;
}

int run(const QStringList& args) {
    // Stricter than the dispatcher, which finds the option at any position: here it must come
    // first, followed by exactly an ID and a folder.
    if (args.size() != 4 || args[1] != QLatin1String("--ksef")) {
        messages().error(QStringLiteral("Użycie: tavola --ksef ID FOLDER"));
        return kFailure;
    }
    bool ok = false;
    const qint32 id = args[2].toInt(&ok);
    if (!ok || id <= 0) {
        messages().error(
            QStringLiteral("„%1” nie jest numerem identyfikacyjnym dokumentu.").arg(args[2]));
        return kFailure;
    }
    db::Connection conn;
    connectWithWorkingDirectorySettings(conn);
    const QString path = exportInvoice(conn, id, args[3]);
    messages().message(QStringLiteral("Zapisano plik KSeF: ") + path);
    return kSuccess;
}

} // namespace

int runKsefCommandLine(const QStringList& args, bool& handled) {
    const bool sending = args.contains(QLatin1String("--ksef-send"));
    const bool purchases = args.contains(QLatin1String("--ksef-costs"));
    // contains() compares whole arguments, so "--ksef-send" does not count as "--ksef". When
    // `handled` is false the returned kSuccess only means that nothing was run.
    handled = sending || purchases || args.contains(QLatin1String("--ksef"));
    if (!handled)
        return kSuccess;
    return runWithoutWindow([&] {
        // With several options present, costs go before sending, and sending before the file
        // export.
        return purchases ? fetchCosts(args) : sending ? send(args) : run(args);
    });
}

int runKsefCommandLine(int argc, char** argv, bool& handled) {
    QStringList args;
    // Arguments arrive in the system's local encoding, which matters for a folder name with Polish
    // letters.
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return runKsefCommandLine(args, handled);
}

} // namespace tav::ksef
