#pragma once

#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class TForm3;
}

namespace tav {

// The system settings window: connection, output folder, firm data, logo and
// the registry key, all stored in config.dat.
class TForm3 : public QDialog {
    Q_OBJECT
public:
    // afterFailure: opened because connecting failed (dialog border, no owner).
    explicit TForm3(QWidget* owner = nullptr, bool afterFailure = false);
    ~TForm3() override;

    void FormCreate();
    void FormShow();
    void ButtonZapiszClick();
    void Button2Click() { reject(); }
    void Button4Click();
    void Button1Click();
    void Button3Click();
    void EdNrKontaChange();

    Ui::TForm3* form() const { return ui_.get(); }

    // Groups up to 26 digits as a Polish account number: 12 3456 7890 ...
    static QString formatNrb(const QString& text);

    // File and folder choosers; tests replace them.
    std::function<QString()> chooseLogoFile;
    std::function<QString(const QString& start)> chooseDirectory;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void showKsefSettings();
    void saveKsefSettings();
    bool hasKsefToken_ = false;
    void loadLogo(const QString& path);

    std::unique_ptr<Ui::TForm3> ui_;
    bool formatting_ = false;
};

extern TForm3* Form3;

} // namespace tav
