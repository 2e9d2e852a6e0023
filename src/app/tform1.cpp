/*
 * Runs the main window: it owns the database connection, hands it with the shared edit flags to
 * four tab contents, and routes menu and keyboard commands to them. Starting goes from FormCreate,
 * which closes the old session and reads the settings, through showEvent to FormShow, which queues
 * StartDBConnection. That one retries connectOnce, with the settings window in between, until a
 * usable database is open, and only then lets the tabs open their queries. A change of the
 * connection settings goes through the same path again by way of restart. Queries are closed
 * before the connection wherever a session ends on purpose.
 */
#include "tform1.h"

#include "ui_tform1.h"

#include "asynctask.h"
#include "backup.h"
#include "connecterror.h"
#include "contractorstab.h"
#include "coststab.h"
#include "dbsettings.h"
#include "dialogs.h"
#include "ecswitch.h"
#include "global.h"
#include "handlers.h"
#include "limitstatus.h"
#include "localdatabase.h"
#include "messageservice.h"
#include "salestab.h"
#include "stocktab.h"
#include "tdodajtowar.h"
#include "tform3.h"
#include "tform6.h"
#include "tform9.h"
#include "troczne_zkoszt.h"
#include "troczne_zsprz.h"
#include "workfolder.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QShortcut>
#include <QShowEvent>
#include <QTextStream>

#include <iostream>
#include <iterator>

