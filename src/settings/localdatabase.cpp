#include "localdatabase.h"

#include "global.h"
#include "privateserver.h"
#include "schema.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <atomic>

namespace tav {

namespace {

constexpr const char* kDatabase = "tav";
constexpr const char* kUser = "tav";

std::atomic<bool> usedHere{false};

std::string randomPassword() {
    // Hex only: the password is spelled into CREATE USER, which takes no
    // bound parameter, so it must not be able to carry a quote.
    QByteArray bytes(24, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()),
                                          bytes.size() / sizeof(quint32));
    return bytes.toHex().toStdString();
}

} // namespace

bool usesLocalDatabase() {
    return settings().PHost == kLocalDatabaseHost;
}

void loadDemoData(db::Connection& connection) {
    // The demo's explicit ids would collide with real documents.
    const db::ResultSet count = connection.query("SELECT COUNT(*) FROM tav_sprzedaz");
    if (count.integer(0, 0) > 0)
        throw db::DbError("Baza danych zawiera już dokumenty: danych przykładowych nie wczytano.");
    connection.executeDirect(demoSql());
}

LocalDatabase setUpLocalDatabase(bool demo, const std::function<void(const QString&)>& status) {
    auto say = [&](const QString& text) {
        if (status)
            status(text);
    };
    db::PrivateServer server;
    say(QStringLiteral("Uruchamianie serwera bazy danych…"));
    server.start();
    usedHere = true;

    LocalDatabase result{kDatabase, kUser, randomPassword()};
    {
        say(QStringLiteral("Tworzenie bazy danych i użytkownika…"));
        db::Connection admin;
        admin.open(server.adminSettings());
        admin.executeDirect("CREATE DATABASE IF NOT EXISTS `tav` CHARACTER SET utf8mb4 "
                            "COLLATE utf8mb4_polish_ci");
        const std::string account = std::string("'") + kUser + "'@'localhost'";
        admin.executeDirect("CREATE USER IF NOT EXISTS " + account + " IDENTIFIED BY '" +
                            result.password + "'");
        admin.executeDirect("ALTER USER " + account + " IDENTIFIED BY '" + result.password + "'");
        // All databases: checking a backup restores it into a scratch
        // database beside this one, under an account of its own that this
        // user makes and drops. The server serves this user alone.
        admin.executeDirect("GRANT ALL PRIVILEGES ON *.* TO " + account + " WITH GRANT OPTION");
    }
    db::Connection conn;
    conn.open(server.settingsFor(result.database, result.user, result.password));
    db::upgradeSchema(conn, [&](const db::SchemaStep& step) {
        say(QStringLiteral("Tworzenie tabel (krok %1)…").arg(step.version));
    });
    if (demo) {
        const db::ResultSet count = conn.query("SELECT COUNT(*) FROM tav_sprzedaz");
        if (count.integer(0, 0) == 0) {
            say(QStringLiteral("Wczytywanie danych przykładowych…"));
            loadDemoData(conn);
        }
    }
    return result;
}

void saveLocalDatabaseSettings(const LocalDatabase& db) {
    if (QFileInfo::exists(QStringLiteral("config.dat")))
        readConfigKeepingDamaged();
    else
        AssignFirstRunDefaults();
    settings().PHost = kLocalDatabaseHost;
    settings().PDatabase = QString::fromStdString(db.database);
    settings().PUsername = QString::fromStdString(db.user);
    settings().PPassword = QString::fromStdString(db.password);
    ZapiszDane();
}

void ensureLocalDatabaseRunning(const std::function<bool()>& stopRequested) {
    if (!usesLocalDatabase())
        return;
    db::PrivateServer server;
    if (!server.isInitialised())
        throw db::DbError(("Baza danych na tym komputerze nie istnieje (brak folderu " +
                           server.dataFolder() + "). Utwórz ją poleceniem: tavola --setup-local")
                              .toStdString());
    server.start(stopRequested);
    usedHere = true;
}

void leaveLocalDatabase() {
    if (!usedHere.exchange(false))
        return;
    try {
        db::PrivateServer().stopIfUnused();
    } catch (const std::exception&) {
        // A server that cannot be asked is stopped by the next copy's check
        // or the system's shutdown; the program ends either way.
    }
}

} // namespace tav
