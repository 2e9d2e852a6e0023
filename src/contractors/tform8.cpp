#include "tform8.h"

namespace tav {

TForm8* Form8 = nullptr;

TForm8::TForm8(QWidget* owner, db::Connection& connection, qint64 documentId)
    : ContractorPicker(owner, connection, documentId, QStringLiteral("TForm8"),
                       QStringLiteral("UPDATE tav_sprzedaz\n"
                                      "SET nr_kontrahenta = :idkontr\n"
                                      "WHERE id = :IdDok ;")) {}

} // namespace tav