namespace tav {

// Set by createWindows and null again once that window is destroyed. With WA_DeleteOnClose this
// happens on closing, so code that runs after the event loop has to test it first.
TForm1* Form1 = nullptr;

// The tabs are created and registered before FormCreate, which loops over them. The hooks assigned
// near the end are called later, from FormShow and StartDBConnection.
TForm1::TForm1(QWidget* parent) : QMainWindow(parent), ui_(std::make_unique<Ui::TForm1>()) {
    ui_->setupUi(this);
    buildStatusBar();
    buildWaitPanel();

    connect(ui_->MenuItem2, &QAction::triggered, this, ui::handler(this, &TForm1::MenuItem2Click));
    connect(ui_->MenuItem3, &QAction::triggered, this, ui::handler(this, &TForm1::MenuItem3Click));
    connect(ui_->MenuItem4, &QAction::triggered, this, ui::handler(this, &TForm1::MenuItem4Click));
    connect(ui_->MenuItem5, &QAction::triggered, this,
            ui::handler(this, &TForm1::MenuItemOtworzForm3Click));
    connect(ui_->MenuItem6, &QAction::triggered, this, ui::handler(this, &TForm1::MenuItem6Click));
    connect(ui_->MenuItem7, &QAction::triggered, this, ui::handler(this, &TForm1::MenuItem7Click));
    connect(ui_->MenuItem9, &QAction::triggered, this, ui::handler(this, &TForm1::MenuItem9Click));
    connect(ui_->MenuItem10, &QAction::triggered, this,
            ui::handler(this, &TForm1::MenuItem10Click));
    connect(ui_->PageControl1, &QTabWidget::currentChanged, this, &TForm1::currentTabChanged);

    auto* salesTab = new sales::SalesTab(ZConnection1, flags, ui_->TabSheet1);
    ui_->TabSheet1->layout()->addWidget(salesTab);
    // The wait panel belongs to this window, so the sales tab gets two callbacks and needs no
    // pointer to the window.
    salesTab->showWaitPanel = [this] { ShowWaitPanel(); };
    salesTab->hideWaitPanel = [this] { HideWaitPanel(); };
    // The number must equal the page's index in PageControl1: runTabShow and onCurrentTab use that
    // index to pick the content.
    setTabContent(0, salesTab);
    connect(ui_->MenuItem11, &QAction::triggered, salesTab,
            ui::handler(salesTab, &sales::SalesTab::BitBtn2Click));
    auto* contractorsTab = new contractors::ContractorsTab(ZConnection1, flags, ui_->TabSheet2);
    ui_->TabSheet2->layout()->addWidget(contractorsTab);
    setTabContent(1, contractorsTab);
    auto* stockTab = new stock::StockTab(ZConnection1, flags, ui_->TabSheet3);
    ui_->TabSheet3->layout()->addWidget(stockTab);
    setTabContent(2, stockTab);
    // Item changes move stock: the stock list follows without touching the
    // shared edit flags (no question, no lost edits on the sales tab).
    salesTab->reloadStockList = [stockTab] { stockTab->ZQuery4.reopen(); };
    salesTab->newStockItem = [this](QWidget* owner) {
        ui::showModal(owner, FormDodajTowar, ZConnection1);
    };
    auto* costsTab = new costs::CostsTab(ZConnection1, flags, ui_->TabSheet4);
    ui_->TabSheet4->layout()->addWidget(costsTab);
    setTabContent(3, costsTab);

    wireKeyboard();
    // Queued: the settings window that saved finishes (and closes) first.
    connect(&settings(), &Settings::changed, this, &TForm1::settingsChanged, Qt::QueuedConnection);
    // FormShow calls this with false on a first start, StartDBConnection with true after each
    // failed attempt.
    openSystemSettings = [this](bool afterFailure) { showSystemSettings(afterFailure); };
    chooseDatabase = [](QWidget* owner) { return app::chooseDatabaseAtFirstStart(owner); };
    // Has to run before the first show, because FormShow decides by the PFirst value set here.
    FormCreate();
}

// The comparison keeps Form1 intact when a window other than the one it points to is destroyed.
TForm1::~TForm1() {
    if (Form1 == this)
        Form1 = nullptr;
}

namespace {

// The design names of what the keyboard reaches on each tab, in tab order.
struct TabKeys {
    const char* save;
    const char* editSwitch;
    const char* search; // nullptr: the tab has no search field
};
// The row number is the tab index, so the rows must stay in page order. The strings are object
// names looked up at run time: after renaming a widget in the form, its key does nothing and the
// compiler does not notice.
constexpr TabKeys kTabKeys[] = {
    {"Button3", "ECSwitch1", nullptr},
    {"Button8", "ECSwitch2", "EdKontrSearch"},
    {"Button10", "ECSwitch3", "Edit13"},
    {"Button13", "ECSwitch4", nullptr},
};

} // namespace

void TForm1::wireKeyboard() {
    connect(ui_->ActionNowyDokument, &QAction::triggered, this,
            ui::handler(this, &TForm1::ActionNowyDokumentClick));
    connect(ui_->ActionDrukuj, &QAction::triggered, this,
            ui::handler(this, &TForm1::ActionDrukujClick));
    connect(ui_->ActionEdycja, &QAction::triggered, this,
            ui::handler(this, &TForm1::ActionEdycjaClick));
    connect(ui_->ActionZapisz, &QAction::triggered, this,
            ui::handler(this, &TForm1::ActionZapiszClick));
    connect(ui_->ActionAnuluj, &QAction::triggered, this,
            ui::handler(this, &TForm1::ActionAnulujClick));
    connect(ui_->ActionSzukaj, &QAction::triggered, this,
            ui::handler(this, &TForm1::ActionSzukajClick));
    // Esc is shown in the menu but not taken as a shortcut: a cell editor or
    // an open list needs it first, and only an Esc nobody used reaches
    // keyPressEvent.
    ui_->ActionAnuluj->setText(ui_->ActionAnuluj->text() + QStringLiteral("\tEsc"));
    auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(menuKey, &QShortcut::activated, this,
            [this] { ui_->MainMenu1->setActiveAction(ui_->MenuItem1->menuAction()); });
}

// Finds a widget by object name and type anywhere below the current tab's content. The result is
// null for a null name, for index -1 when no page is current, for an index past the table and for
// a tab without content, so callers must test it. The contents are kept as ui::TabContent
// pointers; the dynamic_cast gets from there to the widget side that findChild needs.
template <class W> W* TForm1::onCurrentTab(const char* name) const {
    const int index = ui_->PageControl1->currentIndex();
    if (!name || index < 0 || index >= int(std::size(kTabKeys)) || !tabs_[index])
        return nullptr;
    auto* page = dynamic_cast<QWidget*>(tabs_[index]);
    return page ? page->findChild<W*>(QString::fromLatin1(name)) : nullptr;
}

// The tab is switched first because onCurrentTab searches only the current one. Coming from
// another tab, the switch also emits currentChanged, so runTabShow(0) has finished before the
// button is looked up and clicked.
void TForm1::ActionNowyDokumentClick() {
    ui_->PageControl1->setCurrentIndex(0);
    if (auto* b = onCurrentTab<QAbstractButton>("Button1"); b && b->isEnabled())
        b->click();
}

// Follows the same order as ActionNowyDokumentClick: sales tab first, then its button.
void TForm1::ActionDrukujClick() {
    ui_->PageControl1->setCurrentIndex(0);
    if (auto* b = onCurrentTab<QAbstractButton>("BitBtn1"); b && b->isEnabled())
        b->click();
}

void TForm1::ActionEdycjaClick() {
    // In an editable grid F2 keeps its usual meaning: edit the cell.
    if (auto* grid = qobject_cast<QAbstractItemView*>(QApplication::focusWidget());
        grid && (grid->editTriggers() & QAbstractItemView::EditKeyPressed) &&
        grid->currentIndex().isValid()) {
        grid->edit(grid->currentIndex());
        return;
    }
    // kTabKeys is indexed directly below, so the range has to be checked here; the check inside
    // onCurrentTab would come after the array was read.
    const int index = ui_->PageControl1->currentIndex();
    if (index < 0 || index >= int(std::size(kTabKeys)))
        return;
    if (auto* s = onCurrentTab<ui::ECSwitch>(kTabKeys[index].editSwitch); s && s->isEnabled())
        s->toggle();
}

// Clicks the tab's own save button, so the key takes the same path as the mouse. A disabled button
// leaves the key without effect.
void TForm1::ActionZapiszClick() {
    const int index = ui_->PageControl1->currentIndex();
    if (index < 0 || index >= int(std::size(kTabKeys)))
        return;
    if (auto* b = onCurrentTab<QAbstractButton>(kTabKeys[index].save); b && b->isEnabled())
        b->click();
}

// Toggles only a switch that is on; without the isChecked test a second Esc would turn the edit
// mode on again.
void TForm1::ActionAnulujClick() {
    const int index = ui_->PageControl1->currentIndex();
    if (index < 0 || index >= int(std::size(kTabKeys)))
        return;
    // Switching the edit mode off drops what was typed; nothing is checked.
    if (auto* s = onCurrentTab<ui::ECSwitch>(kTabKeys[index].editSwitch); s && s->isChecked())
        s->toggle();
}

// Tabs 0 and 3 have nullptr as their search name, so onCurrentTab returns null and the key does
// nothing there. Elsewhere the old text is selected, so typing replaces it.
void TForm1::ActionSzukajClick() {
    const int index = ui_->PageControl1->currentIndex();
    if (index < 0 || index >= int(std::size(kTabKeys)))
        return;
    if (auto* e = onCurrentTab<QLineEdit>(kTabKeys[index].search)) {
        e->setFocus(Qt::ShortcutFocusReason);
        e->selectAll();
    }
}

// A plain Esc ends here even when no edit mode is on, as the base class is not called for it. Esc
// with a modifier and other keys go on to QMainWindow.
void TForm1::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        ui::guarded([this] { ActionAnulujClick(); });
        return;
    }
    QMainWindow::keyPressEvent(e);
}

