// Export of stored invoices: the demo data, the sales tab's button, the
// command line, the exemption basis setting and the printout's totals.
#include "demodatabase.h"
#include "fa3schema.h"
#include "global.h"
#include "guiapp.h"
#include "issued.h"
#include "ksefcli.h"
#include "ksefexport.h"
#include "ksefxml.h"
#include "pdftesttools.h"
#include "salesdocpdf.h"
#include "salestab.h"
#include "testdb.h"
#include "tform1.h"
#include "tform6.h"
#include "ui_salestab.h"
#include "ui_tform1.h"
#include "ui_tform6.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <tuple>

using namespace tav;
using ksef::test::value;
using ksef::test::values;

namespace {

// A failed open is recorded without ending the test, so the caller goes on with empty bytes and
// its own checks fail as well; the path in the message names the file.
QByteArray readAll(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// The amount in the printout's "Do zapłaty" cell, in the schema's notation.
QString printedTotal(const QString& pdf) {
    // The -layout option keeps the label and its amount on one line, which the pattern below
    // depends on; the final "-" makes pdftotext write to standard output.
    const QString text = pdftest::runTool(QStringLiteral("pdftotext"),
                                          {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // MultilineOption lets $ match at the end of each line, not just at the end of the text. The
    // amount must be unbroken digits, a comma and two digits: "202,19" matches, while a space
    // between thousands would not.
    static const QRegularExpression cell(QStringLiteral("Do zapłaty\\s+(-?\\d+),(\\d\\d)\\s*$"),
                                         QRegularExpression::MultilineOption);
    const auto m = cell.match(text);
    // Without a match the test is marked as failed but runs on with an empty string, and the
    // printout's whole text goes into the message.
    if (!m.hasMatch()) {
        ADD_FAILURE() << "no total in " << text.toStdString();
        return {};
    }
    // The comma becomes a point, "0,45" to "0.45", so callers can compare the result with P_15 as
    // plain text.
    return m.captured(1) + QLatin1Char('.') + m.captured(2);
}

QString sumOf(const QStringList& amounts) {
    // Each amount is rounded to whole grosze before it is added, so the binary error of a double
    // cannot build up: three times "0.15" is 15 + 15 + 15 = 45.
    qint64 grosze = 0;
    for (const QString& a : amounts)
        grosze += qRound64(a.toDouble() * 100);
    // The remainder is padded to two digits, so 105 grosze give "1.05" and not "1.5". An empty
    // list gives "0.00".
    return QStringLiteral("%1.%2").arg(grosze / 100).arg(grosze % 100, 2, 10, QLatin1Char('0'));
}

// A working directory with fonts/ for the printouts, the demo database, and
// the settings of a small firm that is not a VAT payer.
class KsefExport : public pdftest::PdfWorkDir {
protected:
    // The application object is made first because tests here build widgets. The database and the
    // connection are then shared by the whole suite, so rows that one test leaves behind are there
    // for the next.
    static void SetUpTestSuite() {
        test::guiApp();
        settings_ = ksef::test::demoDatabase("t_ksef");
        db_ = std::make_unique<db::Connection>();
        db_->open(settings_);
    }
    // The connection is closed here and not left to the destruction of static objects at program
    // exit.
    static void TearDownTestSuite() { db_.reset(); }

    // The settings outlive a single test, and several tests clear or change the NIP, VAT status,
    // firm name or basis. All values the tests rely on are therefore set again here, after the
    // defaults, which would otherwise replace them.
    void SetUp() override {
        PdfWorkDir::SetUp();
        AssignFirstRunDefaults();
        settings().PFirma1 = QStringLiteral("Ogrody Kowalski");
        settings().PNIP = QStringLiteral("6793941745");
        settings().PVat = false;
        settings().PCity = QStringLiteral("Skawina");
        settings().PBank = QStringLiteral("Bank Spółdzielczy");
        settings().PNrKonta = QStringLiteral("12 3456 7890 1234 5678 9012 3456");
        settings().PPodstawaZwolnienia = QStringLiteral("art. 113 ust. 1 ustawy o VAT");
        settings().PDirectory = path(QStringLiteral("dokumenty"));
        // A fatal failure in SetUp keeps the test body from running, so no test starts without its
        // documents folder.
        ASSERT_TRUE(QDir().mkpath(settings().PDirectory));
        // Every test issues its invoices afresh, with its own settings.
        db_->execute("DELETE FROM tav_faktura_wystawiona");
    }

    // The table is read anew at each call, so the list also holds invoices that a test has
    // inserted and not removed. The order by id keeps runs comparable.
    static QList<qint32> demoInvoices() {
        const db::ResultSet rs =
            db_->query("SELECT id FROM tav_sprzedaz WHERE rodz_dok = 'f' ORDER BY id");
        QList<qint32> ids;
        for (size_t r = 0; r < rs.rowCount(); ++r)
            ids << qint32(rs.integer(r, 0));
        return ids;
    }
    // The kind is put straight into the SQL text, so pass only literals such as 'f', 'r' or 'p'.
    // MIN returns one row even when nothing matches, holding NULL, so the kind has to exist in the
    // demo data.
    static qint32 firstOfKind(const char* kind) {
        return qint32(
            db_->query(std::string("SELECT MIN(id) FROM tav_sprzedaz WHERE rodz_dok = '") + kind +
                       "'")
                .integer(0, 0));
    }

    // Printing also issues an invoice that is not issued yet, so calling this fixes the settings
    // in force at that moment. The file stays behind as d<id>.pdf, and a later step may read it
    // again under that name.
    QString printed(qint32 id) {
        const QString pdf = path(QStringLiteral("d%1.pdf").arg(id));
        pdf::GeneratePDF(*db_, pdf, id);
        return printedTotal(pdf);
    }

    // The connection settings are kept after the connection is open because two tests pass the
    // database, user and password on to the program's own settings.
    inline static db::ConnectionSettings settings_;
    inline static std::unique_ptr<db::Connection> db_;
};

TEST_F(KsefExport, EveryDemoInvoiceValidatesAndMatchesItsPrintout) {
    const QList<qint32> ids = demoInvoices();
    // Without this lower limit an empty list would let the loops below pass with nothing checked.
    ASSERT_GE(ids.size(), 10);
    for (const bool vatPayer : {false, true}) {
        settings().PVat = vatPayer;
        // An issued invoice keeps its VAT status. Without this deletion the second pass would get
        // the first pass's documents back and never test a VAT payer.
        db_->execute("DELETE FROM tav_faktura_wystawiona");
        for (const qint32 id : ids) {
            // Adds the document and the VAT status to each failure inside this iteration, since
            // the same checks run for many documents.
            SCOPED_TRACE(QStringLiteral("dokument %1, VAT %2").arg(id).arg(vatPayer).toStdString());
            const QString file = ksef::exportInvoice(*db_, id, settings().PDirectory);
            const QDate issued =
                db_->query("SELECT data FROM tav_sprzedaz WHERE id = :id", {{"id", id}}).date(0, 0);
            // The year in the name comes from the document's issue date, not from today: document
            // 900 of 2026-05-04 becomes f_900_2026.xml.
            EXPECT_EQ(file, settings().PDirectory +
                                QStringLiteral("/f_%1_%2.xml").arg(id).arg(issued.year()));
            EXPECT_EQ(ksef::test::xmllintProblems(file), QString());
            const QByteArray xml = readAll(file);
            // The printout's "Do zapłaty" is P_15: the net sum for a firm that
            // pays no VAT, net and tax for a VAT payer.
            const QString net = sumOf(values(xml, "//f:Fa/*[starts-with(local-name(), 'P_13_')]"));
            // The export has already issued the invoice, so this printout is made from the same
            // issued state as the file; the two are compared as text, to the grosz.
            EXPECT_EQ(value(xml, "//f:Fa/f:P_15"), printed(id));
            // The equality holds only without VAT. For a VAT payer P_15 also contains the tax, for
            // example 187.37 net and 14.82 tax give 202.19.
            if (!vatPayer) {
                EXPECT_EQ(value(xml, "//f:Fa/f:P_15"), net);
            }
            // The lines' P_11 must add up to the sums per rate. The net side takes in every
            // element whose local name starts with P_13_, so it works whichever rates a document
            // has, and leaves the tax in P_14_ out.
            EXPECT_EQ(sumOf(values(xml, "//f:FaWiersz/f:P_11")), net);
        }
    }
}

TEST_F(KsefExport, OnlyAnInvoiceIsWrittenAndAMissingFolderIsMade) {
    // A try block is used because the message is checked too. If nothing is thrown, the line after
    // the call reports it; an exception of another type leaves the test and fails it.
    try {
        ksef::exportInvoice(*db_, firstOfKind("r"), settings().PDirectory);
        ADD_FAILURE() << "a Rachunek was exported";
    } catch (const ksef::KsefError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Do KSeF wysyła się tylko faktury")))
            << e.what();
    }
    // A seller without NIP: refused, nothing left behind, nothing issued.
    settings().PNIP.clear();
    // SetUp removed the issue records, so the seller is taken from the settings here and the
    // cleared NIP counts.
    EXPECT_THROW(ksef::exportInvoice(*db_, firstOfKind("f"), settings().PDirectory),
                 ksef::KsefError);
    // The empty folder covers both refusals above: neither the Rachunek nor the invoice without a
    // seller's NIP left a file.
    EXPECT_TRUE(QDir(settings().PDirectory).isEmpty());
    // A record left by the failed attempt would pin the seller without a NIP, and the export
    // further down could not succeed with the restored one.
    EXPECT_EQ(db_->query("SELECT COUNT(*) FROM tav_faktura_wystawiona").integer(0, 0), 0);
    // As "Drukuj" does, a documents folder not there yet is made.
    settings().PNIP = QStringLiteral("6793941745");
    // Two levels are missing, so the export has to create the parent folder as well as the last
    // one.
    const QString missing = path(QStringLiteral("nie-ma/jeszcze"));
    const QString file = ksef::exportInvoice(*db_, firstOfKind("f"), missing);
    // The returned path must lie in the folder passed in, not in the documents folder of the
    // settings.
    EXPECT_TRUE(file.startsWith(missing + QLatin1Char('/')));
    EXPECT_TRUE(QFile::exists(file));
}

TEST_F(KsefExport, SalesTabButtonAndMenuExportTheCurrentDocument) {
    // Set up before any click, so that each message the tab shows is kept and can be compared
    // afterwards.
    test::RecordedMessages shown;
    ui::EditFlags flags;
    QWidget window;
    // The window is the tab's parent and deletes it, so the plain new needs no delete. The window
    // is declared after the flags and is destroyed before them, so the tab never outlives the
    // flags it was given.
    auto* tab = new sales::SalesTab(*db_, flags, &window);
    ASSERT_TRUE(test::showActive(window, tab));
    // The queries must be open before locate can move to a document.
    tab->openQueries();
    Ui::SalesTab& ui = *tab->form();
    EXPECT_EQ(ui.BitBtn2->text(), QStringLiteral("Eksport do KSeF (XML)"));

    const qint32 invoice = firstOfKind("f");
    // The button takes no id: it exports the document on the query's current row, so each click
    // below is preceded by a locate.
    ASSERT_TRUE(tab->ZQuery1.locate("id", invoice));
    QTest::mouseClick(ui.BitBtn2, Qt::LeftButton);
    const QDate issued =
        db_->query("SELECT data FROM tav_sprzedaz WHERE id = :id", {{"id", invoice}}).date(0, 0);
    const QString file =
        settings().PDirectory + QStringLiteral("/f_%1_%2.xml").arg(invoice).arg(issued.year());
    EXPECT_TRUE(QFile::exists(file));
    // Stops the test if no message came, because back() on an empty list is undefined.
    ASSERT_FALSE(shown->shown().empty());
    EXPECT_EQ(shown->shown().back().text, QStringLiteral("Zapisano plik KSeF:\n") + file);

    // A Paragon is refused, and the message names the kind of the current document, which shows
    // that the button followed the row change.
    ASSERT_TRUE(tab->ZQuery1.locate("id", firstOfKind("p")));
    QTest::mouseClick(ui.BitBtn2, Qt::LeftButton);
    EXPECT_EQ(
        shown->shown().back().text,
        QStringLiteral(
            "Do KSeF wysyła się tylko dokumenty rodzaju „Faktura”.\nTen dokument to „Paragon”."));

    // An error reaches the user as a message; nothing is written. The
    // invoice is not issued yet: an issued one keeps the NIP it was issued with.
    db_->execute("DELETE FROM tav_faktura_wystawiona");
    settings().PNIP.clear();
    // The current row is still the Paragon, so the invoice has to be selected again; otherwise the
    // refusal would be about the document's kind and not about the NIP.
    ASSERT_TRUE(tab->ZQuery1.locate("id", invoice));
    // The first click wrote this very file. It has to go first, or the last check could not tell
    // whether the failed export wrote one.
    QFile::remove(file);
    QTest::mouseClick(ui.BitBtn2, Qt::LeftButton);
    EXPECT_TRUE(shown->shown().back().text.startsWith(QStringLiteral("Brak NIP sprzedawcy")));
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(KsefExport, MainMenuEntryExportsTheSalesTabsDocument) {
    // The main form opens a connection of its own and does not use the suite's. The settings must
    // name the same database, or the ids found through the suite's connection would not fit the
    // form's rows.
    settings().PHost = QStringLiteral("localhost");
    settings().PDatabase = QString::fromStdString(settings_.database);
    settings().PUsername = QString::fromStdString(settings_.user);
    settings().PPassword = QString::fromStdString(settings_.password);
    ZapiszDane();
    test::RecordedMessages shown;
    TForm1 form;
    // The global pointer refers to a local object, so it is set back to null after the menu entry
    // has run and before the form is destroyed.
    Form1 = &form;
    form.show();
    // Several rounds are run because handling one event can post others; only then are the form's
    // connection and its rows looked at.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    ASSERT_TRUE(form.ZConnection1.isOpen());
    auto* sales = form.findChild<sales::SalesTab*>();
    ASSERT_NE(sales, nullptr);
    const qint32 id = firstOfKind("f");
    ASSERT_TRUE(sales->ZQuery1.locate("id", id));

    QAction* entry = form.form()->MenuItem11;
    EXPECT_EQ(entry->text(), QStringLiteral("Eksport do KSeF (XML)"));
    // Triggering the action runs what the menu entry is connected to without opening the menu.
    entry->trigger();
    Form1 = nullptr;
    // The wildcard stands for the year. The underscore after the id keeps document 1 from matching
    // the file of document 11.
    const QStringList written =
        QDir(settings().PDirectory).entryList({QStringLiteral("f_%1_*.xml").arg(id)});
    // Exactly one file is required before front() is read, which would be undefined on an empty
    // list.
    ASSERT_EQ(written.size(), 1);
    EXPECT_EQ(shown->shown().back().text, QStringLiteral("Zapisano plik KSeF:\n") +
                                              settings().PDirectory + QLatin1Char('/') +
                                              written.front());
}

TEST_F(KsefExport, CommandLineWritesTheFileWithTheWorkingDirectorysSettings) {
    settings().PHost = QStringLiteral("localhost");
    settings().PDatabase = QString::fromStdString(settings_.database);
    settings().PUsername = QString::fromStdString(settings_.user);
    settings().PPassword = QString::fromStdString(settings_.password);
    ZapiszDane();
    // Both saves come before the NIP is cleared in memory. Saved afterwards, the empty NIP would
    // reach the command, and the export would be refused.
    ZapiszSetup();
    const QString invoice = QString::number(firstOfKind("f"));
    settings().PNIP.clear(); // the command reads the files, not the values in memory

    // An output flag telling whether the arguments were this command's business; the exit code
    // alone does not say so, as the last call of this test shows.
    bool handled = false;
    EXPECT_EQ(
        ksef::runKsefCommandLine({"tavola", "--ksef", invoice, settings().PDirectory}, handled), 0);
    EXPECT_TRUE(handled);
    EXPECT_EQ(QDir(settings().PDirectory).entryList(QDir::Files).size(), 1);

    // The three failures are a document that is not an invoice, an id that is not a number, and a
    // missing folder argument. Each must end with exit code 1.
    struct Case {
        QStringList args;
    } failures[] = {
        {{"tavola", "--ksef", QString::number(firstOfKind("p")), settings().PDirectory}},
        {{"tavola", "--ksef", "abc", settings().PDirectory}},
        {{"tavola", "--ksef", invoice}},
    };
    for (const Case& c : failures)
        EXPECT_EQ(ksef::runKsefCommandLine(c.args, handled), 1) << c.args.join(' ').toStdString();

    // Arguments for another command return 0 as well, so a caller must look at the flag before
    // taking 0 as a finished export. The flag is true from before, so the function has to set it
    // to false itself.
    EXPECT_EQ(ksef::runKsefCommandLine({"tavola", "--dump", "x"}, handled), 0);
    EXPECT_FALSE(handled);
}

// The basis lives in ksef.dat; setup.dat keeps its four members.
TEST_F(KsefExport, ExemptionBasisIsEditedInTheProgramSettingsBesideSetupDat) {
    // SetUp has stored the same text that is typed below. Cleared first, the setting can only get
    // it back through the window's button.
    settings().PPodstawaZwolnienia.clear();
    test::RecordedMessages shown;
    auto form = std::make_unique<TForm6>(nullptr, *db_);
    form->show();
    form->form()->Edit3->setText(QStringLiteral("art. 113 ust. 1 ustawy o VAT"));
    QTest::mouseClick(form->form()->Button1, Qt::LeftButton);
    EXPECT_EQ(settings().PPodstawaZwolnienia, QStringLiteral("art. 113 ust. 1 ustawy o VAT"));
    // The whole content is compared byte for byte, with the closing newline, so a second member or
    // a changed layout fails here.
    EXPECT_EQ(readAll(path(QStringLiteral("ksef.dat"))),
              QByteArray("{\"PodstawaZwolnienia\":\"art. 113 ust. 1 ustawy o VAT\"}\n"));
    EXPECT_FALSE(readAll(path(QStringLiteral("setup.dat"))).contains("Podstawa"));

    // The value is removed from memory so that the next check can only pass if it is read back
    // from the file.
    settings().PPodstawaZwolnienia.clear();
    WczytajSetup();
    EXPECT_EQ(settings().PPodstawaZwolnienia, QStringLiteral("art. 113 ust. 1 ustawy o VAT"));
    // A new window replaces the old one, because the field must be filled from the setting when
    // the form is built and not still hold the typed text.
    form = std::make_unique<TForm6>(nullptr, *db_);
    EXPECT_EQ(form->form()->Edit3->text(), settings().PPodstawaZwolnienia);

    // Emptied: the file goes.
    form->show();
    // An empty basis is stored as no file at all, not as a file with an empty value.
    form->form()->Edit3->clear();
    QTest::mouseClick(form->form()->Button1, Qt::LeftButton);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("ksef.dat"))));

    // A damaged file is reported and dropped like a damaged setup.dat; the
    // window's own values are still read.
    QFile damaged(path(QStringLiteral("ksef.dat")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("abc");
    // Closing writes the buffered bytes out; before that the reader could still find an empty
    // file.
    damaged.close();
    // The earlier clicks saved the city. Clearing it in memory shows that reading goes on with the
    // other values after the damaged file was reported.
    settings().PCity.clear();
    WczytajSetup();
    EXPECT_TRUE(
        shown->shown().back().text.startsWith(QStringLiteral("Błąd odczytu pliku ksef.dat: ")));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("ksef.dat"))));
    EXPECT_EQ(settings().PCity, QStringLiteral("Skawina"));
}

TEST_F(KsefExport, PrintedInvoiceNamesTheExemptionBasisWhenSet) {
    // Each call prints anew over the same file name, so the text returned belongs to the latest
    // printout and not to one kept from before.
    auto text = [&](qint32 id) {
        const QString pdf = path(QStringLiteral("p%1.pdf").arg(id));
        pdf::GeneratePDF(*db_, pdf, id);
        return pdftest::runTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    };
    const QString line = QStringLiteral("Podstawa zwolnienia z VAT: art. 113 ust. 1 ustawy o VAT");
    EXPECT_TRUE(text(firstOfKind("f")).contains(line));
    // The basis is set for this Rachunek too, so the line depends on the kind of document and not
    // on the setting alone.
    EXPECT_FALSE(text(firstOfKind("r")).contains(QStringLiteral("Podstawa zwolnienia")));
    // A setting cleared later leaves the issued invoice as it was, and a
    // newly issued one without the basis.
    settings().PPodstawaZwolnienia.clear();
    // The first printout above issued this invoice with the basis, and the reprint must use that
    // state even though the setting is now empty.
    EXPECT_TRUE(text(firstOfKind("f")).contains(line));
    // Removing the issue record makes the next printout issue the invoice again, this time under
    // the cleared setting.
    db_->execute("DELETE FROM tav_faktura_wystawiona");
    EXPECT_FALSE(text(firstOfKind("f")).contains(QStringLiteral("Podstawa zwolnienia")));
}

// Three lines of 0.5 x 0.29 = 0.145 each: 0.15 apiece, 0.45 in all, on paper
// and in the file alike.
TEST_F(KsefExport, PrintoutTotalsAreSumsOfRoundedLines) {
    db_->execute(
        "INSERT INTO tav_sprzedaz (id, nr_dok, rodz_dok, data, data_sprzedazy, termin_pl_liczba, "
        "forma_pl, nr_kontrahenta) VALUES (900, 900, 'f', '2026-05-04', '2026-05-04', 0, 1, 11)");
    for (int stock = 1; stock <= 3; ++stock)
        db_->execute(
            "INSERT INTO tav_sprzedaz_poz (id, id_towaru, nazwa_tow, ilosc, jm, vat, cena) "
            "VALUES (900, :s, 'Sadzonka', 0.5, 20, 8, 0.29)",
            {{"s", stock}});
    // Rounding only the total would give 3 x 0.145 = 0.435, so 0.44. The expected 0.45 proves that
    // each line is rounded before adding. The stored rate of 8 adds nothing, because the firm pays
    // no VAT here.
    EXPECT_EQ(printed(900), QStringLiteral("0.45"));
    // This is the file the call above has just left behind, so the words are checked on the same
    // printout as the figures.
    const QString pdf = path(QStringLiteral("d900.pdf"));
    const QString words = pdftest::runTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    EXPECT_TRUE(words.contains(QStringLiteral("czterdzieści pięć groszy"))) << words.toStdString();
    const QByteArray xml = readAll(ksef::exportInvoice(*db_, 900, settings().PDirectory));
    EXPECT_EQ(values(xml, "//f:FaWiersz/f:P_11"), (QStringList{"0.15", "0.15", "0.15"}));
    EXPECT_EQ(value(xml, "//f:Fa/f:P_15"), QStringLiteral("0.45"));

    // The sales tab shows the same line values and total.
    test::RecordedMessages shown;
    ui::EditFlags flags;
    QWidget window;
    auto* tab = new sales::SalesTab(*db_, flags, &window);
    ASSERT_TRUE(test::showActive(window, tab));
    tab->openQueries();
    ASSERT_TRUE(tab->ZQuery1.locate("id", 900));
    // The tab writes the amount with a comma, unlike the file, so the expected text differs from
    // P_15 only in that sign.
    EXPECT_EQ(tab->form()->Edit1->text(), QStringLiteral("0,45"));
    // The item grid follows the located document; column 4 holds the value of a line.
    const QAbstractItemModel* items = tab->form()->DBGrid2->model();
    for (int row = 0; row < items->rowCount(); ++row)
        EXPECT_EQ(items->index(row, 4).data().toString(), QStringLiteral("0,15")) << row;
    // The loop above passes on an empty grid, so the row count is what proves that all three lines
    // were looked at.
    EXPECT_EQ(items->rowCount(), 3);
    // The database is shared by the suite, so the document is taken out again, with its lines, and
    // does not turn up in lists that other tests read.
    db_->execute("DELETE FROM tav_sprzedaz_poz WHERE id = 900");
    db_->execute("DELETE FROM tav_sprzedaz WHERE id = 900");
}

} // namespace

