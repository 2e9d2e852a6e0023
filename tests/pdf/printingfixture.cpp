/*
 * Reads finished PDFs back for the printing tests and fills the database those PDFs are made from.
 * A test inserts rows through the add functions, lets the program write a file, then takes
 * strokes, text or a page count out of it and compares them with expected positions. Suites built
 * on the fixture share one connection, opened by the first of them to run. The suite set-up must
 * therefore come before any insert, and the set-up before each test empties the tables and puts
 * the global settings back.
 */
#include "printingfixture.h"

#include "global.h"
#include "guiapp.h"
#include "testdb.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cmath>

#include <memory>

namespace tav::printingtest {

QList<Stroke> strokes(const QString& pdfPath) {
    QFile file(pdfPath);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << pdfPath.toStdString();
    // Latin-1 maps each byte to one character, so binary parts of the file cannot upset the
    // search. It finds line operators only in uncompressed content streams.
    const QString bytes = QString::fromLatin1(file.readAll());
    // The writer sets the width before every line: "w" then "x y m x y l S".
    static const QRegularExpression line(
        QStringLiteral(R"(([\d.]+) w\s+([\d.]+) ([\d.]+) m ([\d.]+) ([\d.]+) l S)"));
    QList<Stroke> out;
    for (auto it = line.globalMatch(bytes); it.hasNext();) {
        const auto m = it.next();
        // PDF measures y from the bottom of the 842-point page: a line written at y 774 comes out
        // as 842 - 774 = 68 from the top.
        out.append({m.captured(1).toDouble(), m.captured(2).toDouble(),
                    842 - m.captured(3).toDouble(), m.captured(4).toDouble(),
                    842 - m.captured(5).toDouble()});
    }
    return out;
}

bool hasStroke(const QList<Stroke>& all, double x1, double y1, double x2, double y2, double width) {
    // Coordinates come back as decimal text, so they are compared with a tolerance instead of for
    // equality.
    auto near = [](double a, double b) { return std::abs(a - b) < 0.01; };
    for (const Stroke& s : all) {
        if (!near(s.width, width))
            continue;
        if ((near(s.x1, x1) && near(s.y1, y1) && near(s.x2, x2) && near(s.y2, y2)) ||
            (near(s.x1, x2) && near(s.y1, y2) && near(s.x2, x1) && near(s.y2, y1)))
            return true;
    }
    return false;
}

QString pageText(const QString& pdfPath, int page) {
    return pdftest::runTool(QStringLiteral("pdftotext"),
                            {QStringLiteral("-layout"), QStringLiteral("-f"), QString::number(page),
                             QStringLiteral("-l"), QString::number(page), pdfPath,
                             QStringLiteral("-")});
}

int pageCount(const QString& pdfPath) {
    return pdftest::infoField(pdfPath, QStringLiteral("Pages")).toInt();
}

void expectAt(const pdftest::WordBox& box, double x, double baseline, double size) {
    // At size 8 and baseline 30 the box must end at 30 + 8 / 5 = 31.6, give or take half a point.
    EXPECT_NEAR(box.xMin, x, 0.5) << box.text.toStdString();
    EXPECT_NEAR(box.yMax, baseline + size / 5, 0.5) << box.text.toStdString();
}

namespace {

// A static inside a function is built on first use, so no suite depends on the initialisation
// order of other source files.
db::ConnectionSettings& settings() {
    static db::ConnectionSettings s;
    return s;
}

std::unique_ptr<db::Connection>& connection() {
    static std::unique_ptr<db::Connection> c;
    return c;
}

QVariant orNull(const std::optional<int>& v) {
    return v ? QVariant(*v) : QVariant();
}

} // namespace

void PrintingTest::SetUpTestSuite() {
    test::guiApp();
    // gtest runs this once for each suite deriving from the fixture; only the first run creates
    // the database, later ones reuse the open connection.
    if (!connection()) {
        settings() = test::freshDatabase("t_printing");
        connection() = std::make_unique<db::Connection>();
        connection()->open(settings());
    }
}

void PrintingTest::SetUp() {
    // The base class goes first: PDirectory below takes the current path, which must already be
    // this test's temporary directory.
    PdfWorkDir::SetUp();
    // Issued invoices go too: a test's document ids are those of the last test.
    for (const char* table : {"tav_sprzedaz", "tav_sprzedaz_poz", "tav_kontrahenci", "tav_koszty",
                              "tav_faktura_wystawiona"})
        exec(std::string("TRUNCATE TABLE ") + table);

    // These settings are global to the process, and a test may change them, as the place tests do
    // with PCity. With PFirma2 empty the seller has one name line, on which the expected heights
    // in the statement tests depend.
    tav::settings().PFirma1 = QStringLiteral("Zielony Zakątek Jan Kowalski");
    tav::settings().PFirma2.clear();
    tav::settings().PAddress1 = QStringLiteral("ul. Ogrodowa 12");
    tav::settings().PAddress2 = QStringLiteral("32-050 Skawina");
    tav::settings().PNIP = QStringLiteral("9449876543");
    tav::settings().PCity = QStringLiteral("Skawina");
    tav::settings().PBank = QStringLiteral("Bank Spółdzielczy");
    tav::settings().PNrKonta = QStringLiteral("12 3456 7890 1234 5678 9012 3456");
    tav::settings().PSign.clear();
    tav::settings().PLogoFile.clear();
    tav::settings().PDirectory = QDir::currentPath();
}

db::Connection& PrintingTest::db() {
    return *connection();
}

void PrintingTest::exec(const std::string& sql, const db::Params& params) {
    db().execute(sql, params);
}

void PrintingTest::addBuyer(int id, const QString& name, const QString& address,
                            const QString& postCode, const QString& city, const QString& nip) {
    exec("INSERT INTO tav_kontrahenci (id, nazwa, adres, kod, miasto, NIP) "
         "VALUES (:id, :nazwa, :adres, :kod, :miasto, :nip)",
         {{"id", id},
          {"nazwa", name},
          {"adres", address},
          {"kod", postCode},
          {"miasto", city},
          {"nip", nip}});
}

void PrintingTest::addStandardBuyer() {
    addBuyer(1, QStringLiteral("Hotel Zacisze Sp. z o.o."), QStringLiteral("ul. Słoneczna 3"),
             QStringLiteral("32-020"), QStringLiteral("Wieliczka"), QStringLiteral("6830757876"));
}

void PrintingTest::addDocument(const Doc& d) {
    exec("INSERT INTO tav_sprzedaz (id, nr_dok, rodz_dok, data, data_sprzedazy, termin_pl_liczba, "
         "termin_pl, forma_pl, nr_kontrahenta) VALUES (:id, :nr, :kind, :issued, :sold, :days, "
         ":due, :form, :buyer)",
         {{"id", d.id},
          {"nr", d.nr},
          {"kind", d.kind},
          {"issued", d.issued},
          {"sold", d.sold},
          {"days", d.days},
          {"due", d.due},
          {"form", orNull(d.form)},
          {"buyer", orNull(d.buyer)}});
}

// Items carry the id of their document, so several calls with the same doc build one invoice. The
// VAT rate is fixed at 23.
void PrintingTest::addItem(int doc, int stockId, const QString& name, double quantity, double price,
                           int unit) {
    exec("INSERT INTO tav_sprzedaz_poz (id, id_towaru, nazwa_tow, ilosc, jm, vat, cena) "
         "VALUES (:id, :towar, :nazwa, :ilosc, :jm, 23, :cena)",
         {{"id", doc},
          {"towar", stockId},
          {"nazwa", name},
          {"ilosc", quantity},
          {"jm", unit},
          {"cena", price}});
}

void PrintingTest::addCost(int id, const QDate& bought, const QString& nr, const QString& name,
                           double price, std::optional<int> supplier) {
    exec("INSERT INTO tav_koszty (id, data_zakupu, nr_dok, nazwa, cena, id_kontrahenta) "
         "VALUES (:id, :data, :nr, :nazwa, :cena, :kontrahent)",
         {{"id", id},
          {"data", bought},
          {"nr", nr},
          {"nazwa", name},
          {"cena", price},
          {"kontrahent", orNull(supplier)}});
}

} // namespace tav::printingtest
