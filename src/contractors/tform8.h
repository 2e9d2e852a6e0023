#pragma once

#include "contractorpicker.h"

namespace tav {

// Changes the buyer of one sales document (tav_sprzedaz.nr_kontrahenta).
class TForm8 : public ContractorPicker {
    Q_OBJECT
public:
    TForm8(QWidget* owner, db::Connection& connection, qint64 documentId);
};

extern TForm8* Form8;

} // namespace tav
