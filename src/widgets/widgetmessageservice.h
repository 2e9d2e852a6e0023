#pragma once

#include "messageservice.h"

class QApplication;

namespace tav::ui {

// The one place where the program shows real message boxes. Installed with
// tav::setMessageService() by the application at start; tests install a
// RecordingMessageService (tests/support) instead.
class WidgetMessageService : public MessageService {
    Answer ask(const QString& text, const QString& caption, bool yesByDefault);

public:
    // Information box captioned "Informacja".
    void message(const QString& text) override;
    // Yes/No box; Answer::Closed when dismissed with Escape or the window's
    // close button. The caption defaults to "Pytanie".
    Answer question(const QString& text, const QString& caption = {}) override;
    // The same box with "No" as the default button.
    Answer questionNoByDefault(const QString& text, const QString& caption = {}) override;
    // Critical box captioned "Błąd".
    void error(const QString& text) override;
    // PytanieDialog: true only for "Tak".
    bool pytaniePolskie(const QString& text) override;
    // Critical box captioned "Błąd" with the details behind its button.
    void errorWithDetails(const QString& text, const QString& details) override;
};

// Loads Qt's own Polish translations (qtbase_pl), so the standard buttons and
// the standard context menus read "Tak", "Nie", "Anuluj", "Wklej", ...
// Returns false when the translation file cannot be loaded.
bool installPolishTranslations(QApplication& app);

} // namespace tav::ui
