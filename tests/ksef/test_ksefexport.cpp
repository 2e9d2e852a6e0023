// Export of stored invoices: the demo data, the sales tab's button, the
// command line, the exemption basis setting and the printout's totals.
#include "fa3schema.h"
#include "global.h"
#include "guiapp.h"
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

#include <memory>

using namespace tav;
using ksef::test::value;
using ksef::test::values;

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// The amount in the printout's "Do zapłaty" cell, in the schema's notation.
QString printedTotal(const QString& pdf) {
    const QString text = pdftest::runTool(QStringLiteral("pdftotext"),
                                          {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    static const QRegularExpression cell(QStringLiteral("Do zapłaty\\s+(-?\\d+),(\\d\\d)\\s*$"),
                                         QRegularExpression::MultilineOption);
    const auto m = cell.match(text);
    if (!m.hasMatch()) {
        ADD_FAILURE() << "no total in " << text.toStdString();
        return {};
    }
    return m.captured(1) + QLatin1Char('.') + m.captured(2);
}

QString sumOf(const QStringList& amounts) {
    qint64 grosze = 0;
    for (const QString& a : amounts)
        grosze += qRound64(a.toDouble() * 100);
    return QStringLiteral("%1.%2").arg(grosze / 100).arg(grosze % 100, 2, 10, QLatin1Char('0'));
}

// A working directory with fonts/ for the printouts, the demo database, and
// the settings of a small firm that is not a VAT payer.
class KsefExport : public pdftest::PdfWorkDir {
protected:
    static void SetUpTestSuite() {
        test::guiApp();
        settings_ = test::freshDatabase("t_ksef");
        test::loadSqlFile(settings_.database, TAV_DEMO_SQL);
        db_ = std::make_unique<db::Connection>();
        db_->open(settings_);
        qputenv("TAV_KSEF_SCHEMA_DIR", ksef::test::schemaDir().toLocal8Bit());
    }
    static void TearDownTestSuite() { db_.reset(); }

    void SetUp() override {
        PdfWorkDir::SetUp();
        AssignFirstRunDefaults();
        PFirma1 = QStringLiteral("Ogrody Kowalski");
        PNIP = QStringLiteral("6793941745");
        PVat = false;
        PCity = QStringLiteral("Skawina");
        PBank = QStringLiteral("Bank Spółdzielczy");
        PNrKonta = QStringLiteral("12 3456 7890 1234 5678 9012 3456");
        PPodstawaZwolnienia = QStringLiteral("art. 113 ust. 1 ustawy o VAT");
        PDirectory = path(QStringLiteral("dokumenty"));
        ASSERT_TRUE(QDir().mkpath(PDirectory));
    }

    static QList<qint32> demoInvoices() {
        const db::ResultSet rs =
            db_->query("SELECT id FROM tav_sprzedaz WHERE rodz_dok = 'f' ORDER BY id");
        QList<qint32> ids;
        for (size_t r = 0; r < rs.rowCount(); ++r)
            ids << qint32(rs.integer(r, 0));
        return ids;
    }
    static qint32 firstOfKind(const char* kind) {
        return qint32(
            db_->query(std::string("SELECT MIN(id) FROM tav_sprzedaz WHERE rodz_dok = '") + kind +
                       "'")
                .integer(0, 0));
    }

    QString printed(qint32 id) {
        const QString pdf = path(QStringLiteral("d%1.pdf").arg(id));
        pdf::GeneratePDF(*db_, pdf, id);
        return printedTotal(pdf);
    }

    inline static db::ConnectionSettings settings_;
    inline static std::unique_ptr<db::Connection> db_;
};

TEST_F(KsefExport, EveryDemoInvoiceValidatesAndMatchesItsPrintout) {
    const QList<qint32> ids = demoInvoices();
    ASSERT_GE(ids.size(), 10);
    for (const bool vatPayer : {false, true}) {
        PVat = vatPayer;
        for (const qint32 id : ids) {
            SCOPED_TRACE(QStringLiteral("dokument %1, VAT %2").arg(id).arg(vatPayer).toStdString());
            const QString file = ksef::exportInvoice(*db_, id, PDirectory);
            const QDate issued =
                db_->query("SELECT data FROM tav_sprzedaz WHERE id = :id", {{"id", id}}).date(0, 0);
            EXPECT_EQ(file, PDirectory + QStringLiteral("/f_%1_%2.xml").arg(id).arg(issued.year()));
            EXPECT_EQ(ksef::test::xmllintProblems(file), QString());
            const QByteArray xml = readAll(file);
            // The printout shows net amounts only: its total is the sum of P_13_x,
            // which is everything due when the firm pays no VAT.
            const QString net = sumOf(values(xml, "//f:Fa/*[starts-with(local-name(), 'P_13_')]"));
            EXPECT_EQ(net, printed(id));
            if (!vatPayer) {
                EXPECT_EQ(value(xml, "//f:Fa/f:P_15"), net);
            }
            EXPECT_EQ(sumOf(values(xml, "//f:FaWiersz/f:P_11")), net);
        }
    }
}

TEST_F(KsefExport, OnlyAnInvoiceInAnExistingFolderIsWritten) {
    try {
        ksef::exportInvoice(*db_, firstOfKind("r"), PDirectory);
        ADD_FAILURE() << "a Rachunek was exported";
    } catch (const ksef::KsefError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Do KSeF wysyła się tylko faktury")))
            << e.what();
    }
    const QString missing = path(QStringLiteral("nie-ma"));
    try {
        ksef::exportInvoice(*db_, firstOfKind("f"), missing);
        ADD_FAILURE() << "written into a missing folder";
    } catch (const ksef::KsefError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Folder dokumentów nie istnieje: ") + missing);
    }
    // A seller without NIP: refused, nothing left behind.
    PNIP.clear();
    EXPECT_THROW(ksef::exportInvoice(*db_, firstOfKind("f"), PDirectory), ksef::KsefError);
    EXPECT_TRUE(QDir(PDirectory).isEmpty());
}

TEST_F(KsefExport, SalesTabButtonAndMenuExportTheCurrentDocument) {
    test::RecordedMessages shown;
    ui::EditFlags flags;
    QWidget window;
    auto* tab = new sales::SalesTab(*db_, flags, &window);
    ASSERT_TRUE(test::showActive(window, tab));
    tab->openQueries();
    Ui::SalesTab& ui = *tab->form();
    EXPECT_EQ(ui.BitBtn2->text(), QStringLiteral("Eksport do KSeF (XML)"));

    const qint32 invoice = firstOfKind("f");
    ASSERT_TRUE(tab->ZQuery1.locate("id", invoice));
    QTest::mouseClick(ui.BitBtn2, Qt::LeftButton);
    const QDate issued =
        db_->query("SELECT data FROM tav_sprzedaz WHERE id = :id", {{"id", invoice}}).date(0, 0);
    const QString file =
        PDirectory + QStringLiteral("/f_%1_%2.xml").arg(invoice).arg(issued.year());
    EXPECT_TRUE(QFile::exists(file));
    ASSERT_FALSE(shown->shown().empty());
    EXPECT_EQ(shown->shown().back().text, QStringLiteral("Zapisano plik KSeF:\n") + file);

    ASSERT_TRUE(tab->ZQuery1.locate("id", firstOfKind("p")));
    QTest::mouseClick(ui.BitBtn2, Qt::LeftButton);
    EXPECT_EQ(
        shown->shown().back().text,
        QStringLiteral(
            "Do KSeF wysyła się tylko dokumenty rodzaju „Faktura”.\nTen dokument to „Paragon”."));

    // An error reaches the user as a message; nothing is written.
    PNIP.clear();
    ASSERT_TRUE(tab->ZQuery1.locate("id", invoice));
    QFile::remove(file);
    QTest::mouseClick(ui.BitBtn2, Qt::LeftButton);
    EXPECT_TRUE(shown->shown().back().text.startsWith(QStringLiteral("Brak NIP sprzedawcy")));
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(KsefExport, MainMenuEntryExportsTheSalesTabsDocument) {
    PHost = QStringLiteral("localhost");
    PDatabase = QString::fromStdString(settings_.database);
    PUsername = QString::fromStdString(settings_.user);
    PPassword = QString::fromStdString(settings_.password);
    ZapiszDane();
    test::RecordedMessages shown;
    TForm1 form;
    Form1 = &form;
    form.show();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    ASSERT_TRUE(form.ZConnection1.isOpen());
    auto* sales = form.findChild<sales::SalesTab*>();
    ASSERT_NE(sales, nullptr);
    const qint32 id = firstOfKind("f");
    ASSERT_TRUE(sales->ZQuery1.locate("id", id));

    QAction* entry = form.form()->MenuItem11;
    EXPECT_EQ(entry->text(), QStringLiteral("Eksport do KSeF (XML)"));
    entry->trigger();
    Form1 = nullptr;
    const QStringList written = QDir(PDirectory).entryList({QStringLiteral("f_%1_*.xml").arg(id)});
    ASSERT_EQ(written.size(), 1);
    EXPECT_EQ(shown->shown().back().text, QStringLiteral("Zapisano plik KSeF:\n") + PDirectory +
                                              QLatin1Char('/') + written.front());
}

TEST_F(KsefExport, CommandLineWritesTheFileWithTheWorkingDirectorysSettings) {
    PHost = QStringLiteral("localhost");
    PDatabase = QString::fromStdString(settings_.database);
    PUsername = QString::fromStdString(settings_.user);
    PPassword = QString::fromStdString(settings_.password);
    ZapiszDane();
    ZapiszSetup();
    const QString invoice = QString::number(firstOfKind("f"));
    PNIP.clear(); // the command reads the files, not the values in memory

    bool handled = false;
    EXPECT_EQ(ksef::runKsefCommandLine({"tavola", "--ksef", invoice, PDirectory}, handled), 0);
    EXPECT_TRUE(handled);
    EXPECT_EQ(QDir(PDirectory).entryList(QDir::Files).size(), 1);

    struct Case {
        QStringList args;
    } failures[] = {
        {{"tavola", "--ksef", QString::number(firstOfKind("p")), PDirectory}},
        {{"tavola", "--ksef", invoice, path(QStringLiteral("nie-ma"))}},
        {{"tavola", "--ksef", "abc", PDirectory}},
        {{"tavola", "--ksef", invoice}},
    };
    for (const Case& c : failures)
        EXPECT_EQ(ksef::runKsefCommandLine(c.args, handled), 1) << c.args.join(' ').toStdString();

    EXPECT_EQ(ksef::runKsefCommandLine({"tavola", "--dump", "x"}, handled), 0);
    EXPECT_FALSE(handled);
}

// The basis lives in ksef.dat; setup.dat keeps its four members.
TEST_F(KsefExport, ExemptionBasisIsEditedInTheProgramSettingsBesideSetupDat) {
    PPodstawaZwolnienia.clear();
    test::RecordedMessages shown;
    auto form = std::make_unique<TForm6>(nullptr, *db_);
    form->show();
    form->form()->Edit3->setText(QStringLiteral("art. 113 ust. 1 ustawy o VAT"));
    QTest::mouseClick(form->form()->Button1, Qt::LeftButton);
    EXPECT_EQ(PPodstawaZwolnienia, QStringLiteral("art. 113 ust. 1 ustawy o VAT"));
    EXPECT_EQ(readAll(path(QStringLiteral("ksef.dat"))),
              QByteArray("{\"PodstawaZwolnienia\":\"art. 113 ust. 1 ustawy o VAT\"}\n"));
    EXPECT_FALSE(readAll(path(QStringLiteral("setup.dat"))).contains("Podstawa"));

    PPodstawaZwolnienia.clear();
    WczytajSetup();
    EXPECT_EQ(PPodstawaZwolnienia, QStringLiteral("art. 113 ust. 1 ustawy o VAT"));
    form = std::make_unique<TForm6>(nullptr, *db_);
    EXPECT_EQ(form->form()->Edit3->text(), PPodstawaZwolnienia);

    // Emptied: the file goes.
    form->show();
    form->form()->Edit3->clear();
    QTest::mouseClick(form->form()->Button1, Qt::LeftButton);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("ksef.dat"))));

    // A damaged file is reported and dropped like a damaged setup.dat; the
    // window's own values are still read.
    QFile damaged(path(QStringLiteral("ksef.dat")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("abc");
    damaged.close();
    PCity.clear();
    WczytajSetup();
    EXPECT_TRUE(
        shown->shown().back().text.startsWith(QStringLiteral("Błąd odczytu pliku ksef.dat: ")));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("ksef.dat"))));
    EXPECT_EQ(PCity, QStringLiteral("Skawina"));
}

