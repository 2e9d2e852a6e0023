/*
 * Declares a dialog that owns its generated form and ends as accepted when Button1Click runs.
 */
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TForm9;
}

namespace tav {

// The About window.
class TForm9 : public QDialog {
    Q_OBJECT
public:
    explicit TForm9(QWidget* owner = nullptr);
    // Defined in the .cpp, where Ui::TForm9 is complete; unique_ptr cannot delete an incomplete
    // type.
    ~TForm9() override;

    void FormCreate();
    void Button1Click() { accept(); }

private:
    std::unique_ptr<Ui::TForm9> ui_;
};

extern TForm9* Form9;

} // namespace tav
