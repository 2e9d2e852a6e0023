/*
 * Shows the program's messages as real modal Qt boxes and turns the way a box was closed into an
 * Answer. Both question methods meet in ask, which differs only in the default button and puts a
 * DismissWatcher on the box, so that Escape and the close button come back as Closed instead of
 * No. Each box takes its parent from boxParent at the moment it opens.
 */
#include "widgetmessageservice.h"

#include "pytaniedialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>

namespace tav::ui {

namespace {

// An open modal dialog comes before the active window, so a box raised from a dialog lies over
// that dialog. With no active window the result is null and the box has no owner.
QWidget* boxParent() {
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

// QMessageBox turns Escape and the close button into a click on "No"; the
// windows need to tell a dismissed box from a real "No", so watch for both.
class DismissWatcher : public QObject {
public:
    // The box becomes the watcher's parent and deletes it, so ask must read the watcher while the
    // box still exists.
    explicit DismissWatcher(QMessageBox& box) : QObject(&box), box_(box) {
        box.installEventFilter(this);
    }
    bool dismissed() const { return dismissed_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != &box_)
            return false;
        // Escape is handled here and swallowed: passed on, QMessageBox would turn it into a click
        // on "No". As the event stops here, reject() has to end exec().
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel)) {
            dismissed_ = true;
            box_.reject();
            return true;
        }
        // The close is only noted; the box still gets the event and closes itself.
        if (event->type() == QEvent::Close)
            dismissed_ = true;
        return false;
    }

private:
    QMessageBox& box_;
    bool dismissed_ = false;
};

} // namespace

void WidgetMessageService::message(const QString& text) {
    QMessageBox::information(boxParent(), QStringLiteral("Informacja"), text);
}

Answer WidgetMessageService::question(const QString& text, const QString& caption) {
    return ask(text, caption, true);
}

Answer WidgetMessageService::questionNoByDefault(const QString& text, const QString& caption) {
    return ask(text, caption, false);
}

Answer WidgetMessageService::ask(const QString& text, const QString& caption, bool yesByDefault) {
    QMessageBox box(QMessageBox::Question, caption.isEmpty() ? QStringLiteral("Pytanie") : caption,
                    text, QMessageBox::Yes | QMessageBox::No, boxParent());
    box.setDefaultButton(yesByDefault ? QMessageBox::Yes : QMessageBox::No);
    const DismissWatcher* watcher = new DismissWatcher(box);
    box.exec();
    // This comes before the clicked button is looked at, because a box closed by its frame can
    // report "No" as clicked.
    if (watcher->dismissed())
        return Answer::Closed;
    const QAbstractButton* clicked = box.clickedButton();
    if (clicked == box.button(QMessageBox::Yes))
        return Answer::Yes;
    if (clicked == box.button(QMessageBox::No))
        return Answer::No;
    return Answer::Closed;
}

void WidgetMessageService::error(const QString& text) {
    QMessageBox::critical(boxParent(), QStringLiteral("Błąd"), text);
}

void WidgetMessageService::errorWithDetails(const QString& text, const QString& details) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Błąd"), text, QMessageBox::Ok,
                    boxParent());
    // The details stay folded behind a button that QMessageBox adds for them.
    box.setDetailedText(details);
    box.exec();
}

bool WidgetMessageService::pytaniePolskie(const QString& text) {
    return PytanieDialog::ask(text);
}

bool installPolishTranslations(QApplication& app) {
    // The application owns the translator, which must live as long as its texts are in use; one
    // that failed to load is deleted at once.
    auto* translator = new QTranslator(&app);
    if (!translator->load(QLocale(QLocale::Polish, QLocale::Poland), QStringLiteral("qtbase"),
                          QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

} // namespace tav::ui
