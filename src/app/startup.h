#pragma once

namespace tav {

// Creates the program's windows in their fixed order, the main window first,
// and wires the main window to the windows that restart it.
void createWindows();

} // namespace tav
