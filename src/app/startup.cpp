#include "startup.h"

#include "tform1.h"
#include "tform3.h"

namespace tav {

void createWindows() {
    Form1 = new TForm1();
    Form1->setAttribute(Qt::WA_DeleteOnClose);
    TForm3::restartMainWindow = [] {
        if (Form1)
            Form1->restart();
    };
    // The dialogs are created fresh each time they are opened, owned by the
    // window that opens them, so nothing more is created up front.
}

} // namespace tav
