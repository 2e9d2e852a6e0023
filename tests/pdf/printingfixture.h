#pragma once

#include "connection.h"
#include "pdftesttools.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>
#include <string>

namespace tav::printingtest {

// One stroked line of a page content stream, y measured from the top.
struct Stroke {
    double width = 0;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// Every stroked straight line of the file's content streams (all pages).
QList<Stroke> strokes(const QString& pdfPath);
// True when a stroke joins these points (either direction) with this width.
bool hasStroke(const QList<Stroke>& all, double x1, double y1, double x2, double y2, double width);

// pdftotext -layout of one page.
QString pageText(const QString& pdfPath, int page = 1);
int pageCount(const QString& pdfPath);

// pdftotext boxes end at the descent under the baseline: a fifth of the
// font size for FreeMono.
void expectAt(const pdftest::WordBox& box, double x, double baseline, double size = 8);

// A working directory with fonts/ (PdfWorkDir), the database of the whole
// executable emptied before each test, and the settings of a small firm.
class PrintingTest : public pdftest::PdfWorkDir {
protected:
    static void SetUpTestSuite();
    void SetUp() override;

    static db::Connection& db();
    static void exec(const std::string& sql, const db::Params& params = {});

    static void addBuyer(int id, const QString& name, const QString& address,
                         const QString& postCode, const QString& city, const QString& nip);
    struct Doc {
        int id = 1;
        int nr = 1;
        QString kind = QStringLiteral("f");
        QDate issued{2025, 3, 5};
        QDate sold{2025, 3, 5};
        int days = 0;
        QDate due{2025, 3, 5};
        std::optional<int> form = 1;
        std::optional<int> buyer = 1;
    };
    static void addDocument(const Doc& d);
    static void addItem(int doc, int stockId, const QString& name, double quantity, double price,
                        int unit = 20);
    static void addCost(int id, const QDate& bought, const QString& nr, const QString& name,
                        double price, std::optional<int> supplier);

    // The standard buyer with id 1: one name line, post code and city,
    // address and NIP.
    static void addStandardBuyer();
};

} // namespace tav::printingtest