void TForm1::buildStatusBar() {
    // Returns the label so that a caller can still change it, as the third panel does with its
    // frame.
    auto panel = [this](const QString& text, int width, Qt::Alignment align) {
        auto* l = new QLabel(text, ui_->StatusBar1);
        l->setFixedWidth(width);
        l->setAlignment(align | Qt::AlignVCenter);
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        ui_->StatusBar1->addWidget(l);
        return l;
    };
    panel(QStringLiteral("Kestrel++"), 196, Qt::AlignLeft);
    panel(QStringLiteral("F1-Pomoc"), 98, Qt::AlignLeft);
    panel(QString(), 49, Qt::AlignRight)->setFrameShadow(QFrame::Raised);
    ui_->StatusBar1->setFixedHeight(18 + 4);
    ui_->StatusBar1->setSizeGripEnabled(false);
}

// The panel is a child of the window outside any layout, so nothing places it until ShowWaitPanel
// sets its size and position.
void TForm1::buildWaitPanel() {
    PanelWait = new QFrame(this);
    PanelWait->setObjectName("PanelWait");
    PanelWait->setFrameShape(QFrame::Box);
    // A child widget does not paint its own background by default; without this the yellow set
    // below would not show.
    PanelWait->setAutoFillBackground(true);
    QPalette p = PanelWait->palette();
    p.setColor(QPalette::Window, Qt::yellow);
    PanelWait->setPalette(p);
    LabelWait = new QLabel(QStringLiteral("Proszę czekać"), PanelWait);
    LabelWait->setObjectName("LabelWait");
    LabelWait->setAlignment(Qt::AlignCenter);
    QFont f = LabelWait->font();
    f.setBold(true);
    f.setPixelSize(16);
    LabelWait->setFont(f);
    QPalette lp = LabelWait->palette();
    lp.setColor(QPalette::WindowText, QColor(201, 0, 0));
    LabelWait->setPalette(lp);
    PanelWait->hide();
}

