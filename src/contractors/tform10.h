#pragma once

#include "contractorpicker.h"

namespace tav {

// Changes the supplier of one cost (tav_koszty.id_kontrahenta).
class TForm10 : public ContractorPicker {
    Q_OBJECT
public:
    TForm10(QWidget* owner, db::Connection& connection, qint64 costId);
};

extern TForm10* Form10;

} // namespace tav
