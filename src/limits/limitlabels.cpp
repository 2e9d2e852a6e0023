/*
 * Shows what is left of the month's and the quarter's sales limit in two aligned rows of labels,
 * fetching the figures without blocking the window. show() answers from the LimitStatus cache when
 * it can; otherwise it starts a background read whose callback fills the labels and then stores
 * the figures in that cache. Both ways end in showFigures, which builds the tooltips and hands
 * each period to showPeriod. awaited_ holds the number of the one read whose answer may still be
 * shown, and clear() gives it up.
 */
#include "limitlabels.h"

#include "asynctask.h"
#include "handlers.h"
#include "polishformat.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>

namespace tav::limits {

namespace {

const QString kOver = QStringLiteral("przekroczono");
const QString kOverStyle = QStringLiteral("font-weight: bold; color: rgb(230, 0, 0);");

// Copies the look of a designed label, so the quarter's amounts follow a change made to the
// month's in the form.
QLabel* sameAs(const QLabel* model, const char* name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setAlignment(model->alignment());
    label->setStyleSheet(model->styleSheet());
    label->setMinimumSize(model->minimumSize());
    return label;
}

QLabel* caption(const QString& text, const char* name, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

QLabel* overNote(const char* name, QWidget* parent) {
    QLabel* label = caption(kOver, name, parent);
    label->setStyleSheet(kOverStyle);
    label->hide();
    return label;
}

QString range(const PeriodFigures& p) {
    return QStringLiteral("od %1 do %2").arg(fmt::date(p.first), fmt::date(p.last));
}

QString salesLine(const PeriodFigures& p) {
    return QStringLiteral("\nSprzedaż netto w tym okresie: %1 zł.").arg(p.sales.groupedText());
}

} // namespace

// The month's remaining label is the QObject parent, so this object is deleted together with it.
LimitLabels::LimitLabels(db::Connection& connection, QLabel* monthRemaining, QLabel* slash,
                         QLabel* monthLimit, QBoxLayout* row)
    : QObject(monthRemaining), connection_(connection), status_(connection) {
    QWidget* parent = monthRemaining->parentWidget();
    LabelMiesiac = caption(QStringLiteral("Miesiąc:"), "LabelMiesiac", parent);
    LabelKwartal = caption(QStringLiteral("Kwartał:"), "LabelKwartal", parent);
    DBTextKwartal = sameAs(monthRemaining, "DBTextKwartal", parent);
    DBTextKwartalLimit = sameAs(monthLimit, "DBTextKwartalLimit", parent);
    QLabel* quarterSlash = caption(QStringLiteral("/"), "LabelKwartalUkosnik", parent);
    quarterSlash->setStyleSheet(slash->styleSheet());
    // The style sheets are saved here, before showPeriod can turn a label red, because they are
    // what it goes back to when the limit is no longer exceeded.
    month_ = {monthRemaining, monthLimit, overNote("LabelPrzekroczonoMc", parent),
              monthRemaining->styleSheet()};
    quarter_ = {DBTextKwartal, DBTextKwartalLimit, overNote("LabelPrzekroczonoKw", parent),
                DBTextKwartal->styleSheet()};

    // Month over quarter, in the place the month's labels had in the row.
    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(2);
    // The position has to be taken before the loop removes the label from the row; afterwards it
    // could not be found.
    const int at = row->indexOf(monthRemaining);
    QLabel* const rows[2][5] = {
        {LabelMiesiac, monthRemaining, slash, monthLimit, month_.note},
        {LabelKwartal, DBTextKwartal, quarterSlash, DBTextKwartalLimit, quarter_.note}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 5; ++c) {
            // For the labels created above, which were never in the row, this does nothing.
            row->removeWidget(rows[r][c]);
            grid->addWidget(rows[r][c], r, c);
        }
    row->insertLayout(at, grid);
}

void LimitLabels::clear() {
    awaited_ = 0; // an answer still on its way is not wanted any more
    showPeriod(month_, nullptr, {});
    showPeriod(quarter_, nullptr, {});
}

void LimitLabels::show(const QDate& today) {
    // A cache hit also gives up a read still running, so that its late answer cannot replace the
    // figures shown now.
    if (const auto* cached = status_.cachedFor(today)) {
        awaited_ = 0;
        showFigures(today, *cached);
        return;
    }
    if (!today.isValid()) {
        showFigures(today, std::nullopt);
        return;
    }
    // The month's sales grow with the data: read on a session of its own, off
    // the GUI thread. A later show() supersedes an answer still on its way.
    const unsigned generation = LimitStatus::generation();
    // With reads 1 and 2 both running, awaited_ is 2, so the answer of read 1 is dropped whichever
    // arrives first.
    const unsigned request = awaited_ = ++requests_;
    ui::runThenCallback<std::optional<LimitFigures>>(
        this,
        [settings = connection_.settings(), today](ui::Progress&) {
            db::Connection session;
            session.open(settings);
            return LimitStatus::read(session, today);
        },
        [this, today, generation, request](std::optional<LimitFigures> figures,
                                           std::exception_ptr error) {
            if (request != awaited_)
                return;
            // Cleared before the error check, so reading() turns false after a failed read too and
            // the labels keep what they showed.
            awaited_ = 0;
            if (error) {
                ui::reportException(error);
                return;
            }
            showFigures(today, figures);
            // Comes last because it moves the figures away, which showFigures still needs.
            status_.keep(today, generation, std::move(figures));
        });
}

void LimitLabels::showFigures(const QDate& today, const std::optional<LimitFigures>& f) {
    if (!f) {
        const QString none = QStringLiteral("Brak limitów sprzedaży na rok %1 (Menu → Ustawienia "
                                            "programu → Limity sprzedaży).")
                                 .arg(today.year());
        showPeriod(month_, nullptr, none);
        showPeriod(quarter_, nullptr, none);
        return;
    }
    showPeriod(month_, &f->month,
               QStringLiteral("%1: limit miesiąca minus sprzedaż netto dokumentów z datą "
                              "sprzedaży %2.")
                       .arg(f->month.name, range(f->month)) +
                   salesLine(f->month));
    showPeriod(quarter_, &f->quarter,
               QStringLiteral("%1 (%2): limit kwartału, czyli suma limitów tych trzech "
                              "miesięcy, minus sprzedaż netto dokumentów z datą sprzedaży %3.")
                       .arg(f->quarter.name, LimitStatus::quarterMonths(f->quarter.first),
                            range(f->quarter)) +
                   salesLine(f->quarter));
}

void LimitLabels::showPeriod(Pair& pair, const PeriodFigures* p, const QString& tooltip) {
    // Without a limit both amounts stay blank, as the month's did for a
    // month without one.
    const bool known = p && p->limit && p->remaining;
    // A remainder of exactly 0 is not over the limit. A period that is not binding, such as a
    // month of 2026, shows its negative remainder in the designed style and without the note.
    const bool over = known && *p->remaining < Money() && p->binding;
    pair.remaining->setText(known ? p->remaining->groupedText() : QString());
    pair.limit->setText(known ? p->limit->groupedText() : QString());
    // Setting a style sheet, even the same one, restyles and repaints the label.
    if (const QString style = over ? kOverStyle : pair.designedStyle;
        pair.remaining->styleSheet() != style)
        pair.remaining->setStyleSheet(style);
    pair.note->setVisible(over);
    for (QLabel* label : {pair.remaining, pair.limit, pair.note})
        label->setToolTip(tooltip);
    // The caption is chosen by address, so pair must be month_ or quarter_ itself; a copy of
    // month_ would set the tooltip of the quarter's caption.
    QLabel* captionLabel = &pair == &month_ ? LabelMiesiac : LabelKwartal;
    captionLabel->setToolTip(tooltip);
}

} // namespace tav::limits