namespace {

// A document of the given lines (quantity, net price, rate or NULL) for the
// demo buyer `buyer`, issued on `issued`.
qint32 addInvoice(db::Connection& db, qint32 id, const QDate& issued,
                  const std::vector<std::tuple<const char*, const char*, QVariant>>& lines,
                  qint32 buyer = 11, int form = 2, int days = 14) {
    // Earlier rows under this id are removed first, so a test can be repeated on the same database
    // without collisions or leftover lines. Issue records are not touched here.
    db.execute("DELETE FROM tav_sprzedaz WHERE id = :id", {{"id", id}});
    db.execute("DELETE FROM tav_sprzedaz_poz WHERE id = :id", {{"id", id}});
    // The document number equals the id, and the due date is counted from the issue date:
    // 2026-05-04 and 14 days give 2026-05-18.
    db.execute("INSERT INTO tav_sprzedaz (id, nr_dok, rodz_dok, data, data_sprzedazy, "
               "termin_pl_liczba, termin_pl, forma_pl, nr_kontrahenta) VALUES (:id, :id, 'f', :d, "
               ":d, :days, :due, :form, :buyer)",
               {{"id", id},
                {"d", issued},
                {"days", days},
                {"due", issued.addDays(days)},
                {"form", form},
                {"buyer", buyer}});
    // Numbers the lines from 1, serving both as the item's id and in its name, so the second line
    // is "Towar 2".
    int stock = 1;
    // Quantity and price are passed as text, so "0.29" does not go through a binary double on its
    // way to the database. An empty QVariant as the rate is stored as NULL.
    for (const auto& [quantity, price, rate] : lines)
        db.execute("INSERT INTO tav_sprzedaz_poz (id, id_towaru, nazwa_tow, ilosc, jm, vat, cena) "
                   "VALUES (:id, :s, CONCAT('Towar ', :s), :q, 20, :v, :c)",
                   {{"id", id}, {"s", stock++}, {"q", quantity}, {"c", price}, {"v", rate}});
    // The invoice is only stored at this point; it is issued by its first printout or export,
    // under the settings valid then.
    return id;
}

// The layout option keeps the cells of a table row on one line, which the row patterns of the VAT
// table need.
QString pdfText(const QString& pdf) {
    return pdftest::runTool(QStringLiteral("pdftotext"),
                            {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
}

} // namespace

// A VAT payer's printout is a VAT invoice: per rate net, tax and gross equal
// to the file's P_13_x/P_14_x, "Do zapłaty" and the words are P_15, and the
// exemption basis appears only with an exempt line.
TEST_F(KsefExport, VatPayersPrintoutHasTheFilesSums) {
    settings().PVat = true;
    const QDate day(2026, 5, 4);
    const qint32 id = addInvoice(*db_, 901, day,
                                 {{"3", "19.99", 23},    // 59.97, VAT 13.79
                                  {"0.5", "0.29", 8},    // 0.145 -> 0.15
                                  {"0.5", "0.29", 8},    // 0.15, VAT 8 % of 0.30 = 0.02
                                  {"2", "10.05", 5},     // 20.10, VAT 1.01 (1.005 half up)
                                  {"1", "7.00", 0},      // 7.00
                                  {"1", "100.00", -1}}); // 100.00 exempt
    const QString pdf = path(QStringLiteral("vat.pdf"));
    pdf::GeneratePDF(*db_, pdf, id);
    const QString text = pdfText(pdf);
    const QByteArray xml = readAll(ksef::exportInvoice(*db_, id, settings().PDirectory));
    // The tax is taken from the sum of its rate: 23 % of 59.97 is 13.7931, so 13.79.
    EXPECT_EQ(value(xml, "//f:Fa/f:P_14_1"), QStringLiteral("13.79"));
    EXPECT_EQ(value(xml, "//f:Fa/f:P_14_2"), QStringLiteral("0.02"));
    EXPECT_EQ(value(xml, "//f:Fa/f:P_14_3"), QStringLiteral("1.01"));
    // 59.97 + 0.30 + 20.10 + 7.00 + 100.00 make 187.37 net; with 13.79 + 0.02 + 1.01 = 14.82 tax
    // that is 202.19.
    EXPECT_EQ(value(xml, "//f:Fa/f:P_15"), QStringLiteral("202.19"));
    EXPECT_EQ(printedTotal(pdf), QStringLiteral("202.19"));
    // The zero rate and the exempt line carry the same tax of 0.00 but must stay separate rows;
    // the last row adds up the five above it.
    struct Row {
        const char* rate;
        const char* net;
        const char* vat;
        const char* gross;
    } rows[] = {{"23%", "59,97", "13,79", "73,76"}, {"8%", "0,30", "0,02", "0,32"},
                {"5%", "20,10", "1,01", "21,11"},   {"0%", "7,00", "0,00", "7,00"},
                {"zw", "100,00", "0,00", "100,00"}, {"Razem", "187,37", "14,82", "202,19"}};
    for (const Row& r : rows) {
        // The cells must follow each other with nothing but white space between them, and the
        // gross amount must end the line, so a swapped or additional column fails.
        const QRegularExpression line(QStringLiteral("%1\\s+%2\\s+%3\\s+%4\\s*$")
                                          .arg(QString::fromUtf8(r.rate), r.net, r.vat, r.gross),
                                      QRegularExpression::MultilineOption);
        EXPECT_TRUE(line.match(text).hasMatch()) << r.rate << "\n" << text.toStdString();
    }
    EXPECT_TRUE(text.contains(QStringLiteral("Podstawa zwolnienia z VAT: art. 113")));
    EXPECT_TRUE(text.contains(QStringLiteral("słownie: dwieście dwa"))) << text.toStdString();
    // The file name is built from the id and the issue date, and so leads to the file exported
    // above without keeping its path.
    EXPECT_EQ(ksef::test::xmllintProblems(ksef::ksefFileName(settings().PDirectory, id, day)),
              QString());

    // Taxed lines only: no basis on paper, P_19N in the file.
    db_->execute("DELETE FROM tav_sprzedaz_poz WHERE id = :id AND vat IN (-1, 0)", {{"id", id}});
    // Without this the invoice would still count as issued with the exempt line, and the next
    // printout would not show the reduced set of lines.
    db_->execute("DELETE FROM tav_faktura_wystawiona");
    pdf::GeneratePDF(*db_, pdf, id);
    EXPECT_FALSE(pdfText(pdf).contains(QStringLiteral("Podstawa zwolnienia")));
    // The remaining lines are 59.97 + 0.30 + 20.10 = 80.37 net, and the tax stays 14.82, which
    // gives 95.19.
    EXPECT_EQ(printedTotal(pdf), QStringLiteral("95.19"));
}

// An item without a stored rate is refused by a VAT payer's printout and file.
TEST_F(KsefExport, AnItemWithoutARateIsRefusedForAVatPayer) {
    settings().PVat = true;
    const qint32 id = addInvoice(*db_, 902, QDate(2026, 5, 4), {{"1", "10.00", QVariant()}});
    // Printing and exporting run through the same check, so neither way can issue an invoice whose
    // tax cannot be worked out.
    for (const auto& attempt : std::vector<std::function<void()>>{
             [&] { pdf::GeneratePDF(*db_, path(QStringLiteral("x.pdf")), id); },
             [&] { ksef::exportInvoice(*db_, id, settings().PDirectory); }}) {
        // The base class is caught because the loop covers two different functions; what counts is
        // the reason in the text.
        try {
            attempt();
            ADD_FAILURE() << "accepted";
        } catch (const std::exception& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("nie ma stawki VAT")))
                << e.what();
        }
    }
    // The refused printout must not leave a file that could be taken for a finished invoice.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("x.pdf"))));
    // A firm that pays no VAT does not need the rate.
    settings().PVat = false;
    // A record of issue would hold on to the VAT status, so it is cleared before the same invoice
    // is tried under the other one.
    db_->execute("DELETE FROM tav_faktura_wystawiona");
    EXPECT_NO_THROW(ksef::exportInvoice(*db_, id, settings().PDirectory));
}

