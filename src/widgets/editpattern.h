#pragma once

#include "dataset.h"
#include "editflags.h"
#include "rowwrite.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <string>
#include <vector>

namespace tav::ui {

class ECSwitch;

// The edit cycle the main window's tabs share: a list, plain fields beside it
// refilled from the current row, an "Edycja" switch that unlocks the fields
// and the save button, a modified mark set whenever a field is left, the
// unsaved-changes question before the list moves, and a save that writes one
// UPDATE and returns the list to the same row.
//
// A tab declares its list, switch, fields and save button here and calls
// save() with its statement; the list's beforeScroll and afterScroll, the
// switch's enabling and the fields' exits are taken over by this object. The
// flags are the main window's single pair, so a save or refresh on one tab
// also frees the others.
class EditPattern : public QObject {
    Q_OBJECT
public:
    EditPattern(EditFlags& flags, db::DataSet& list, ECSwitch& editSwitch,
                QObject* parent = nullptr);
    ~EditPattern() override;

    // A field: enabled only in edit mode; leaving it runs onExit, by default
    // markModified(). The field counts as left when the keyboard focus goes
    // to a widget outside it (its own buttons and pop-ups stay inside).
    void addField(QWidget* field, std::function<void()> onExit = {});
    // Enabled only in edit mode, without an exit mark (the save button).
    void addEditControl(QWidget* control);
    // Enabled only outside edit mode (actions that must not run mid-edit).
    void addBrowseControl(QWidget* control);
    // The column the refresh finds the row again by; "id" unless set.
    void setKeyField(std::string field) { keyField_ = std::move(field); }
    // How the refresh reopens a list too long to read whole on the spot;
    // unset, the list is read again and the row found by its key.
    std::function<void()> reopenList;

    bool editMode() const;
    void setEditMode(bool on);
    // Enables the controls to match the switch (the tab's ECSwitchNChange).
    void switchChanged();
    // A field was left (the tab's EditNExit).
    void markModified() { flags_.FModified = true; }

    // The list's ZQueryNBeforeScroll: false refuses the move.
    bool beforeScroll();
    // The list's ZQueryNAfterScroll.
    void afterScroll() { setEditMode(false); }

    // OdswiezZQueryN: clears the flags, reopens the list with its statement
    // unchanged (an active search stays) and returns to the same key, or to
    // the first row when that key is gone.
    void refresh();
    // The save button: write runs the tab's UPDATE; then edit mode ends, the
    // list is refreshed and the flags are cleared. When write throws, none of
    // that happens, so the user keeps the input and can try again; except
    // when the row is gone (db::RowGoneError): then the list is refreshed
    // first, and the error passes on for the message.
    void save(const std::function<void()>& write);
    // The common case of save(): one statement with bound parameters on the
    // list's connection, which must find its row (Connection::executeOnRow).
    void save(const QString& sql, const db::Params& params);
    // The way a tab saves a row the user had on screen: only what the user
    // changed is written, and only while the row still holds what was read.
    // Meanwhile changed elsewhere, the user sees the current values and
    // writes the changes on top of them or drops them; either way the list
    // then shows what is stored. before runs first in the same try (a memo
    // posted with the row).
    void save(const db::RowWrite& write, const std::function<void()>& before = {});
    // Showing a tab drops whatever was being edited, without a question.
    void reset();

    EditFlags& flags() { return flags_; }
    db::DataSet& list() { return list_; }

    static QString unsavedChangesQuestion();

private:
    struct Field {
        QPointer<QWidget> widget;
        std::function<void()> onExit;
    };

    void focusChanged(QWidget* old, QWidget* now);

    EditFlags& flags_;
    db::DataSet& list_;
    ECSwitch& switch_;
    std::string keyField_ = "id";
    std::vector<Field> fields_;
    std::vector<QPointer<QWidget>> editControls_;
    std::vector<QPointer<QWidget>> browseControls_;
};

} // namespace tav::ui
