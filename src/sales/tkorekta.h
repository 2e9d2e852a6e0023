#pragma once

#include "connection.h"
#include "correction.h"
#include "fa3writer.h"

#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class TKorekta;
}

namespace tav::sales {

// "Korekta": a corrective invoice for a "Faktura". Starts from the invoice as
// its latest correction left it (or as issued); the user changes quantities
// and prices, removes or adds lines, or corrects the buyer's data only, and
// gives the reason and the date. The corrected invoice stays as it is.
class TKorekta : public QDialog {
    Q_OBJECT
public:
    // KsefError with a Polish message when `invoiceId` cannot be corrected.
    TKorekta(QWidget* owner, db::Connection& connection, qint32 invoiceId,
             std::function<void(qint64 newId)> onCreated);
    ~TKorekta() override;

    Ui::TKorekta* form() const { return ui_.get(); }

    void ButtonDodajClick();
    void ButtonUsunClick();
    void ButtonPrzywrocClick();
    void ButtonZapiszClick();
    void UpdateSums();
    ksef::CorrectionTotals totalsOf(const correction::Request& r) const;

    // The request as the fields say it; empty `error` when it could be read.
    correction::Request collect(QString& error) const;

private:
    void addRow(const ksef::CorrectedLine& line);

    std::unique_ptr<Ui::TKorekta> ui_;
    db::Connection& connection_;
    qint32 invoiceId_;
    qint32 latestId_ = 0;
    ksef::Invoice base_;
    // Per table row: the line it started as (before empty for an added one).
    std::vector<ksef::CorrectedLine> rows_;
    std::function<void(qint64)> onCreated_;
    bool stored_ = false;
};

extern TKorekta* FormKorekta;

} // namespace tav::sales