// Once printed or exported, an invoice keeps its seller, VAT status, basis and
// buyer; every later export is the same bytes.
TEST_F(KsefExport, AnIssuedInvoiceIgnoresLaterSettings) {
    // The line has a rate of 23, but the firm pays no VAT at this point, so the invoice is issued
    // as exempt with a total of 2 x 12.50 = 25.00.
    const qint32 id = addInvoice(*db_, 903, QDate(2026, 5, 4), {{"2", "12.50", 23}});
    const QString pdf = path(QStringLiteral("wyst.pdf"));
    pdf::GeneratePDF(*db_, pdf, id); // the first print issues it
    // These bytes, taken before anything is changed, are the reference for the later comparisons.
    const QByteArray first = ksef::issuedInvoiceXml(*db_, id);
    // The name is kept so that it can be put back at the end; the demo buyer is shared with the
    // other tests.
    const QString buyerName =
        db_->query("SELECT nazwa FROM tav_kontrahenci WHERE id = 11").text(0, 0);

    settings().PFirma1 = QStringLiteral("Zupełnie Inna Firma");
    db_->execute("UPDATE tav_sprzedaz SET zaplacono = 1 WHERE id = :id", {{"id", id}});
    // If the status were read afresh, the total would become 30.75 instead of the issued 25.00.
    settings().PVat = true;
    settings().PPodstawaZwolnienia = QStringLiteral("inna podstawa");
    db_->execute("UPDATE tav_kontrahenci SET nazwa = 'Nowa nazwa nabywcy' WHERE id = 11");
    QTest::qWait(1100); // a later creation time would show in the bytes
    // The export has to write the stored document again, not build a new one: a single changed
    // setting or a new creation time would break the equality.
    const QByteArray again = readAll(ksef::exportInvoice(*db_, id, settings().PDirectory));
    EXPECT_EQ(again, first);
    EXPECT_EQ(ksef::issuedInvoiceXml(*db_, id), first);
    EXPECT_EQ(value(first, "//f:Podmiot1/f:DaneIdentyfikacyjne/f:Nazwa"),
              QStringLiteral("Ogrody Kowalski"));
    EXPECT_TRUE(values(first, "//f:P_13_1").isEmpty()); // exempt, as issued

    // The reprint replaces the first file, so the texts below come from a printout made after all
    // the changes.
    pdf::GeneratePDF(*db_, pdf, id);
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Ogrody Kowalski")));
    EXPECT_FALSE(text.contains(QStringLiteral("Zupełnie Inna Firma")));
    EXPECT_FALSE(text.contains(QStringLiteral("Nowa nazwa nabywcy")));
    EXPECT_TRUE(text.contains(QStringLiteral("art. 113 ust. 1 ustawy o VAT")));
    EXPECT_FALSE(text.contains(QStringLiteral("Zapłacono"))); // the terms, as issued
    EXPECT_EQ(printedTotal(pdf), QStringLiteral("25.00"));

    // A new invoice takes the new settings, and a mark made before issue.
    const qint32 next = addInvoice(*db_, 904, QDate(2026, 5, 4), {{"2", "12.50", 23}});
    db_->execute("UPDATE tav_sprzedaz SET zaplacono = 1 WHERE id = :id", {{"id", next}});
    // This invoice was neither printed nor exported before, so asking for its XML issues it, with
    // the settings and the buyer's name as they are now.
    const QByteArray fresh = ksef::issuedInvoiceXml(*db_, next);
    EXPECT_EQ(value(fresh, "//f:Platnosc/f:Zaplacono"), QStringLiteral("1"));
    EXPECT_EQ(value(fresh, "//f:Podmiot1/f:DaneIdentyfikacyjne/f:Nazwa"),
              QStringLiteral("Zupełnie Inna Firma"));
    // 25.00 net and 23 % tax of 5.75, because the firm is a VAT payer by now.
    EXPECT_EQ(value(fresh, "//f:Fa/f:P_15"), QStringLiteral("30.75"));
    db_->execute("UPDATE tav_kontrahenci SET nazwa = :n WHERE id = 11", {{"n", buyerName}});
}

