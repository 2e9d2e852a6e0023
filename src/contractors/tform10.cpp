#include "tform10.h"

namespace tav {

TForm10* Form10 = nullptr;

TForm10::TForm10(QWidget* owner, db::Connection& connection, qint64 costId)
    : ContractorPicker(owner, connection, costId, QStringLiteral("TForm10"),
                       QStringLiteral("UPDATE tav_koszty\n"
                                      "SET id_kontrahenta = :idkontr\n"
                                      "WHERE id = :IdDok ;")) {}

} // namespace tav
