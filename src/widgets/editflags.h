#pragma once

namespace tav::ui {

// The pair of change flags the four tabs share: one pair for the whole main
// window, so a save, a refresh or showing any tab clears both for all tabs.
struct EditFlags {
    bool FModified = false;       // a field of the current tab was left while editing
    bool FOczekujeZapisu = false; // the user chose to save: moves are refused until then
    void clear() { FModified = FOczekujeZapisu = false; }
};

} // namespace tav::ui
