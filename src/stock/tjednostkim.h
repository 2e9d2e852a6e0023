#pragma once

#include "connection.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TJednostkiM;
}

namespace tav {

// Adds one unit of measure: the code the user chooses (its key), a short
// name shown in lists and on documents, and the full name.
class TJednostkiM : public QDialog {
    Q_OBJECT
public:
    TJednostkiM(QWidget* owner, db::Connection& connection);
    ~TJednostkiM() override;

    void FormCreate();
    void FormShow();
    // Shows the first failed check, puts the focus into its field and
    // returns false; true when the unit can be inserted.
    bool WalidujFormularz();
    void Button1Click();
    void Button2Click() { reject(); }

    Ui::TJednostkiM* form() const { return ui_.get(); }

protected:
    void showEvent(QShowEvent* e) override;

private:
    std::unique_ptr<Ui::TJednostkiM> ui_;
    db::Connection& connection_;
};

extern TJednostkiM* FormJednostkiM;

} // namespace tav
