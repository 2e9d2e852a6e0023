#include "startup.h"

#include "tform1.h"

namespace tav {

void createWindows() {
    Form1 = new TForm1();
    Form1->setAttribute(Qt::WA_DeleteOnClose);
    // The dialogs are created fresh each time they are opened, owned by the
    // window that opens them, so nothing more is created up front.
}

} // namespace tav