// An override wins over the real screens. Without a screen a 1280 by 720 area is assumed, so the
// size and centring sums in FormCreate still have numbers to work with.
QRect TForm1::monitor() const {
    if (monitorOverride)
        return *monitorOverride;
    const auto screens = QGuiApplication::screens();
    return screens.isEmpty() ? QRect(0, 0, 1280, 720) : screens.first()->geometry();
}

// Also fills in the settings, where 0 means no size chosen yet. A 1920x1080 monitor gives
// 1300x700. A 640x480 one first gives 640x480, which is raised to 800x600 in the settings, while
// the returned size is cut back to 640x480: the monitor limits the window but not the stored
// values.
QSize TForm1::windowSizeFor(const QSize& monitor) {
    if (settings().PScreenWidth == 0)
        settings().PScreenWidth = std::min(monitor.width(), 1300);
    if (settings().PScreenHeight == 0)
        settings().PScreenHeight = std::min(monitor.height(), 700);
    if (settings().PScreenWidth < 800)
        settings().PScreenWidth = 800;
    if (settings().PScreenHeight < 600)
        settings().PScreenHeight = 600;
    QSize size(settings().PScreenWidth, settings().PScreenHeight);
    if (monitor.width() < size.width())
        size.setWidth(monitor.width());
    if (monitor.height() < size.height())
        size.setHeight(monitor.height());
    return size;
}

// Called by the constructor and again by restart, so it must cope both with a window that has no
// session yet and with one in full use.
void TForm1::FormCreate() {
    // The lists let go of the old connection before it closes.
    for (auto* tab : tabs_)
        if (tab)
            tab->closeQueries();
    ZConnection1.close();
    // Reset on each call, so PFirst is true only when config.dat was missing at this very start.
    // The file name is relative to the working folder, which main sets before creating windows.
    settings().PFirst = false;
    if (!QFileInfo::exists(QStringLiteral("config.dat"))) {
        settings().PFirst = true;
        AssignFirstRunDefaults();
        ZapiszDane();
    }
    WczytajSetup();
    const QRect m = monitor();
    move(m.left() + (m.width() - width()) / 2, m.top() + (m.height() - height()) / 2);
    resize(windowSizeFor(m.size()));
    setWindowState(Qt::WindowNoState);
    // Centres again, because the first move used the width and height from before the resize.
    move(m.left() + (m.width() - width()) / 2, m.top() + (m.height() - height()) / 2);
    // Queued, so the layout is redone from the event loop, after the caller has finished.
    ui::queueAsyncCall(this, [this] { FixPageControl(); });
}

