#include "editpattern.h"

#include "ecswitch.h"
#include "handlers.h"
#include "messageservice.h"
#include "rowconflict.h"

#include <QApplication>
#include <QWidget>

namespace tav::ui {

namespace {

// Walks the parents across window borders, so a field's pop-up (a calendar,
// a drop-down list) counts as part of the field.
bool isInside(const QWidget* w, const QWidget* field) {
    for (; w; w = w->parentWidget())
        if (w == field)
            return true;
    return false;
}

} // namespace

EditPattern::EditPattern(EditFlags& flags, db::DataSet& list, ECSwitch& editSwitch, QObject* parent)
    : QObject(parent), flags_(flags), list_(list), switch_(editSwitch) {
    list_.beforeScroll = [this] { return beforeScroll(); };
    connect(&list_, &db::DataSet::afterScroll, this, [this] { afterScroll(); });
    connect(&switch_, &ECSwitch::changed, this, [this] { switchChanged(); });
    // A row of the list posted directly (a bound memo) and gone meanwhile.
    connect(&list_, &db::DataSet::rowGone, this,
            [this] { queueAsyncCall(this, [this] { refresh(); }); });
    connect(qApp, &QApplication::focusChanged, this, &EditPattern::focusChanged);
}

EditPattern::~EditPattern() {
    list_.beforeScroll = nullptr;
}

void EditPattern::addField(QWidget* field, std::function<void()> onExit) {
    fields_.push_back({field, std::move(onExit)});
    field->setEnabled(editMode());
}

void EditPattern::addEditControl(QWidget* control) {
    editControls_.emplace_back(control);
    control->setEnabled(editMode());
}

void EditPattern::addBrowseControl(QWidget* control) {
    browseControls_.emplace_back(control);
    control->setEnabled(!editMode());
}

bool EditPattern::editMode() const {
    return switch_.isChecked();
}

void EditPattern::setEditMode(bool on) {
    switch_.setChecked(on);
}

void EditPattern::switchChanged() {
    const bool on = editMode();
    for (const Field& f : fields_)
        if (f.widget)
            f.widget->setEnabled(on);
    for (const auto& w : editControls_)
        if (w)
            w->setEnabled(on);
    for (const auto& w : browseControls_)
        if (w)
            w->setEnabled(!on);
}

void EditPattern::focusChanged(QWidget* old, QWidget* now) {
    // No new focus widget means the window lost activation (a message box, a
    // switch to another program): the user has not left the field.
    if (!old || !now)
        return;
    for (const Field& f : fields_) {
        // A field being disabled (edit mode ending) hands its focus on; that
        // is the program's doing, not the user leaving an edited field.
        if (!f.widget || !f.widget->isEnabled())
            continue;
        if (isInside(old, f.widget) && !isInside(now, f.widget)) {
            if (f.onExit)
                guarded(f.onExit);
            else
                markModified();
        }
    }
}

QString EditPattern::unsavedChangesQuestion() {
    return QStringLiteral("Masz niezapisane zmiany. Kliknij \"Tak\", aby zapisać dane, lub "
                          "\"Nie\", aby je porzucić.");
}

bool EditPattern::beforeScroll() {
    if (flags_.FOczekujeZapisu)
        return false;
    if (!flags_.FModified)
        return true;
    switch (messages().question(unsavedChangesQuestion())) {
    case Answer::Yes:
        // The edits stay in the fields and the switch stays on; the user
        // saves with the tab's button, and the list holds still until then.
        flags_.FOczekujeZapisu = true;
        return false;
    case Answer::No:
        // The row change reloads the fields, which drops the edits.
        flags_.clear();
        return true;
    case Answer::Closed:
        break;
    }
    return true;
}

void EditPattern::refresh() {
    flags_.clear();
    if (reopenList)
        reopenList();
    else
        list_.reopenKeepingRow(keyField_);
}

void EditPattern::save(const std::function<void()>& write) {
    try {
        write();
    } catch (const db::RowGoneError&) {
        // Nothing to save into any more: the list shows what is stored now,
        // and the general handler tells the user why.
        setEditMode(false);
        refresh();
        throw;
    }
    setEditMode(false);
    refresh();
    flags_.clear();
}

void EditPattern::save(const QString& sql, const db::Params& params) {
    db::Connection* connection = list_.connection();
    save([&] {
        if (!connection)
            throw db::DbError("Zbiór danych " + list_.objectName().toStdString() +
                              " nie ma połączenia");
        connection->executeOnRow(sql.toStdString(), params);
    });
}

void EditPattern::save(const db::RowWrite& write, const std::function<void()>& before) {
    db::Connection* connection = list_.connection();
    save([&] {
        if (!connection)
            throw db::DbError("Zbiór danych " + list_.objectName().toStdString() +
                              " nie ma połączenia");
        if (before)
            before();
        // Dropped changes end like a save: the fields show what is stored.
        writeRowAsking(*connection, write);
    });
}

void EditPattern::reset() {
    flags_.clear();
    setEditMode(false);
}

} // namespace tav::ui
