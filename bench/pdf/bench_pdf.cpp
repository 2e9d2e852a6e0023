// Timing of the printed documents on a scratch database: the sales document
// with 10 and with 200 items, and the annual sales statement of a year with
// 1000 documents. Run through bench/pdf/run.sh, which prepares the database
// and a working directory holding fonts/.
//
//   bench_pdf DATABASE [SOCKET]
#include "annualstatements.h"
#include "buildconfig.h"
#include "connection.h"
#include "global.h"
#include "pdfgenerator.h"
#include "printtopdf.h"
#include "salesdocpdf.h"
#include "schema.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Both figures are milliseconds for one call of the measured function, not for the whole series.
struct Timing {
    double medianMs = 0;
    double minMs = 0;
};

// Calls fn runs + 1 times, and the warm-up's side effects stay. At least one run is needed,
// because with none the list is empty and has neither a middle nor a first element.
Timing measure(int runs, const std::function<void()>& fn) {
    fn(); // warm-up: first use of the font files, the plugins, the server's caches
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        fn();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    // With an even number of runs this is the upper of the two middle values: 50 runs give index
    // 25, the 26th smallest.
    return {ms[ms.size() / 2], ms.front()};
}

// Searches the raw bytes of the file, so it finds only page objects that stand uncompressed. An
// unreadable file gives 0, which the caller prints as 0 pages.
int pageCount(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray bytes = file.readAll();
    // Page objects: "/Type /Page" not followed by more letters (the page tree).
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![a-zA-Z])"));
    int pages = 0;
    // Latin-1 turns every byte into exactly one character, so the binary streams between the
    // objects cannot upset the search.
    for (auto it = page.globalMatch(QString::fromLatin1(bytes)); it.hasNext(); it.next())
        ++pages;
    return pages;
}

// Expects the upgraded tables. Documents 1 and 2 are dated 2025, while the thousand others fall in
// 2024, the year later passed to GenerateRZS.
void fill(tav::db::Connection& c) {
    c.execute("INSERT INTO tav_kontrahenci (id, nazwa, adres, kod, miasto, NIP) VALUES "
              "(1, 'Hotel Zacisze Sp. z o.o.', 'ul. Słoneczna 3', '32-020', 'Wieliczka', "
              "'6830757876')");
    c.execute("INSERT INTO tav_sprzedaz (id, nr_dok, rodz_dok, data, data_sprzedazy, "
              "termin_pl_liczba, termin_pl, forma_pl, nr_kontrahenta) VALUES "
              "(1, 1, 'f', '2025-03-05', '2025-03-05', 14, '2025-03-19', 2, 1), "
              "(2, 2, 'f', '2025-03-05', '2025-03-05', 14, '2025-03-19', 2, 1)");
    // One commit covers the 210 items of the first two documents and the 1000 documents with their
    // 3000 items.
    tav::db::Transaction tx(c);
    const std::string item = "INSERT INTO tav_sprzedaz_poz (id, id_towaru, nazwa_tow, ilosc, jm, "
                             "vat, cena) VALUES (:id, :towar, :nazwa, 2.5, 20, 23, 19.99)";
    for (int i = 1; i <= 200; ++i) {
        const QString name =
            QStringLiteral("Usługa pielęgnacji zieleni osiedlowej, etap %1").arg(i);
        // The first ten names go to both documents, so document 1 ends with 10 items and document
        // 2 with 200.
        if (i <= 10)
            c.execute(item, {{"id", 1}, {"towar", i}, {"nazwa", name}});
        c.execute(item, {{"id", 2}, {"towar", i}, {"nazwa", name}});
    }
    // A year of 1000 documents with three items each.
    for (int d = 0; d < 1000; ++d) {
        // Ids run from 1000 to 1999, clear of documents 1 and 2.
        const int id = 1000 + d;
        // MAKEDATE counts days of the year from 1. d % 365 gives 0 to 364, hence days 1 to 365; d
        // = 365 starts again at 1 January. As 2024 has 366 days, 31 December stays without a
        // document.
        c.execute("INSERT INTO tav_sprzedaz (id, nr_dok, rodz_dok, data, data_sprzedazy, "
                  "termin_pl_liczba, forma_pl, nr_kontrahenta) VALUES (:id, :nr, 'p', "
                  "MAKEDATE(2024, 1 + :dzien), MAKEDATE(2024, 1 + :dzien), 0, 1, 1)",
                  {{"id", id}, {"nr", d + 1}, {"dzien", d % 365}});
        for (int k = 1; k <= 3; ++k)
            c.execute(item, {{"id", id}, {"towar", k}, {"nazwa", QStringLiteral("Kora sosnowa")}});
    }
    tx.commit();
}

} // namespace

