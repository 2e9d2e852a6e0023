#pragma once

#include <QStringList>

namespace tav::ksef {

// Batch export without a window:
//   tavola --ksef ID FOLDER      writes FOLDER/f_<ID>_<yyyy>.xml
//   tavola --ksef-send ID        sends the "Faktura" to KSeF and prints its
//                                KSeF number (token: TAV_KSEF_TOKEN, else
//                                ksefapi.dat); 2 for wrong arguments
//   tavola --ksef-costs [OD DO]  fetches the firm's purchase invoices from
//                                KSeF (since the last fetch, or stored by
//                                KSeF between the dates) and makes every one
//                                that can be a cost; prints a summary
// with config.dat and setup.dat of the working directory, like --dump.
// When args hold no --ksef, handled is false and nothing happens; otherwise
// the result is the exit status: 0 written (the path on standard output),
// 1 otherwise (the Polish message on standard error).
// Call it before the QApplication is created; it needs no display.
int runKsefCommandLine(const QStringList& args, bool& handled);
int runKsefCommandLine(int argc, char** argv, bool& handled);

} // namespace tav::ksef
