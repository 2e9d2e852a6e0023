/*
 * Checks the program's arguments and carries out the --pdf command. The check walks the list once,
 * with two tables telling how many values follow each option, and returns a Polish message for the
 * first problem found or an empty string. The --pdf run looks up the document's kind and date,
 * builds the file name from them, writes the PDF and prints its path. The two functions share no
 * state and do not call each other, so the run tests its ID and folder itself.
 */
#include "commandline.h"

#include "cli.h"
#include "messageservice.h"
#include "salesdocpdf.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <map>

namespace tav::app {

namespace {

// Each mode and how many arguments follow it.
const std::map<QString, int>& modes() {
    // The count tells the check how many arguments to skip. The 0 of --ksef-costs is raised to 2
    // there when dates follow.
    static const std::map<QString, int> m{
        {QStringLiteral("--dump"), 1},        {QStringLiteral("--import"), 1},
        {QStringLiteral("--verify"), 1},      {QStringLiteral("--ksef"), 2},
        {QStringLiteral("--ksef-send"), 1},   {QStringLiteral("--pdf"), 2},
        {QStringLiteral("--setup-local"), 0}, {QStringLiteral("--ksef-costs"), 0},
    };
    return m;
}

// Qt's own options for the window (-platform offscreen and the like) with the
// number of values each takes.
const std::map<QString, int>& qtOptions() {
    static const std::map<QString, int> m{
        {QStringLiteral("-platform"), 1},        {QStringLiteral("-style"), 1},
        {QStringLiteral("-display"), 1},         {QStringLiteral("-geometry"), 1},
        {QStringLiteral("-qwindowgeometry"), 1}, {QStringLiteral("-qwindowtitle"), 1},
        {QStringLiteral("-plugin"), 1},          {QStringLiteral("-reverse"), 0},
    };
    return m;
}

} // namespace

QString commandLineProblem(const QStringList& args) {
    QString mode;
    bool yes = false, demo = false, qt = false;
    // Starts at 1, since the first entry is the program's own name.
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--yes")) {
            if (yes)
                return QStringLiteral("Opcja --yes podana dwa razy.");
            yes = true;
            continue;
        }
        if (a == QLatin1String("--demo")) {
            if (demo)
                return QStringLiteral("Opcja --demo podana dwa razy.");
            demo = true;
            continue;
        }
        int values = -1;
        if (const auto m = modes().find(a); m != modes().end()) {
            if (!mode.isEmpty())
                return QStringLiteral("Opcje %1 i %2 wykluczają się.").arg(mode, a);
            mode = a;
            values = m->second;
        } else if (const auto q = qtOptions().find(a); q != qtOptions().end()) {
            qt = true;
            values = q->second;
        } else {
            return QStringLiteral("Nieznana opcja „%1”.").arg(a);
        }
        // A value starting with two dashes is taken for the next option, so "--dump --yes" lacks
        // its argument. A single dash passes.
        for (int k = 1; k <= values; ++k) {
            if (i + k >= args.size() || args[i + k].startsWith(QLatin1String("--")))
                return QStringLiteral("Brak argumentu opcji %1.").arg(a);
        }
        // --ksef-costs takes a date range or nothing.
        if (a == QLatin1String("--ksef-costs") && i + 1 < args.size() &&
            !args[i + 1].startsWith(QLatin1String("-"))) {
            // One date alone is refused, and an argument with a leading dash does not count as a
            // date. Whether the two are real dates is not tested here.
            if (i + 2 >= args.size() || args[i + 2].startsWith(QLatin1String("-")))
                return QStringLiteral(
                    "Opcja --ksef-costs przyjmuje dwie daty (OD DO) albo żadnej.");
            values = 2;
        }
        // Steps over the values; the loop's own ++i then steps over the option.
        i += values;
    }
    // Tested after the loop because the order is free: --yes may stand before or after --import.
    if (yes && mode != QLatin1String("--import"))
        return QStringLiteral("Opcja --yes dotyczy tylko --import.");
    if (demo && mode != QLatin1String("--setup-local"))
        return QStringLiteral("Opcja --demo dotyczy tylko --setup-local.");
    if (qt && !mode.isEmpty())
        return QStringLiteral("Opcje okna nie dotyczą polecenia %1.").arg(mode);
    return {};
}

// The caller must look at handled first: the 0 returned without --pdf only means that there was
// nothing to do.
int runPdfCommandLine(const QStringList& args, bool& handled) {
    handled = args.contains(QLatin1String("--pdf"));
    if (!handled)
        return 0;
    return runWithoutWindow([&] {
        const qsizetype at = args.indexOf(QLatin1String("--pdf"));
        bool ok = false;
        // Too few arguments leave ok false, and so does an ID that is no number or does not fit 32
        // bits; all of them end in the usage message.
        const qint32 id = at + 2 < args.size() ? args[at + 1].toInt(&ok) : 0;
        if (!ok || id <= 0) {
            messages().error(QStringLiteral("Użycie: tavola --pdf ID FOLDER"));
            return 2;
        }
        const QString folder = args[at + 2];
        if (!QFileInfo(folder).isDir()) {
            messages().error(QStringLiteral("Folder nie istnieje: ") + folder);
            return 1;
        }
        db::Connection conn;
        connectWithWorkingDirectorySettings(conn);
        const db::ResultSet doc = conn.query(
            "SELECT rodz_dok, data FROM tav_sprzedaz WHERE id = :Id", {{QStringLiteral("Id"), id}});
        // Tested before the row is read for the file name, so an unknown ID creates no file.
        if (doc.empty()) {
            messages().error(
                QStringLiteral("Nie ma dokumentu sprzedaży o identyfikatorze %1.").arg(id));
            return 1;
        }
        const QString path = pdf::salesDocumentFileName(
            QDir(folder).absolutePath(), doc.text(0, "rodz_dok"), id, doc.date(0, "data"));
        pdf::GeneratePDF(conn, path, id);
        // Standard output gets only the path and a newline, in UTF-8, and only after the PDF has
        // been generated.
        std::fputs((path + QLatin1Char('\n')).toUtf8().constData(), stdout);
        std::fflush(stdout);
        return 0;
    });
}

} // namespace tav::app
