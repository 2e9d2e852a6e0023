#include "tlimitadd.h"

#include "ui_tlimitadd.h"

#include "dialogs.h"
#include "handlers.h"
#include "limitgrid.h"
#include "limitqueries.h"
#include "limitstatus.h"
#include "messageservice.h"
#include "money.h"

#include <QDate>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QRegularExpressionValidator>

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace tav {

TLimitAdd* FormLimitAdd = nullptr;

namespace {

const QString kNotANumber = QStringLiteral("Wprowadź poprawną liczbę (np. 1,23)");

// A month's amount is typed with a comma, or pasted in any form the number
// fields read; never with more decimals than the column keeps.
Money amountIn(const QLineEdit* edit) {
    const MoneyReading reading = readMoney(edit->text());
    if (!reading)
        throw std::runtime_error(reading.error.toStdString());
    return *reading.value;
}

int wholeNumberIn(const QLineEdit* edit) {
    bool ok = false;
    const int value = edit->text().trimmed().toInt(&ok);
    if (!ok)
        throw std::runtime_error(QStringLiteral("„%1” nie jest poprawną liczbą całkowitą")
                                     .arg(edit->text())
                                     .toStdString());
    return value;
}

} // namespace

TLimitAdd::TLimitAdd(QWidget* owner, db::Connection& connection)
    : QDialog(owner), ui_(std::make_unique<Ui::TLimitAdd>()), connection_(connection) {
    ui_->setupUi(this);
    months_ = {ui_->Edit1, ui_->Edit2, ui_->Edit3, ui_->Edit4,  ui_->Edit5,  ui_->Edit6,
               ui_->Edit7, ui_->Edit8, ui_->Edit9, ui_->Edit10, ui_->Edit11, ui_->Edit12};
    quarters_ = {ui_->Edit15, ui_->Edit16, ui_->Edit17, ui_->Edit18};
    ui_->Edit13->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), ui_->Edit13));
    connect(ui_->Button1, &QPushButton::clicked, this, ui::handler(this, &TLimitAdd::Button1Click));
    connect(ui_->Button2, &QPushButton::clicked, this, ui::handler(this, &TLimitAdd::Button2Click));
    FormCreate();
}

TLimitAdd::~TLimitAdd() = default;

void TLimitAdd::FormCreate() {
    const QString zero = Money().text();
    for (QLineEdit* edit : months_) {
        edit->setText(zero);
        edit->installEventFilter(this);
    }
    for (QLineEdit* edit : quarters_) {
        edit->setText(zero);
        edit->installEventFilter(this);
    }
    ui_->Edit14->setText(zero);

    // The current year until it has limits, then the year after the last one;
    // an empty table would otherwise propose the year 1.
    const db::ResultSet years = connection_.query(limits::sql::kYears.toStdString());
    const qint64 current = QDate::currentDate().year();
    qint64 last = 0;
    bool hasCurrent = false;
    for (size_t i = 0; i < years.rowCount(); ++i) {
        last = std::max(last, years.integer(i, 0));
        hasCurrent = hasCurrent || years.integer(i, 0) == current;
    }
    ui_->Edit13->setText(QString::number(hasCurrent || last > current ? last + 1 : current));

    ui::centreOnScreen(this);
}

