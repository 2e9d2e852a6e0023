// Renders the program's icon into the hicolor layout under the folder given:
// <size>x<size>/apps/tavola.png for the usual sizes and scalable/apps/tavola.svg.
#include "branding.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "Użycie: mkicon FOLDER\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // Stops at the first size that fails; the smaller icons written before it stay in place.
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        // arg() replaces both %1 marks, so 48 gives 48x48/apps.
        const QString dir = QStringLiteral("%1x%1/apps").arg(size);
        // mkpath also succeeds when the folder exists, so a repeated run simply writes the icons
        // again.
        if (!out.mkpath(dir) ||
            !tav::ui::branding::productIcon(size).save(out.filePath(dir + "/tavola.png"), "PNG")) {
            std::fprintf(stderr, "mkicon: nie można zapisać ikony %d px\n", size);
            return 1;
        }
    }
    // Only names the file. The condition below creates the folder first and opens the file after
    // it, an order that || guarantees; write() reports failure as -1.
    QFile svg(out.filePath(QStringLiteral("scalable/apps/tavola.svg")));
    if (!out.mkpath(QStringLiteral("scalable/apps")) || !svg.open(QIODevice::WriteOnly) ||
        svg.write(tav::ui::branding::productIconSvg()) < 0) {
        std::fprintf(stderr, "mkicon: nie można zapisać ikony SVG\n");
        return 1;
    }
    return 0;
}
