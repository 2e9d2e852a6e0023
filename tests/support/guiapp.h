#pragma once

#include "handlers.h"
#include "messageservice.h"

namespace tav::test {

// One application object for a whole test executable (gtest_main owns
// main()), with the general error handler of the real program.
inline ui::Application& guiApp() {
    static int argc = 1;
    static char name[] = "tavola-tests";
    static char* argv[] = {name, nullptr};
    static auto* app = new ui::Application(argc, argv);
    return *app;
}

// Installs a recording message service for the lifetime of the object.
struct RecordedMessages {
    RecordingMessageService service;
    RecordedMessages() { setMessageService(&service); }
    ~RecordedMessages() { setMessageService(nullptr); }
    RecordingMessageService* operator->() { return &service; }
};

} // namespace tav::test