bool TLimitAdd::eventFilter(QObject* watched, QEvent* event) {
    auto* edit = qobject_cast<QLineEdit*>(watched);
    const auto quarter = std::find(quarters_.begin(), quarters_.end(), edit);
    if (!edit || (std::find(months_.begin(), months_.end(), edit) == months_.end() &&
                  quarter == quarters_.end()))
        return QDialog::eventFilter(watched, event);

    if (event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        for (QChar ch : text) {
            QChar key = ch;
            OnlyDoubleKeyPress(edit, key);
            if (key.isNull())
                return true;
        }
    } else if (event->type() == QEvent::FocusOut && isVisible() && !returningFocus_) {
        // Losing the focus to a message box or another application is not
        // leaving the field.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
            if (quarter != quarters_.end())
                ui::guarded([this, q = int(quarter - quarters_.begin())] { QuarterExit(q); });
            else if (edit == ui_->Edit1)
                ui::guarded([this] { Edit1Exit(); });
            else
                ui::guarded([this, edit] { Edit2Exit(edit); });
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TLimitAdd::OnlyDoubleKeyPress(QLineEdit* Sender, QChar& Key) {
    // Control characters (Backspace, Enter, Ctrl+…) are editing, not text.
    if (Key.category() == QChar::Other_Control)
        return;
    const QChar comma = QLatin1Char(',');
    if (!Key.isDigit() || Key.unicode() > 127) {
        if (Key != comma) {
            Key = QChar();
            return;
        }
    }
    // The typed character replaces the selection, so the rules look at what
    // is left of the text around the caret.
    QString text = Sender->text();
    int caret = Sender->cursorPosition();
    if (Sender->hasSelectedText()) {
        caret = Sender->selectionStart();
        text.remove(caret, int(Sender->selectedText().size()));
    }
    const qsizetype commaAt = text.indexOf(comma);
    if (Key == comma) {
        if (commaAt >= 0)
            Key = QChar();
        return;
    }
    // At most two decimals: no third digit anywhere behind the comma.
    if (commaAt >= 0 && caret > commaAt && text.size() - commaAt - 1 >= 2)
        Key = QChar();
}

bool TLimitAdd::IsValidDouble(const QLineEdit* Edit) const {
    return bool(readMoney(Edit->text()));
}

bool TLimitAdd::checkLeftField(QLineEdit* edit) {
    if (IsValidDouble(edit))
        return true;
    messages().message(kNotANumber);
    returningFocus_ = true;
    edit->setFocus(Qt::OtherFocusReason);
    returningFocus_ = false;
    return false;
}

void TLimitAdd::updateSum() {
    Money sum;
    for (int q = 0; q < 4; ++q) {
        Money quarter;
        for (int m = 3 * q; m < 3 * q + 3; ++m)
            quarter += amountIn(months_[size_t(m)]);
        quarters_[size_t(q)]->setText(quarter.text());
        sum += quarter;
    }
    // The year stays the sum of its twelve months, whichever way they were filled.
    ui_->Edit14->setText(sum.text());
}

void TLimitAdd::fillQuarter(int quarter, Money amount) {
    const Money share = Money::fromGrosze(amount.grosze() / 3);
    for (int i = 0; i < 3; ++i) {
        const Money month = i < 2 ? share : amount - share - share;
        months_[size_t(3 * quarter + i)]->setText(month.text());
    }
}

void TLimitAdd::QuarterExit(int quarter) {
    QLineEdit* edit = quarters_[size_t(quarter)];
    // A quarter only passed through on the way to another field shows the
    // sum of its months; it must not fill them again.
    if (!edit->isModified())
        return;
    if (!checkLeftField(edit))
        return;
    const Money amount = amountIn(edit);
    // The I quarter fills the year, as January does.
    for (int q = quarter; q < (quarter == 0 ? 4 : quarter + 1); ++q)
        fillQuarter(q, amount);
    updateSum();
}

void TLimitAdd::Edit1Exit() {
    if (!checkLeftField(ui_->Edit1))
        return;
    for (QLineEdit* edit : months_)
        if (edit != ui_->Edit1)
            edit->setText(ui_->Edit1->text());
    updateSum();
}

void TLimitAdd::Edit2Exit(QLineEdit* Sender) {
    if (!checkLeftField(Sender))
        return;
    updateSum();
}

void TLimitAdd::Button1Click() {
    const int year = wholeNumberIn(ui_->Edit13);
    const db::ResultSet years = connection_.query(limits::sql::kYears.toStdString());
    for (size_t r = 0; r < years.rowCount(); ++r) {
        if (years.integer(r, 0) == year) {
            messages().message(QStringLiteral("Rok ") + ui_->Edit13->text() +
                               QStringLiteral(" jest już w bazie!"));
            return;
        }
    }
    db::Params params{{QStringLiteral("rok"), year},
                      {QStringLiteral("limit_rok"), amountIn(ui_->Edit14).decimalText()}};
    for (int m = 1; m <= 12; ++m)
        params.insert(QStringLiteral("m") + limits::monthField(m),
                      amountIn(months_[size_t(m - 1)]).decimalText());
    connection_.execute(limits::sql::kInsertYear.toStdString(), params);
    limits::LimitStatus::changed();
    accept();
}

} // namespace tav
