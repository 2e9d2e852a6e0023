/*
 * Creates and saves the local database from the command line, sending the stages and the result
 * through messages() while runWithoutWindow runs the work and supplies the exit status.
 */
#include "setuplocalcli.h"

#include "cli.h"
#include "localdatabase.h"
#include "messageservice.h"
#include "privateserver.h"

namespace tav::app {

int runSetupLocalCommandLine(const QStringList& args, bool& handled) {
    handled = args.contains(QStringLiteral("--setup-local"));
    if (!handled)
        return 0;
    return runWithoutWindow([&] {
        const QStringList rest = args.mid(1);
        const bool demo = rest.contains(QStringLiteral("--demo"));
        // With --demo two arguments must follow the program name, otherwise one, in either order;
        // --setup-local --quiet makes 2 against 1 and ends with status 2.
        if (rest.size() != (demo ? 2 : 1)) {
            messages().error(QStringLiteral("Użycie: tavola --setup-local [--demo]"));
            return 2;
        }
        const LocalDatabase created =
            setUpLocalDatabase(demo, [](const QString& stage) { messages().message(stage); });
        saveLocalDatabaseSettings(created);
        messages().message(
            QStringLiteral("Baza danych na tym komputerze jest gotowa: ") +
            db::PrivateServer().dataFolder() +
            (demo ? QStringLiteral(" (z danymi przykładowymi).") : QStringLiteral(".")));
        return 0;
    });
}

} // namespace tav::app