void TForm1::FixPageControl() {
    // Lays the tabs out again for the window's final size.
    centralWidget()->layout()->invalidate();
    centralWidget()->layout()->activate();
}

void TForm1::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    ui::runOnOwnShow(e, [this] { FormShow(); });
}

// Runs when the window is shown, also after restart. On a first start the user chooses a database
// before a connection is queued; otherwise the connection is queued at once. Either way the window
// does not wait for the connection here.
void TForm1::FormShow() {
    // Copied once, so that reading the settings again below cannot change which branch the rest of
    // the method takes.
    const bool first = settings().PFirst;
    if (first) {
        WczytajSetup();
        switch (chooseDatabase(this)) {
        case app::FirstStart::Quit:
            ui::endProgram();
            return;
        case app::FirstStart::Local:
            break;
        case app::FirstStart::Network:
            openSystemSettings(false);
            // The program can be ended from the settings window; returning here keeps a connection
            // start from being queued after that.
            if (ui::programEnding())
                return;
            break;
        }
        // The windows above may have saved a new database, so the settings are read again before
        // connecting.
        WczytajSetup();
        queueConnectionStart();
    }
    WczytajDane();
    if (!first)
        queueConnectionStart();
    flags.clear();
    for (auto* tab : tabs_)
        if (tab)
            tab->formShow();
}

// hide comes first because show on a visible window sends no show event, and FormShow, which
// queues the new connection, would not run.
void TForm1::restart() {
    hide();
    FormCreate();
    show();
}

// Several requests before the event loop gets its turn collapse into one start.
void TForm1::queueConnectionStart() {
    if (startQueued_)
        return;
    startQueued_ = true;
    ui::queueAsyncCall(this, [this] {
        // Cleared before the start runs, so a request made during it is queued and not dropped.
        // StartDBConnection reads the flag as the sign that a newer start is waiting.
        startQueued_ = false;
        DelayedStartDBConnection();
    });
}

void TForm1::DelayedStartDBConnection() {
    StartDBConnection();
}

// Each round makes one attempt; after a failure the settings window opens and the settings are
// read again for the next one. The loop ends with a usable connection, or returns early when the
// program is ending or another start has been queued.
void TForm1::StartDBConnection() {
    WczytajSetup();
    ZConnection1.close();
    while (!ZConnection1.isOpen()) {
        if (!connectOnce()) {
            openSystemSettings(true);
            // Ended there, or a start is queued already; values saved there
            // are tried by the next round.
            if (ui::programEnding() || startQueued_)
                return;
            WczytajSetup();
        }
    }
    // The tabs open their queries only here, after prepareSchema has accepted the tables.
    for (auto* tab : tabs_)
        if (tab)
            tab->openQueries();
    WczytajDane();
    // Taken last, so it describes the session now running; settingsChanged compares later saves
    // with it, and an equal snapshot leaves the session alone.
    connectedWith_ = configSnapshot();
}

void TForm1::settingsChanged() {
    // Without an open connection the start-up is under way and reads the
    // files itself; the local options of setup.dat need no new start.
    if (ZConnection1.isOpen() && configSnapshot() != connectedWith_)
        restart();
}

