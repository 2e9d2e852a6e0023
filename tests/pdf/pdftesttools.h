#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tav::pdftest {

// Each test runs in a fresh temporary directory that holds "fonts/" with the
// FreeMono faces, the way the program finds them in its working directory.
class PdfWorkDir : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString path(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
    QString previousDir_;
};

// Standard output of a poppler tool; the test fails when it cannot run.
QString runTool(const QString& program, const QStringList& args);

// The value of one "Name: value" line of pdfinfo.
QString infoField(const QString& pdfPath, const QString& name);

struct WordBox {
    QString text;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

// Words of page `page` with their boxes (points, origin top-left).
QList<WordBox> wordBoxes(const QString& pdfPath, int page = 1);

// The first word box with this text; fails the test when there is none.
WordBox findWord(const QList<WordBox>& words, const QString& text);

// The page rendered at 72 dpi, so one pixel is one point.
QImage renderPage(const QString& pdfPath, int page = 1);

} // namespace tav::pdftest
