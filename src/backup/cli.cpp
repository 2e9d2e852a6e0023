#include "cli.h"

#include "autodump.h"
#include "connecterror.h"
#include "dbsettings.h"
#include "global.h"
#include "localdatabase.h"
#include "messageservice.h"
#include "schema.h"
#include "scopeexit.h"
#include "sqldump.h"
#include "sqlimport.h"
#include "verify.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>
#include <utility>

namespace tav {

namespace {

constexpr int kSuccess = 0;
constexpr int kFailure = 1;
constexpr int kUsage = 2;

struct Request {
    enum Kind { Dump, Import, Verify } kind;
    QString path;
    bool confirmed = false;
};

// In the order of Request::Kind.
const QStringList kOptions{QStringLiteral("--dump"), QStringLiteral("--import"),
                           QStringLiteral("--verify")};

// nullopt: the arguments are not a backup request, or a malformed one (usage set).
std::optional<Request> parse(const QStringList& args, bool& usage) {
    usage = false;
    std::optional<Request> request;
    bool yes = false;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const int kind = kOptions.indexOf(a);
        if (kind >= 0 && !request && i + 1 < args.size()) {
            request = Request{static_cast<Request::Kind>(kind), args[++i]};
        } else if (a == QLatin1String("--yes") && !yes) {
            yes = true;
        } else {
            usage = true;
        }
    }
    if (request && yes && request->kind != Request::Import)
        usage = true;
    if (!request || usage)
        return std::nullopt;
    request->confirmed = yes;
    return request;
}

bool mentionsBackup(const QStringList& args) {
    return std::any_of(kOptions.begin(), kOptions.end(),
                       [&](const QString& option) { return args.contains(option); });
}

void connectWithSettings(db::Connection& conn) {
    if (!QFileInfo(QStringLiteral("config.dat")).isFile())
        throw std::runtime_error("Brak pliku config.dat w folderze " +
                                 QDir::currentPath().toStdString());
    readConfigKeepingDamaged();
    WczytajSetup();
    // The client library fills empty values in from the system user: the
    // command line would then work on some other database as someone else.
    QStringList missing;
    if (settings().PHost.isEmpty())
        missing << QStringLiteral("serwer");
    if (settings().PUsername.isEmpty())
        missing << QStringLiteral("użytkownik");
    if (settings().PDatabase.isEmpty())
        missing << QStringLiteral("baza danych");
    if (!missing.isEmpty())
        throw std::runtime_error(
            (QStringLiteral("Plik config.dat nie podaje danych połączenia (brak: ") +
             missing.join(QStringLiteral(", ")) +
             QStringLiteral("). Uzupełnij je w oknie „Ustawienia” programu."))
                .toStdString());
    const db::ConnectionSettings s = currentConnectionSettings();
    try {
        ensureLocalDatabaseRunning();
        conn.open(s);
    } catch (const db::DbError& e) {
        const db::ConnectFailure why = db::describeConnectFailure(e, s);
        throw std::runtime_error((QStringLiteral("Błąd połączenia z bazą danych: ") +
                                  settings().PHost + QStringLiteral("/") + settings().PDatabase +
                                  QStringLiteral("\n") + why.text + QStringLiteral("\n") +
                                  why.details)
                                     .toStdString());
    }
}

// "Wczytano 42% kopii (84 z 196 MB)" on one line of a terminal, rewritten as
// the percentage grows; nothing when standard error is a file or a pipe
// (a cron job's mail should not fill with progress lines).
class TerminalProgress {
public:
    TerminalProgress() : shown_(isatty(STDERR_FILENO) == 1) {}
    ~TerminalProgress() {
        if (last_ >= 0)
            std::fputs("\n", stderr);
    }
    void operator()(qint64 read, qint64 total) {
        const int percent = total > 0 ? static_cast<int>(read * 100 / total) : 100;
        if (!shown_ || percent == last_)
            return;
        last_ = percent;
        constexpr qint64 kMB = 1024 * 1024;
        std::fprintf(stderr, "\rWczytano %d%% kopii (%lld z %lld MB)", percent,
                     static_cast<long long>(read / kMB), static_cast<long long>(total / kMB));
        std::fflush(stderr);
    }

private:
    bool shown_;
    int last_ = -1;
};

// Ctrl-C, a cron job's time-out (SIGTERM) and a closed terminal (SIGHUP) ask
// the running operation to stop at its next step, so that it ends as a
// failure does: no partial file, no scratch copy, the import's tables whole.
// The handler only writes the signal into a pipe; a thread of its own turns
// that into a stop request, which a handler may not do itself.
class StopOnSignals {
public:
    StopOnSignals() {
        if (::pipe2(pipe_, O_CLOEXEC) != 0)
            return; // no pipe: the signals keep their default effect
        writeEnd_ = pipe_[1];
        struct sigaction action {};
        action.sa_handler = &StopOnSignals::handle;
        sigemptyset(&action.sa_mask);
        for (size_t i = 0; i < kSignals.size(); ++i)
            ::sigaction(kSignals[i], &action, &previous_[i]);
        watcher_ = std::thread([this] {
            char signal = 0;
            for (;;) {
                const ssize_t n = ::read(pipe_[0], &signal, 1);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n != 1 || signal == 0)
                    return;
                source_.request_stop();
            }
        });
    }
    ~StopOnSignals() {
        if (!watcher_.joinable())
            return;
        for (size_t i = 0; i < kSignals.size(); ++i)
            ::sigaction(kSignals[i], &previous_[i], nullptr);
        const char end = 0;
        while (::write(pipe_[1], &end, 1) < 0 && errno == EINTR) {
        }
        watcher_.join();
        writeEnd_ = -1;
        ::close(pipe_[0]);
        ::close(pipe_[1]);
    }
    StopOnSignals(const StopOnSignals&) = delete;
    StopOnSignals& operator=(const StopOnSignals&) = delete;

