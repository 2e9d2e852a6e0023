/*
 * Adds one unit of measure under a code the user types. The constructor empties the fields and
 * each show puts the focus on the code. Button1Click inserts only after WalidujFormularz has
 * passed every check, and accept() follows the insert, so an exception from the database leaves
 * before the dialog is accepted.
 */
#include "tjednostkim.h"

#include "ui_tjednostkim.h"

#include "dialogs.h"
#include "handlers.h"
#include "messageservice.h"
#include "stockqueries.h"

#include <QRegularExpressionValidator>
#include <QShowEvent>

namespace tav {

TJednostkiM* FormJednostkiM = nullptr;

TJednostkiM::TJednostkiM(QWidget* owner, db::Connection& connection)
    : QDialog(owner), ui_(std::make_unique<Ui::TJednostkiM>()), connection_(connection) {
    ui_->setupUi(this);
    setFixedSize(408, 226);
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) &
                   ~Qt::WindowMaximizeButtonHint);
    ui::centreOnScreen(this);

    // Up to three digits, so 0 to 999. An empty field also matches, which is why WalidujFormularz
    // tests for it separately.
    ui_->Edit1->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,3}")), ui_->Edit1));

    connect(ui_->Button1, &QPushButton::clicked, this,
            ui::handler(this, &TJednostkiM::Button1Click));
    connect(ui_->Button2, &QPushButton::clicked, this,
            ui::handler(this, &TJednostkiM::Button2Click));
    FormCreate();
}

TJednostkiM::~TJednostkiM() = default;

void TJednostkiM::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    ui::runOnOwnShow(e, [this] { FormShow(); });
}

// Runs once, from the constructor. FormShow does not clear anything, so an object shown a second
// time still holds the earlier text.
void TJednostkiM::FormCreate() {
    ui_->Edit1->clear();
    ui_->Edit2->clear();
    ui_->Edit3->clear();
}

void TJednostkiM::FormShow() {
    ui_->Edit1->setFocus();
}

bool TJednostkiM::WalidujFormularz() {
    auto refuse = [](const char* text, QLineEdit* field) {
        messages().message(QString::fromUtf8(text));
        field->setFocus();
        return false;
    };
    // Blanks are content: only a field with no character at all is empty.
    if (ui_->Edit1->text().isEmpty())
        return refuse("Kod nie może być pusty!", ui_->Edit1);
    // Asked only once the code is known not to be empty; a single returned row means it is taken.
    if (!connection_.query(stock::sql::kUnitExists, {{QStringLiteral("id"), ui_->Edit1->text()}})
             .empty())
        return refuse("Kod już istnieje!", ui_->Edit1);
    if (ui_->Edit2->text().isEmpty())
        return refuse("Skrót nie może być pusty!", ui_->Edit2);
    if (ui_->Edit3->text().isEmpty())
        return refuse("Nazwa nie może być pusta!", ui_->Edit3);
    return true;
}

void TJednostkiM::Button1Click() {
    if (!WalidujFormularz())
        return;
    // The parameter "nazwa" takes the short name from Edit2, while the full name from Edit3 goes
    // into "pnazwa". Swapping them would put full names into the unit lists.
    connection_.execute(stock::sql::kInsertUnit, {
                                                     {QStringLiteral("id"), ui_->Edit1->text()},
                                                     {QStringLiteral("nazwa"), ui_->Edit2->text()},
                                                     {QStringLiteral("pnazwa"), ui_->Edit3->text()},
                                                 });
    accept();
}

} // namespace tav