// A buyer abroad on paper and in the file; the export checks the issue date.
TEST_F(KsefExport, ForeignBuyerAndFutureIssueDate) {
    db_->execute(
        "INSERT INTO tav_kontrahenci (id, nazwa, adres, kod, miasto, NIP, kraj, nr_vat_ue, "
        "jst, gv) VALUES (950, 'Gartenbau Müller GmbH', 'Hauptstraße 5', '80331', "
        "'München', '', 'DE', 'DE129273398', 0, 1) ON DUPLICATE KEY UPDATE kraj = 'DE'");
    // Payment form 1 with no days to pay is the cash case, which is why the file marks the invoice
    // as paid below without any mark in the database.
    const qint32 id = addInvoice(*db_, 905, QDate(2026, 5, 4), {{"1", "500.00", 8}}, 950, 1, 0);
    const QString pdf = path(QStringLiteral("de.pdf"));
    pdf::GeneratePDF(*db_, pdf, id);
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("NIP UE: DE129273398"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Kraj: DE")));
    const QString file = ksef::exportInvoice(*db_, id, settings().PDirectory);
    EXPECT_EQ(ksef::test::xmllintProblems(file), QString());
    const QByteArray xml = readAll(file);
    // The stored number DE129273398 is split in the file into the country prefix and the rest,
    // while the printout shows it whole.
    EXPECT_EQ(value(xml, "//f:Podmiot2/f:DaneIdentyfikacyjne/f:KodUE"), QStringLiteral("DE"));
    EXPECT_EQ(value(xml, "//f:Podmiot2/f:DaneIdentyfikacyjne/f:NrVatUE"),
              QStringLiteral("129273398"));
    EXPECT_EQ(value(xml, "//f:Podmiot2/f:GV"), QStringLiteral("1"));
    EXPECT_EQ(value(xml, "//f:Platnosc/f:Zaplacono"), QStringLiteral("1")); // cash

    // The date is counted from today, so the invoice lies in the future whenever the test runs.
    const qint32 later = addInvoice(*db_, 906, QDate::currentDate().addDays(1), {{"1", "5", 8}});
    try {
        ksef::exportInvoice(*db_, later, settings().PDirectory);
        ADD_FAILURE() << "an invoice dated tomorrow was exported";
    } catch (const ksef::KsefError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Data wystawienia"))) << e.what();
    }
}
