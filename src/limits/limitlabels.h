#pragma once

#include "limitstatus.h"

#include <QObject>

class QBoxLayout;
class QLabel;

namespace tav::limits {

// The remaining-limit labels of the sales tab: the month's, designed in the
// tab (DBText2 / DBText3), and the quarter's, added under them here with the
// same look, the two rows in aligned columns. Amounts are in Polish notation; a negative remainder
// turns red with a "przekroczono" note; the tooltips name the months and sale dates counted.
class LimitLabels : public QObject {
    Q_OBJECT
public:
    // row holds monthRemaining, slash and monthLimit; they and the new labels
    // take their place in it.
    LimitLabels(db::Connection& connection, QLabel* monthRemaining, QLabel* slash,
                QLabel* monthLimit, QBoxLayout* row);

    // All amounts blank.
    void clear();
    // The month and quarter of today; read from the database only after a
    // change (LimitStatus::changed) or in a new month, off the GUI thread:
    // the labels keep what they show until the figures arrive.
    void show(const QDate& today);
    // Figures for the labels are still on their way.
    bool reading() const { return awaited_ != 0; }

    QLabel* quarterRemaining() const { return DBTextKwartal; }
    QLabel* quarterLimit() const { return DBTextKwartalLimit; }

private:
    struct Pair {
        QLabel* remaining;
        QLabel* limit;
        QLabel* note;
        QString designedStyle;
    };
    void showFigures(const QDate& today, const std::optional<LimitFigures>& figures);
    void showPeriod(Pair& pair, const PeriodFigures* figures, const QString& tooltip);

    db::Connection& connection_;
    LimitStatus status_;
    unsigned requests_ = 0; // reads started by show()
    unsigned awaited_ = 0;  // the one whose answer counts; 0: none on its way
    Pair month_{};
    Pair quarter_{};
    QLabel* LabelMiesiac = nullptr;
    QLabel* LabelKwartal = nullptr;
    QLabel* DBTextKwartal = nullptr;
    QLabel* DBTextKwartalLimit = nullptr;
};

} // namespace tav::limits