// True only when the connection is open and its tables are usable. A false result leads
// StartDBConnection to the settings window.
bool TForm1::connectOnce() {
    // One copy of the settings serves both the attempt and the explanation of its failure.
    const db::ConnectionSettings s = currentConnectionSettings();
    try {
        // The server on this computer has to be running before open can reach it.
        if (usesLocalDatabase())
            ui::runBusy(this, QStringLiteral("Uruchamianie bazy danych na tym komputerze…"),
                        [](ui::Progress& p) {
                            // Passing stopRequested on lets the wait for the server notice that
                            // the user has asked to stop.
                            ensureLocalDatabaseRunning([&p] { return p.stopRequested(); });
                        });
        ZConnection1.open(s);
    } catch (const db::DbError& e) {
        const db::ConnectFailure why = db::describeConnectFailure(e, s);
        messages().errorWithDetails(QStringLiteral("Błąd połączenia z bazą danych: ") +
                                        settings().PHost + "/" + settings().PDatabase +
                                        QStringLiteral("\n") + why.text,
                                    why.details);
        return false;
    } catch (const ui::Cancelled&) {
        // The user stopped the wait, so no error is shown.
        return false;
    } catch (const std::exception& e) {
        messages().errorWithDetails(QStringLiteral("Błąd połączenia z bazą danych: ") +
                                        settings().PHost + "/" + settings().PDatabase,
                                    QString::fromUtf8(e.what()));
        return false;
    }
    // A database the program cannot work on is treated as no connection:
    // the user has been told why and may name another one.
    bool ready = false;
    // An exception out of prepareSchema skips the assignment, so ready stays false and the
    // connection is closed below.
    ui::guarded([&] { ready = app::prepareSchema(this, ZConnection1); });
    if (!ready)
        ZConnection1.close();
    return ready;
}

// main calls this after the event loop and before leaveLocalDatabase, so that this copy's session
// is gone when the remaining ones are counted.
void TForm1::closeConnection() {
    for (auto* tab : tabs_)
        if (tab)
            tab->closeQueries();
    ZConnection1.close();
}

void TForm1::showSystemSettings(bool afterFailure) {
    // After a failed connection the window has no owner: the main window may
    // be hidden or not yet painted.
    QWidget* owner = afterFailure ? nullptr : this;
    if (afterFailure)
        QCoreApplication::processEvents();
    ui::showModal(owner, Form3, afterFailure);
}

// The position is worked out at each call, since the window may have been resized: a 1300x700
// client area puts the 200x80 panel at 550, 310. raise lifts it above the window's other children.
void TForm1::ShowWaitPanel() {
    PanelWait->setParent(this);
    PanelWait->resize(200, 80);
    LabelWait->setGeometry(0, 0, 200, 80);
    const QRect client = rect();
    PanelWait->move((client.width() - 200) / 2, (client.height() - 80) / 2);
    PanelWait->show();
    PanelWait->raise();
}

void TForm1::HideWaitPanel() {
    PanelWait->hide();
}

// Appends one line to log.txt in the working folder and throws when the file cannot be opened, so
// callers must be ready for an exception. The stream is declared after the file and destroyed
// before it, which writes out its buffer while the file is still open.
void TForm1::Log(const QString& msg) {
    QFile f(QStringLiteral("log.txt"));
    if (!f.open(QIODevice::Append | QIODevice::Text))
        throw std::runtime_error("Nie można otworzyć pliku log.txt: " +
                                 f.errorString().toStdString());
    QTextStream out(&f);
    out << QDateTime::currentDateTime().toString(QStringLiteral("d-M-yy hh:mm:ss")) << " - " << msg
        << "\n";
}

// Keeps the pointer without checking the index; the widgets themselves belong to their tab pages.
void TForm1::setTabContent(int tab, ui::TabContent* content) {
    tabs_[tab] = content;
}

void TForm1::currentTabChanged(int index) {
    ui::guarded([&] { runTabShow(index); });
}