    std::stop_token token() const { return source_.get_token(); }

private:
    static constexpr std::array<int, 3> kSignals{SIGINT, SIGTERM, SIGHUP};
    static void handle(int signal) {
        const char c = static_cast<char>(signal);
        const int saved = errno;
        if (writeEnd_ >= 0)
            (void)!::write(writeEnd_, &c, 1);
        errno = saved;
    }
    static inline volatile sig_atomic_t writeEnd_ = -1;

    int pipe_[2] = {-1, -1};
    std::array<struct sigaction, 3> previous_{};
    std::stop_source source_;
    std::thread watcher_;
};

int dump(const QString& folder) {
    if (!QFileInfo(folder).isDir()) {
        messages().error(backup::missingFolderMessage(folder));
        return kFailure;
    }
    db::Connection conn;
    connectWithSettings(conn);
    const QString file = backup::dumpFileName(folder, QDateTime::currentDateTime());
    // A dump of the same second is never replaced: the name may get a suffix.
    const StopOnSignals stopper;
    const QString written = backup::dumpDatabase(conn, file, {}, stopper.token());
    messages().message(backup::dumpFinishedMessage(written));
    return kSuccess;
}

// Connects, runs `operation` on the file with progress on the terminal, and
// reports its outcome: (success, the text to show).
template <class Operation> int runOnFile(const QString& file, Operation operation) {
    db::Connection conn;
    connectWithSettings(conn);
    std::pair<bool, QString> outcome;
    {
        const StopOnSignals stopper;
        TerminalProgress progress; // its line ends before the outcome is printed
        outcome = operation(conn, file, progress, stopper.token());
    }
    if (!outcome.first) {
        messages().error(outcome.second);
        return kFailure;
    }
    messages().message(outcome.second);
    return kSuccess;
}

