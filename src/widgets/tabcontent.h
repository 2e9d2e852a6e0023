#pragma once

namespace tav::ui {

// What the contents of one main-window tab offer the frame around them.
class TabContent {
public:
    virtual ~TabContent() = default;
    // The tab became the visible one.
    virtual void tabShow() = 0;
    // The connection is open: open the tab's fixed queries.
    virtual void openQueries() = 0;
    // The main window is being shown (the connection may not exist yet).
    virtual void formShow() {}
};

} // namespace tav::ui