TEST_F(KsefExport, PrintedInvoiceNamesTheExemptionBasisWhenSet) {
    auto text = [&](qint32 id) {
        const QString pdf = path(QStringLiteral("p%1.pdf").arg(id));
        pdf::GeneratePDF(*db_, pdf, id);
        return pdftest::runTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    };
    const QString line = QStringLiteral("Podstawa zwolnienia z VAT: art. 113 ust. 1 ustawy o VAT");
    EXPECT_TRUE(text(firstOfKind("f")).contains(line));
    EXPECT_FALSE(text(firstOfKind("r")).contains(QStringLiteral("Podstawa zwolnienia")));
    PPodstawaZwolnienia.clear();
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
    EXPECT_EQ(printed(900), QStringLiteral("0.45"));
    const QString pdf = path(QStringLiteral("d900.pdf"));
    const QString words = pdftest::runTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    EXPECT_TRUE(words.contains(QStringLiteral("czterdzieści pięć groszy"))) << words.toStdString();
    const QByteArray xml = readAll(ksef::exportInvoice(*db_, 900, PDirectory));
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
    EXPECT_EQ(tab->form()->Edit1->text(), QStringLiteral("0,45"));
    const QAbstractItemModel* items = tab->form()->DBGrid2->model();
    for (int row = 0; row < items->rowCount(); ++row)
        EXPECT_EQ(items->index(row, 4).data().toString(), QStringLiteral("0,15")) << row;
    EXPECT_EQ(items->rowCount(), 3);
    db_->execute("DELETE FROM tav_sprzedaz_poz WHERE id = 900");
    db_->execute("DELETE FROM tav_sprzedaz WHERE id = 900");
}

} // namespace
