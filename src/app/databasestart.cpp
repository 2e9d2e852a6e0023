/*
 * Brings the program from having no database, or one with unsuitable tables, to one it can work
 * on. At the first start the answer from a modal window decides between creating a database on
 * this computer and leaving the choice of a server to the caller. Later, on an open connection,
 * the schema state decides between going on, creating tables, upgrading after a dump and refusing.
 * Long work runs inside ui::runBusy, and the outcome goes back as an enum or a bool for the caller
 * to act on.
 */
#include "databasestart.h"

#include "asynctask.h"
#include "autodump.h"
#include "handlers.h"
#include "localdatabase.h"
#include "messageservice.h"
#include "schema.h"
#include "twyborbazy.h"

namespace tav::app {

namespace {

// Server codes for a statement the user has no right to run.
constexpr unsigned kDbAccessDenied = 1044;
constexpr unsigned kTableAccessDenied = 1142;
constexpr unsigned kSpecificAccessDenied = 1227;

// Only these codes lead to the message with the GRANT statement; prepareSchema passes other
// database errors on.
bool isMissingRight(const db::DbError& e) {
    return e.code() == kDbAccessDenied || e.code() == kTableAccessDenied ||
           e.code() == kSpecificAccessDenied;
}

// 'user'@'host' as the server knows the session, for a GRANT to copy.
QString accountOf(db::Connection& conn) {
    try {
        const QString who = conn.query("SELECT CURRENT_USER()").text(0, 0);
        // The last @ is the separator, since a user name may hold one itself: anna@biuro@localhost
        // gives at = 10 and becomes 'anna@biuro'@'localhost'.
        const qsizetype at = who.lastIndexOf(QLatin1Char('@'));
        // An empty user name puts the @ at 0 and falls through to the account built from the
        // settings.
        if (at > 0)
            return QStringLiteral("'%1'@'%2'").arg(who.left(at), who.mid(at + 1));
    } catch (const db::DbError&) {
    }
    // Also reached when the query fails, so the caller's message can still be built. The host is
    // then %, which stands for any host; followed by a quote, it is no place marker for arg.
    return QStringLiteral("'%1'@'%'").arg(QString::fromStdString(conn.settings().user));
}

void reportMissingRights(db::Connection& conn, const db::DbError& e) {
    const QString database = QString::fromStdString(conn.settings().database);
    messages().errorWithDetails(
        QStringLiteral("Użytkownik bazy danych nie ma uprawnień do tworzenia i zmiany tabel "
                       "w bazie „%1”.\n"
                       "Administrator serwera bazy danych (np. użytkownik root) powinien wykonać:\n"
                       "GRANT ALL PRIVILEGES ON `%1`.* TO %2;\n"
                       "Potem uruchom program ponownie.")
            .arg(database, accountOf(conn)),
        QString::fromUtf8(e.what()));
}

// The step's version serves as the position, measured against the required version and not against
// the number of steps left: version 4 with 7 required shows as "krok 4 z 7" and sets the bar to 4
// of 7.
void upgradeInWindow(QWidget* owner, db::Connection& conn) {
    ui::runBusy(owner, QStringLiteral("Tworzenie tabel bazy danych…"), [&](ui::Progress& p) {
        db::upgradeSchema(conn, [&](const db::SchemaStep& step) {
            p.setText(QStringLiteral("Aktualizacja bazy danych: krok %1 z %2 (%3)…")
                          .arg(step.version)
                          .arg(db::requiredSchemaVersion())
                          .arg(QString::fromUtf8(step.name.data(), step.name.size())));
            p.setValue(step.version, db::requiredSchemaVersion());
        });
    });
}

} // namespace

FirstStart chooseDatabaseAtFirstStart(QWidget* owner) {
    // Not ui::showModal: the answer is read before the window goes.
    std::unique_ptr<TWyborBazy> window(new TWyborBazy(owner));
    WyborBazy = window.get();
    window->exec();
    // Both answers are copied out before the window is destroyed; WyborBazy is then cleared so
    // that no pointer to it remains.
    const TWyborBazy::Choice choice = window->choice();
    const bool demo = window->demo();
    window.reset();
    WyborBazy = nullptr;
    switch (choice) {
    case TWyborBazy::Choice::Local:
        // A failed or cancelled creation turns into Network, so the caller opens the settings
        // window, where a server can be named.
        return setUpLocalDatabaseWithWindow(owner, demo) ? FirstStart::Local : FirstStart::Network;
    case TWyborBazy::Choice::Network:
        return FirstStart::Network;
    case TWyborBazy::Choice::Quit:
        break;
    }
    return FirstStart::Quit;
}

bool setUpLocalDatabaseWithWindow(QWidget* owner, bool demo) {
    try {
        const LocalDatabase created = ui::runBusy(
            owner, QStringLiteral("Tworzenie bazy danych na tym komputerze…"),
            [demo](ui::Progress& p) {
                return setUpLocalDatabase(demo, [&p](const QString& stage) { p.setText(stage); });
            });
        // Comes after the creation has returned, so a creation that throws skips the save.
        saveLocalDatabaseSettings(created);
        return true;
    } catch (const ui::Cancelled&) {
        // Cancelling gives false as a failure does, but without a message.
        return false;
    } catch (const std::exception& e) {
        messages().errorWithDetails(
            QStringLiteral("Nie udało się utworzyć bazy danych na tym komputerze. Możesz wybrać "
                           "serwer bazy danych w sieci w oknie „Ustawienia”."),
            QString::fromUtf8(e.what()));
        return false;
    }
}

// Needs an open connection; on false connectOnce closes it again. Both version numbers are read
// before the try, so even a missing right met there goes to the caller and not to the GRANT
// message.
bool prepareSchema(QWidget* owner, db::Connection& conn) {
    const QString database = QString::fromStdString(conn.settings().database);
    const int have = db::schemaVersion(conn);
    const int need = db::requiredSchemaVersion();
    try {
        switch (db::schemaState(conn)) {
        case db::SchemaState::Current:
            return true;
        case db::SchemaState::Newer:
            messages().error(
                QStringLiteral("Baza danych „%1” pochodzi z nowszej wersji programu Tavola "
                               "(wersja bazy %2, ten program obsługuje wersję %3).\n"
                               "Zainstaluj nowszą wersję programu; ta wersja nie może na niej "
                               "pracować, żeby niczego nie zepsuć.")
                    .arg(database)
                    .arg(have)
                    .arg(need));
            return false;
        case db::SchemaState::Empty:
            if (messages().question(QStringLiteral("Baza danych „%1” jest pusta.\n"
                                                   "Czy utworzyć w niej tabele programu?")
                                        .arg(database)) != Answer::Yes)
                return false;
            upgradeInWindow(owner, conn);
            return true;
        case db::SchemaState::Older: {
            if (messages().question(
                    QStringLiteral(
                        "Baza danych „%1” ma starszą wersję (%2) niż wymaga program (%3).\n"
                        "Czy zaktualizować ją teraz? Najpierw zostanie zapisana "
                        "automatyczna kopia w folderze %4.")
                        .arg(database)
                        .arg(have)
                        .arg(need)
                        .arg(backup::automaticDumpFolder())) != Answer::Yes)
                return false;
            // The dump must be finished before the upgrade starts: if writing it throws,
            // upgradeInWindow is not reached and the tables keep their old version.
            const QString dump =
                ui::runBusy(owner, QStringLiteral("Zapisywanie kopii przed aktualizacją…"),
                            [&](ui::Progress& p) {
                                return backup::writeAutomaticDump(
                                    conn, QStringLiteral("przed_aktualizacja"),
                                    [&p](int position, int count) { p.setValue(position, count); });
                            });
            upgradeInWindow(owner, conn);
            messages().message(QStringLiteral("Baza danych została zaktualizowana do wersji %1.\n"
                                              "Kopia sprzed aktualizacji: %2")
                                   .arg(need)
                                   .arg(dump));
            return true;
        }
        }
    } catch (const db::DbError& e) {
        if (isMissingRight(e)) {
            reportMissingRights(conn, e);
            return false;
        }
        // In connectOnce this leaves ready false, which closes the connection.
        throw;
    }
    return false;
}

} // namespace tav::app
