#pragma once

#include "connection.h"
#include "dataset.h"

class QWidget;

namespace tav::sales {

// "Wyślij do KSeF" for the current row of the sales list: sends the
// "Faktura" off the GUI thread behind the "Proszę czekać" window (with
// "Przerwij") and says the KSeF number or why KSeF did not give one.
// Token and environment come from ksefapi.dat of the working folder.
void sendCurrentDocument(QWidget* parent, db::Connection& connection, const db::DataSet& salesList);

// The document may be changed: not a "Faktura" sent to KSeF. Otherwise the
// user is told why not (a correction is the way) and the answer is false.
bool mayChangeDocument(db::Connection& connection, const db::DataSet& salesList);

// The document's items and amounts may be changed: not a correction, and not
// a "Faktura" already issued (printed, exported or sent). Otherwise the user
// is told that a change goes through "Korekta", and the answer is false.
bool mayChangeItems(db::Connection& connection, const db::DataSet& salesList);

} // namespace tav::sales
