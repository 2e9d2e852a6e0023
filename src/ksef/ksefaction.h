#pragma once

#include "connection.h"
#include "dataset.h"

#include <functional>

namespace tav::ksef {

// "Eksport do KSeF (XML)" for the current row of the sales list (columns
// "R.Dok", "ID"): writes f_<id>_<yyyy>.xml into the documents folder
// PDirectory and says where. A document of another kind gets a message
// that only a "Faktura" goes to KSeF. Failures pass on as errors with a
// Polish message; nothing is written then. The reading, checking and writing
// run inside `offGuiThread` (a window passes ui::runBusy, which keeps it
// answering); an empty one runs them here.
using WorkRunner = std::function<void(const std::function<void()>& work)>;
void exportCurrentDocument(db::Connection& connection, const db::DataSet& salesList,
                           const WorkRunner& offGuiThread = {});

} // namespace tav::ksef
