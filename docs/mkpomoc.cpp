// Renders the Markdown user guide to an A4 PDF.
#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>

#include <cstdio>

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkpomoc INPUT.md OUTPUT.pdf\n");
        return 2;
    }
    // Arguments arrive in the encoding of the locale, while the guide's text is read as UTF-8
    // whatever the locale.
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "mkpomoc: cannot read %s\n", argv[1]);
        return 1;
    }
    QTextDocument doc;
    QFont font("DejaVu Sans");
    font.setPointSize(11);
    // Set before the text is loaded, so headings and body are built on this font.
    doc.setDefaultFont(font);
    doc.setMarkdown(QString::fromUtf8(in.readAll()));

    QPdfWriter pdf(QString::fromLocal8Bit(argv[2]));
    pdf.setTitle(QStringLiteral("Tavola — pomoc"));
    pdf.setCreator(QStringLiteral("TAV 1.0"));
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
    // The document has no page size of its own, so print() breaks it into pages to fit the
    // writer's.
    doc.print(&pdf);
    return 0;
}
