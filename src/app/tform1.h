#pragma once

#include "connection.h"
#include "editflags.h"
#include "tabcontent.h"

#include "databasestart.h"
#include <QLabel>

#include <QMainWindow>

#include <functional>
#include <memory>
#include <optional>

namespace Ui {
class TForm1;
}
class QFrame;

namespace tav {

// The main window: frame, menu, tabs, wait panel and the program's only
// database connection, on which every window runs its statements.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Size rules applied to a monitor; fills PScreenWidth/PScreenHeight as a side effect.
    static QSize windowSizeFor(const QSize& monitor);

    void FormCreate();
    void FormShow();
    // New system settings take effect: hides the window, runs its creation
    // again and shows it, which queues a connection start with them.
    void restart();
    void FixPageControl();
    void DelayedStartDBConnection();
    void StartDBConnection();
    void ShowWaitPanel();
    void HideWaitPanel();
    void Log(const QString& msg);
    void TabSheet1Show();
    void TabSheet2Show();
    void TabSheet3Show();
    void TabSheet4Show();

    void MenuItem1Click() {}
    void MenuItem2Click();
    void MenuItem3Click();
    void MenuItem4Click();
    void MenuItem6Click();
    void MenuItem7Click();
    void MenuItem9Click();
    void MenuItem10Click();
    void MenuItemOtworzForm3Click();

    db::Connection ZConnection1;
    ui::EditFlags flags; // FModified and FOczekujeZapisu, shared by the four tabs
    bool& FModified = flags.FModified;
    bool& FOczekujeZapisu = flags.FOczekujeZapisu;

    Ui::TForm1* form() const { return ui_.get(); }

    // Tabs register their contents here; the frame runs their show handlers
    // and opens their queries once connected.
    void setTabContent(int tab, ui::TabContent* content);

    // Seams for tests: the monitor the size rules look at, and what happens
    // when the connection fails (by default the system settings window).
    std::optional<QRect> monitorOverride;
    std::function<void(bool afterFailure)> openSystemSettings;
    // The first start's question where the data live (app/databasestart.h).
    std::function<app::FirstStart(QWidget* owner)> chooseDatabase;
    // Closes the connection; at the end of the program, before the server on
    // this computer may stop.
    void closeConnection();

    // The keyboard's frequent actions, on the tab that is shown.
    void ActionNowyDokumentClick();
    void ActionDrukujClick();
    void ActionEdycjaClick();
    void ActionZapiszClick();
    void ActionAnulujClick();
    void ActionSzukajClick();

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    QRect monitor() const;
    void showSystemSettings(bool afterFailure);
    void buildStatusBar();
    void buildWaitPanel();
    void wireKeyboard();
    // A control of the shown tab by its design name, or nullptr.
    template <class W> W* onCurrentTab(const char* name) const;
    void currentTabChanged(int index);
    void runTabShow(int index);
    // At most one connection start waits in the queue: a restart from a
    // settings window and the show that opened it ask for one together.
    void queueConnectionStart();
    // One attempt: the server on this computer started when the settings
    // name it, the session opened, the tables brought to this program's
    // version. False after telling the user why not.
    bool connectOnce();
    // A settings file was written: changed connection or firm values take
    // effect as at program start.
    void settingsChanged();

    std::unique_ptr<Ui::TForm1> ui_;
    QFrame* PanelWait = nullptr;
    QLabel* LabelWait = nullptr;
    ui::TabContent* tabs_[4] = {};
    bool startQueued_ = false;
    // The config.dat values the open connection was started with.
    QByteArray connectedWith_;
};

extern TForm1* Form1;

} // namespace tav
