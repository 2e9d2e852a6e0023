#include "limitlabels.h"

#include "polishformat.h"

#include <QBoxLayout>
#include <QLabel>

namespace tav::limits {

namespace {

const QString kOver = QStringLiteral("przekroczono");
const QString kOverStyle = QStringLiteral("font-weight: bold; color: rgb(230, 0, 0);");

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
    return QStringLiteral("\nSprzedaż netto w tym okresie: %1 zł.").arg(fmt::groupedMoney(p.sales));
}

} // namespace

LimitLabels::LimitLabels(db::Connection& connection, QLabel* monthRemaining, QLabel* monthLimit,
                         QBoxLayout* row)
    : QObject(monthRemaining), status_(connection) {
    QWidget* parent = monthRemaining->parentWidget();
    LabelMiesiac = caption(QStringLiteral("Miesiąc:"), "LabelMiesiac", parent);
    LabelKwartal = caption(QStringLiteral("Kwartał:"), "LabelKwartal", parent);
    DBTextKwartal = sameAs(monthRemaining, "DBTextKwartal", parent);
    DBTextKwartalLimit = sameAs(monthLimit, "DBTextKwartalLimit", parent);
    QLabel* slash = caption(QStringLiteral("/"), "LabelKwartalUkosnik", parent);
    slash->setStyleSheet(QStringLiteral("font-weight: bold;"));
    month_ = {monthRemaining, monthLimit, overNote("LabelPrzekroczonoMc", parent),
              monthRemaining->styleSheet()};
    quarter_ = {DBTextKwartal, DBTextKwartalLimit, overNote("LabelPrzekroczonoKw", parent),
                DBTextKwartal->styleSheet()};

    // Caption before the month's pair, the rest after it, in reading order.
    row->insertWidget(row->indexOf(monthRemaining), LabelMiesiac);
    int at = row->indexOf(monthLimit) + 1;
    row->insertWidget(at++, month_.note);
    row->insertSpacing(at++, 16);
    for (QWidget* w : {static_cast<QWidget*>(LabelKwartal), static_cast<QWidget*>(DBTextKwartal),
                       static_cast<QWidget*>(slash), static_cast<QWidget*>(DBTextKwartalLimit),
                       static_cast<QWidget*>(quarter_.note)})
        row->insertWidget(at++, w);
}

void LimitLabels::clear() {
    showPeriod(month_, nullptr, {});
    showPeriod(quarter_, nullptr, {});
}

void LimitLabels::show(const QDate& today) {
    const std::optional<LimitFigures>& f = status_.of(today);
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
    const bool over = known && *p->remaining < 0;
    pair.remaining->setText(known ? fmt::groupedMoney(*p->remaining) : QString());
    pair.limit->setText(known ? fmt::groupedMoney(*p->limit) : QString());
    pair.remaining->setStyleSheet(over ? kOverStyle : pair.designedStyle);
    pair.note->setVisible(over);
    for (QLabel* label : {pair.remaining, pair.limit, pair.note})
        label->setToolTip(tooltip);
    QLabel* captionLabel = &pair == &month_ ? LabelMiesiac : LabelKwartal;
    captionLabel->setToolTip(tooltip);
}

} // namespace tav::limits