// Returns 2 for a missing argument, 1 when an exception ends the run and 0 otherwise, even if the
// time goal is missed. The tables and settings must be filled before the first measurement, as the
// printouts are made from them.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_pdf DATABASE [SOCKET]\n");
        return 2;
    }
    tav::db::ConnectionSettings settings;
    settings.database = argv[1];
    settings.user = "tav";
    settings.password = tav::build::kDefaultDbPassword;
    settings.socket = argc > 2 ? argv[2] : std::string(tav::build::kSourceDir) + "/var/mysqld.sock";

    try {
        tav::db::Connection c;
        c.open(settings);
        // The scratch database holds the first release's tables; the printouts
        // read the columns of every later step.
        tav::db::upgradeSchema(c);
        fill(c);

        tav::settings().PFirma1 = QStringLiteral("Zielony Zakątek Usługi Ogrodnicze Jan Kowalski");
        tav::settings().PFirma2 = QStringLiteral("Sklep ogrodniczy");
        tav::settings().PAddress1 = QStringLiteral("ul. Ogrodowa 12");
        tav::settings().PAddress2 = QStringLiteral("32-050 Skawina");
        tav::settings().PNIP = QStringLiteral("9449876543");
        tav::settings().PCity = QStringLiteral("Skawina");
        tav::settings().PBank = QStringLiteral("Bank Spółdzielczy");
        tav::settings().PNrKonta = QStringLiteral("12 3456 7890 1234 5678 9012 3456");
        tav::settings().PSign = QStringLiteral("Jan Kowalski");
        // The logo is painted here, so the bench needs no image file of its own. Alpha 200 of 255
        // makes it partly transparent.
        QImage logo(300, 300, QImage::Format_ARGB32);
        logo.fill(qRgba(20, 120, 40, 200));
        tav::settings().PLogoFile = QDir::current().filePath(QStringLiteral("logo.png"));
        logo.save(tav::settings().PLogoFile);

        // Each case that makes a document overwrites this one file, so its pages must be counted
        // before the next case runs.
        const QString out = QDir::current().filePath(QStringLiteral("bench.pdf"));
        std::printf("%-40s %10s %10s %6s %12s\n", "case", "median ms", "min ms", "pages",
                    "ms per page");
        // The measurement is usually an argument of the call, so it has finished, and its last
        // document lies in the file, when the pages are counted. A median of 12 ms over 4 pages
        // prints 3.00 per page; no pages print 0.00 instead of dividing by zero.
        auto report = [&](const char* name, const Timing& t) {
            const int pages = pageCount(out);
            std::printf("%-40s %10.2f %10.2f %6d %12.2f\n", name, t.medianMs, t.minMs, pages,
                        pages ? t.medianMs / pages : 0.0);
        };
        // Where the time of a short document goes: the fixed parts alone.
        using tav::pdf::PdfDocument;
        // The base for the cases below: what a case takes beyond this is the price of what it
        // adds.
        report("  parts: fonts and one line of text", measure(50, [&] {
                   tav::pdf::GenerateDocument(out, {}, {}, [](PdfDocument& pdf) {
                       pdf.setFont(tav::pdf::kFontRegular, 8);
                       pdf.writeText(50, 50, QStringLiteral("Zażółć gęślą jaźń 0123456789"));
                   });
               }));
        // Font subsets are kept per set of characters; a set no document of
        // the process used before is cut and compressed anew.
        char16_t unseen = 0x0400; // Cyrillic: a new letter for every run
        report("  parts: + a letter new to the process", measure(50, [&] {
                   // The counter lives outside the lambda, so it goes on from call to call: the
                   // warm-up takes U+0400 and the 50 timed runs U+0401 to U+0432.
                   const QString text =
                       QStringLiteral("Zażółć gęślą jaźń 0123456789 ") + QChar(unseen++);
                   tav::pdf::GenerateDocument(out, {}, {}, [&](PdfDocument& pdf) {
                       pdf.setFont(tav::pdf::kFontRegular, 8);
                       pdf.writeText(50, 50, text);
                       // The same text in a second font makes each run need a new subset of both,
                       // so the difference from the first case covers more than one subset.
                       pdf.setFont(tav::pdf::kFontBold, 8);
                       pdf.writeText(50, 60, text);
                   });
               }));
        report("  parts: + header bar image", measure(50, [&] {
                   tav::pdf::GenerateDocument(out, {}, {}, [](PdfDocument& pdf) {
                       pdf.setFont(tav::pdf::kFontRegular, 8);
                       pdf.writeText(50, 50, QStringLiteral("Zażółć gęślą jaźń 0123456789"));
                       tav::pdf::InsertDoubleHeaderBoxAsImageToPDF(pdf);
                   });
               }));
        QByteArray bmp;
        // The bytes left by the last run are the input of the two image cases below, so this one
        // has to come first.
        const Timing encode = measure(50, [&] {
            // Drops the previous run's storage, so that every run pays for growing the array.
            bmp.clear();
            QBuffer stream(&bmp);
            stream.open(QIODevice::WriteOnly);
            tav::pdf::DoubleHeaderBoxImage().save(&stream, "BMP");
        });
        // Printed without report, because this case writes no document and the pages counted would
        // be those of an earlier one.
        std::printf("%-40s %10.2f %10.2f\n", "  header image: make and encode as BMP",
                    encode.medianMs, encode.minMs);
        // A new document for every run, turned into bytes in memory; the output file is not
        // touched.
        const Timing add = measure(50, [&] {
            PdfDocument pdf;
            pdf.addImage(bmp, tav::pdf::ImageDecoder::Bmp);
            pdf.toBytes();
        });
        std::printf("%-40s %10.2f %10.2f\n", "  header image: decode, compress, write",
                    add.medianMs, add.minMs);
        // Prepared outside the timed function, so the next figure leaves this work out and can be
        // set against the one above.
        const tav::pdf::PreparedImage prepared =
            tav::pdf::prepareImage(bmp, tav::pdf::ImageDecoder::Bmp);
        const Timing addPrepared = measure(50, [&] {
            PdfDocument pdf;
            pdf.addImage(prepared);
            pdf.toBytes();
        });
        std::printf("%-40s %10.2f %10.2f\n", "  header image: prepared once, write",
                    addPrepared.medianMs, addPrepared.minMs);
        report("  parts: + 300x300 PNG logo", measure(50, [&] {
                   tav::pdf::GenerateDocument(out, {}, {}, [](PdfDocument& pdf) {
                       pdf.setFont(tav::pdf::kFontRegular, 8);
                       pdf.writeText(50, 50, QStringLiteral("Zażółć gęślą jaźń 0123456789"));
                       tav::pdf::InsertDoubleHeaderBoxAsImageToPDF(pdf);
                       tav::pdf::InsertLogo(pdf, tav::settings().PLogoFile);
                   });
               }));
        // The logo is prepared once per process, so it must cost next to nothing.
        const QString logoFile = tav::settings().PLogoFile;
        // The pass with the logo comes last and puts the path back, so the cases after the loop
        // print with the logo again.
        for (const bool withLogo : {false, true}) {
            tav::settings().PLogoFile = withLogo ? logoFile : QString();
            const Timing ten = measure(50, [&] { tav::pdf::GeneratePDF(c, out, 1); });
            const char* name =
                withLogo ? "GeneratePDF, 10 items, with logo" : "GeneratePDF, 10 items, no logo";
            report(name, ten);
            // The goal is held against the median, not the minimum.
            std::printf("%-40s %10.2f   goal <= 5 ms median: %s\n", "  the same", ten.medianMs,
                        ten.medianMs <= 5.0 ? "met" : "NOT met");
        }
        report("GeneratePDF, 200 items", measure(20, [&] { tav::pdf::GeneratePDF(c, out, 2); }));
        const Timing rzs = measure(10, [&] { tav::pdf::GenerateRZS(c, out, 2024); });
        report("GenerateRZS, 1000 documents", rzs);
        // Divides by the 1000 documents fill() made for 2024: a median of 250 ms prints 0.2500.
        std::printf("%-40s %10.4f\n", "GenerateRZS, ms per document", rzs.medianMs / 1000);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_pdf: %s\n", e.what());
        return 1;
    }
    return 0;
}
