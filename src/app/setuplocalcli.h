#pragma once

#include <QStringList>

namespace tav::app {

// tavola --setup-local [--demo]: the database on this computer without a
// window, for scripted installs. handled is false when the arguments do not
// ask for it; otherwise the exit status (0 done, 1 failure, 2 wrong arguments).
int runSetupLocalCommandLine(const QStringList& args, bool& handled);

} // namespace tav::app
