/*
 * Runs pdfinfo, pdftotext and pdftoppm on a finished PDF and turns their output into values a test
 * can compare. The fixture gives each test a temporary current directory with three fonts under
 * "fonts". The PDF helpers all go through runTool, which records a test failure instead of
 * throwing, so after a failed tool they carry on with empty output.
 */
#include "pdftesttools.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <iostream>

namespace tav::pdftest {

namespace {

// QProcess and the image format plugins want an application object.
void ensureApplication() {
    if (QCoreApplication::instance())
        return;
    // QCoreApplication keeps references to argc and argv, so these have to live as long as the
    // static app.
    static int argc = 1;
    static char name[] = "test_pdfwriter";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

} // namespace

void PdfWorkDir::SetUp() {
    ensureApplication();
    ASSERT_TRUE(dir_.isValid());
    const QDir work(dir_.path());
    ASSERT_TRUE(work.mkdir(QStringLiteral("fonts")));
    for (const char* face : {"FreeMono.ttf", "FreeMonoBold.ttf", "FreeMonoOblique.ttf"}) {
        const QString name = QString::fromLatin1(face);
        ASSERT_TRUE(QFile::copy(QStringLiteral("/usr/share/fonts/truetype/freefont/") + name,
                                work.filePath(QStringLiteral("fonts/") + name)))
            << face;
    }
    // Remembered before the switch, because TearDown returns here.
    previousDir_ = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir_.path()));
}

void PdfWorkDir::TearDown() {
    // Leaves dir_ before it is removed; otherwise the next test would start in a deleted
    // directory.
    QDir::setCurrent(previousDir_);
    // Set TAV_KEEP_TEST_FILES to look at the PDF files and renderings.
    if (qEnvironmentVariableIsSet("TAV_KEEP_TEST_FILES")) {
        dir_.setAutoRemove(false);
        std::cout << "files kept in " << dir_.path().toStdString() << std::endl;
    }
}

QString runTool(const QString& program, const QStringList& args) {
    ensureApplication();
    QProcess process;
    process.start(program, args);
    // A program that cannot be started also makes waitForFinished return false. The exit code
    // means something only after a normal exit, hence the order.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " " << args.join(' ').toStdString()
                      << " failed: " << process.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString infoField(const QString& pdfPath, const QString& name) {
    const QString info = runTool(QStringLiteral("pdfinfo"), {pdfPath});
    for (const QString& line : info.split(QLatin1Char('\n'))) {
        // The colon keeps "Page" from matching "Pages: 3"; asking for "Pages" gives "3".
        if (line.startsWith(name + QLatin1Char(':')))
            return line.mid(name.size() + 1).trimmed();
    }
    return {};
}

QList<WordBox> wordBoxes(const QString& pdfPath, int page) {
    const QString html =
        runTool(QStringLiteral("pdftotext"),
                {QStringLiteral("-bbox"), QStringLiteral("-f"), QString::number(page),
                 QStringLiteral("-l"), QString::number(page), pdfPath, QStringLiteral("-")});
    static const QRegularExpression word(QStringLiteral(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    QList<WordBox> words;
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        // The text is the fifth capture but the first member; the corners follow as xMin, yMin,
        // xMax, yMax.
        words.append({m.captured(5), m.captured(1).toDouble(), m.captured(2).toDouble(),
                      m.captured(3).toDouble(), m.captured(4).toDouble()});
    }
    return words;
}

// Takes the first exact match in pdftotext's order, so a repeated word gives its earliest box.
WordBox findWord(const QList<WordBox>& words, const QString& text) {
    for (const WordBox& w : words) {
        if (w.text == text)
            return w;
    }
    ADD_FAILURE() << "no word " << text.toStdString() << " on the page";
    return {};
}

QImage renderPage(const QString& pdfPath, int page) {
    const QString prefix = pdfPath + QStringLiteral(".render");
    // At 72 dpi one pixel is one point, the unit of wordBoxes. With -singlefile the name gets no
    // page number, so the image is found at prefix.png.
    runTool(QStringLiteral("pdftoppm"),
            {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("72"),
             QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
             QString::number(page), QStringLiteral("-singlefile"), pdfPath, prefix});
    QImage image(prefix + QStringLiteral(".png"));
    // EXPECT, since ASSERT cannot be used in a function that returns a value.
    EXPECT_FALSE(image.isNull()) << "no rendering of " << pdfPath.toStdString();
    return image;
}

} // namespace tav::pdftest