int import(const QString& file, bool confirmed) {
    if (file.isEmpty()) {
        messages().error(QStringLiteral("Nie wybrano pliku!"));
        return kFailure;
    }
    if (!QFileInfo(file).isFile()) {
        messages().error(QStringLiteral("Plik ") + file + QStringLiteral("\nnie istnieje!"));
        return kFailure;
    }
    if (!confirmed) {
        // Nobody can answer the window's question here; --yes is the answer.
        messages().error(QStringLiteral("Czy na pewno chcesz wczytać kopię danych?\n"
                                        "Bieżące dane zostaną nadpisane!\n"
                                        "Import nie został wykonany: potwierdź go opcją --yes."));
        return kFailure;
    }
    return runOnFile(file, [](db::Connection& conn, const QString& f, TerminalProgress& progress,
                              std::stop_token stop) {
        if (!backup::isCutOffDump(f) && backup::databaseHoldsData(conn))
            messages().message(
                QStringLiteral("Bieżące dane zapisano w automatycznej kopii: ") +
                backup::writeAutomaticDump(conn, QStringLiteral("przed_wczytaniem")));
        const backup::ImportResult result =
            backup::importDump(conn, f, std::ref(progress), std::move(stop));
        return std::pair{result.status == backup::ImportResult::Done, result.message()};
    });
}

int verify(const QString& file) {
    if (!QFileInfo(file).isFile()) {
        messages().error(QStringLiteral("Plik ") + file + QStringLiteral("\nnie istnieje!"));
        return kFailure;
    }
    return runOnFile(file, [](db::Connection& conn, const QString& f, TerminalProgress& progress,
                              std::stop_token stop) {
        const backup::VerifyResult result =
            backup::verifyDump(conn, f, std::ref(progress), std::move(stop));
        return std::pair{result.ok(), result.message()};
    });
}

} // namespace

int runWithoutWindow(const std::function<int()>& operation) {
    std::unique_ptr<QCoreApplication> app;
    static int argc = 1;
    static char name[] = "tavola";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        app = std::make_unique<QCoreApplication>(argc, argv);

    ConsoleMessageService console;
    setMessageService(&console);
    const ScopeExit reset{[] {
        // The operation's sessions are closed by now: a server this run
        // started stops unless a window still works on it.
        leaveLocalDatabase();
        setMessageService(nullptr);
    }};
    try {
        return operation();
    } catch (const std::exception& e) {
        messages().error(QString::fromUtf8(e.what()));
        return kFailure;
    }
}

int runBackupCommandLine(const QStringList& args, bool& handled) {
    handled = mentionsBackup(args);
    if (!handled)
        return kSuccess;
    return runWithoutWindow([&] {
        bool usage = false;
        const std::optional<Request> request = parse(args, usage);
        if (!request) {
            messages().error(QStringLiteral("Użycie: tavola --dump FOLDER\n"
                                            "       tavola --import PLIK --yes\n"
                                            "       tavola --verify PLIK"));
            return kUsage;
        }
        switch (request->kind) {
        case Request::Dump:
            return dump(request->path);
        case Request::Import:
            return import(request->path, request->confirmed);
        case Request::Verify:
            return verify(request->path);
        }
        return kUsage;
    });
}

void connectWithWorkingDirectorySettings(db::Connection& conn) {
    connectWithSettings(conn);
    // Work on documents needs this version's tables. The window upgrades an
    // older database after an automatic dump; a cron line does not do it unasked.
    switch (db::schemaState(conn)) {
    case db::SchemaState::Current:
        return;
    case db::SchemaState::Empty:
        throw std::runtime_error("Baza danych nie ma tabel programu. Uruchom program Tavola "
                                 "(albo tavola --setup-local), aby je utworzyć.");
    case db::SchemaState::Older:
        throw std::runtime_error("Baza danych ma starszą wersję struktury. Uruchom program "
                                 "Tavola: zaktualizuje ją po zapisaniu automatycznej kopii.");
    case db::SchemaState::Newer:
        throw std::runtime_error("Baza danych ma nowszą wersję struktury niż ten program. "
                                 "Zaktualizuj program Tavola.");
    }
}

int runBackupCommandLine(int argc, char** argv, bool& handled) {
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return runBackupCommandLine(args, handled);
}

} // namespace tav
