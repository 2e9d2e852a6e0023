#pragma once

#include "dataset.h"

#include <QObject>

namespace tav::ui {

// What the contents of one main-window tab offer the frame around them.
class TabContent {
public:
    virtual ~TabContent() = default;
    // The tab became the visible one.
    virtual void tabShow() = 0;
    // The connection is open: open the tab's fixed queries.
    virtual void openQueries() = 0;
    // The connection is about to close (new settings): no list may go on
    // showing rows of the old database, nor reach it by id. By default every
    // data set the tab owns is closed.
    virtual void closeQueries() {
        if (auto* self = dynamic_cast<QObject*>(this))
            for (db::DataSet* ds : self->findChildren<db::DataSet*>())
                ds->close();
    }
    // The main window is being shown (the connection may not exist yet).
    virtual void formShow() {}
};

} // namespace tav::ui