// Runs the show steps of one tab, for a tab change and also for MenuItem6Click, which needs them
// without a change. Index -1, sent when no page is left, falls to the default and does nothing.
void TForm1::runTabShow(int index) {
    switch (index) {
    case 0:
        TabSheet1Show();
        break;
    case 1:
        TabSheet2Show();
        break;
    case 2:
        TabSheet3Show();
        break;
    case 3:
        TabSheet4Show();
        break;
    default:
        break;
    }
}

// Each tab's own steps (reopening its list, switching its edit mode off) live
// with its contents; the frame clears the shared flags.
void TForm1::TabSheet1Show() {
    if (tabs_[0])
        tabs_[0]->tabShow();
    // Comes after tabShow, so flags set by the tab's own show steps are dropped too; the other
    // three tabs keep the same order.
    flags.clear();
}
void TForm1::TabSheet2Show() {
    if (tabs_[1])
        tabs_[1]->tabShow();
    flags.clear();
}
void TForm1::TabSheet3Show() {
    if (tabs_[2])
        tabs_[2]->tabShow();
    flags.clear();
}
void TForm1::TabSheet4Show() {
    if (tabs_[3])
        tabs_[3]->tabShow();
    flags.clear();
}

void TForm1::MenuItem2Click() {
    QCoreApplication::quit();
}

void TForm1::MenuItem3Click() {
    // The working folder's copy, else the one the package installed.
    const QString path = app::helpFile(QDir::currentPath(), QCoreApplication::applicationDirPath());
    if (!QFileInfo::exists(path)) {
        std::cout << "Plik nie istnieje: " << path.toStdString() << std::endl;
        return;
    }
    // The path is the opener's one argument: no shell ever sees it.
    const int rc = QProcess::execute(QStringLiteral("xdg-open"), {path});
    // execute blocks until xdg-open ends and returns its exit code, or a negative value of Qt's
    // own when there is none.
    if (rc != 0) {
        std::cout << "Błąd uruchamiania xdg-open." << std::endl;
        // Without a PDF viewer the key would otherwise do nothing visible.
        messages().errorWithDetails(
            QStringLiteral("Nie można otworzyć pomocy: na tym komputerze brakuje programu do "
                           "przeglądania plików PDF.\nZainstaluj go (np. evince albo okular) "
                           "albo otwórz plik samodzielnie:\n") +
                QFileInfo(path).absoluteFilePath(),
            rc < 0 ? QStringLiteral("Nie znaleziono programu xdg-open (pakiet xdg-utils).")
                   : QStringLiteral("xdg-open zakończył się kodem %1.").arg(rc));
    }
}

void TForm1::MenuItem4Click() {
    ui::showModal(this, Form9);
}

void TForm1::MenuItemOtworzForm3Click() {
    ui::showModal(this, Form3, false);
}

void TForm1::MenuItem6Click() {
    ui::showModal(this, FormBackup, &ZConnection1);
    // An import may have replaced every document and limit: every tab's
    // lists are read again, not only the visible one's at its next show.
    limits::LimitStatus::changed();
    for (auto* tab : tabs_)
        if (tab) {
            tab->closeQueries();
            tab->openQueries();
        }
    // The visible tab gets its show steps as well, as if the user had just switched to it.
    runTabShow(ui_->PageControl1->currentIndex());
    // Covers the case of no current page, for which runTabShow clears nothing.
    flags.clear();
}

// The refresh runs after the modal window has closed, whether or not a limit was changed.
// findChild reaches the sales tab through its page, which is a descendant of this window.
void TForm1::MenuItem7Click() {
    ui::showModal(this, Form6, ZConnection1);
    // A changed limit shows on the sales tab at once, not at the next move.
    if (auto* sales = findChild<sales::SalesTab*>())
        sales->UpdateDBText2Filter();
}
void TForm1::MenuItem9Click() {
    ui::showModal(this, FormRoczneZKoszt, ZConnection1);
}
void TForm1::MenuItem10Click() {
    ui::showModal(this, FormRoczneZSprz, ZConnection1);
}

} // namespace tav
