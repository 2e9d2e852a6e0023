// Stands in for the program's main(): the command line runs before any
// window exists, and without a backup option the program would start its
// windows (here: exit status 3).
#include "cli.h"

int main(int argc, char* argv[]) {
    bool handled = false;
    const int status = tav::runBackupCommandLine(argc, argv, handled);
    return handled ? status : 3;
}
