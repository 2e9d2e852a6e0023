// Suppliers' invoices from KSeF into the costs register, against the stand-in
// server: reading FA(3) exactly, the fetch with paging, 429 and its mark, a
// fetch cut halfway, duplicates, new suppliers, and the command line.
#include "commandline.h"
#include "global.h"
#include "guiapp.h"
#include "invoice.h"
#include "ksefcli.h"
#include "ksefpurchases.h"
#include "ksefsettings.h"
#include "ksefstandin.h"
#include "ksefxml.h"
#include "recordingmessageservice.h"
#include "testdb.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace tav;
using ksef::PurchaseState;

namespace {

// The folder is a string literal set at build time and joined with the slash by the compiler, so
// the tests find their data from any working directory.
QString dataFile(const char* name) {
    return QStringLiteral(TAV_PURCHASES_DIR "/") + QLatin1String(name);
}

QByteArray readData(const char* name) {
    // A file that cannot be opened is reported but does not stop the test; the caller then works
    // with empty bytes.
    QFile f(dataFile(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

TEST(PurchaseInvoice, AmountsAreReadExactlyAndBadFilesGiveTheirReason) {
    // Amounts are whole grosze, so no rounding can hide a difference: 123456 + 28395 = 151851
    // stands for 1234.56 net, 283.95 tax and 1518.51 gross. The invoice for another buyer is read
    // like the others; whose invoice it is gets decided during the fetch.
    struct Case {
        const char* file;
        qint64 net, vat, gross;
        size_t lines;
        const char* kind;
    } cases[] = {
        {"01-jedna-stawka.xml", 123456, 28395, 151851, 1, "VAT"},
        {"02-kilka-stawek.xml", 35015, 4151, 39166, 3, "VAT"},
        {"05-cudzy-nabywca.xml", 1000, 230, 1230, 1, "VAT"},
    };
    for (const Case& c : cases) {
        const ksef::PurchaseInvoice inv =
            ksef::readPurchaseInvoice(readData(c.file), ksef::test::schemaDir());
        EXPECT_EQ(inv.net.grosze(), c.net) << c.file;
        EXPECT_EQ(inv.vat.grosze(), c.vat) << c.file;
        EXPECT_EQ(inv.gross.grosze(), c.gross) << c.file;
        EXPECT_EQ(inv.lines.size(), c.lines) << c.file;
        EXPECT_EQ(inv.kind, QLatin1String(c.kind)) << c.file;
        EXPECT_EQ(inv.form, QStringLiteral("FA (3)"));
    }
    const ksef::PurchaseInvoice two =
        ksef::readPurchaseInvoice(readData("02-kilka-stawek.xml"), ksef::test::schemaDir());
    // Stops the test before an index is used if the rates were not all read.
    ASSERT_EQ(two.rates.size(), 3u);
    EXPECT_EQ(two.rates[1].net.grosze(), 20010);
    EXPECT_EQ(two.sellerAddress2, QStringLiteral("31-042 Kraków"));

    // Four ways to fail: a breach of the schema, whose message must name the element, a foreign
    // namespace, XML that breaks off, and an empty file. Each needs a reason of its own, since it
    // is shown to the user.
    struct Bad {
        QByteArray xml;
        const char* reason;
    } bad[] = {
        {readData("03-wadliwa.xml"), "P_13_1"},
        {"<Faktura xmlns=\"urn:inny\"/>", "FA(2) ani FA(3)"},
        {"<Faktura", "XML"},
        {"", "pusty"},
    };
    for (const Bad& b : bad) {
        try {
            ksef::readPurchaseInvoice(b.xml, ksef::test::schemaDir());
            ADD_FAILURE() << b.reason;
        } catch (const ksef::KsefError& e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(b.reason))) << e.message().toStdString();
        }
    }
    // The whole part here is zero and cannot carry the sign, so the minus must be kept separately:
    // "-0.5" is -50 grosze and is written as "-0.50".
    EXPECT_EQ(ksef::parseAmount(QStringLiteral("-0.5")), tav::Money::fromGrosze(-50));
    EXPECT_EQ(ksef::parseAmount(QStringLiteral("-0.5"))->decimalText(), QStringLiteral("-0.50"));
    // A decimal comma and a third decimal place give no value at all; nothing is guessed or
    // rounded away.
    EXPECT_FALSE(ksef::parseAmount(QStringLiteral("1,50")));
    EXPECT_FALSE(ksef::parseAmount(QStringLiteral("1.505")));
}

TEST(CommandLine, KsefCostsTakesTwoDatesOrNone) {
    // One date is not a range, and another option does not count as a date or as the end of the
    // command. An empty problem text means the arguments are accepted.
    struct Case {
        QStringList args;
        bool accepted;
    } cases[] = {
        {{"tavola", "--ksef-costs"}, true},
        {{"tavola", "--ksef-costs", "2026-02-01", "2026-04-30"}, true},
        {{"tavola", "--ksef-costs", "2026-02-01"}, false},
        {{"tavola", "--ksef-costs", "2026-02-01", "--dump", "/tmp"}, false},
        {{"tavola", "--ksef-costs", "--ksef-send", "1"}, false},
        {{"tavola", "--ksef-costs", "a", "b", "c"}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app::commandLineProblem(c.args).isEmpty(), c.accepted)
            << c.args.join(' ').toStdString();
}

// One stand-in and one database for the suite: the tests follow one another
// as a firm's fetches do, each adding invoices to the stand-in's folder.
class KsefPurchases : public testing::Test {
protected:
    static void SetUpTestSuite() {
        test::guiApp();
        settings_ = test::freshDatabase("t_ksefzakupy");
        db_ = std::make_unique<db::Connection>();
        db_->open(settings_);
        // The paper wholesaler is already a contractor; the grocer is not.
        db_->execute("INSERT INTO tav_kontrahenci (nazwa, NIP, skrot) "
                     "VALUES ('Kartka S.A.', '5260250274', 'Kartka')");
        // The command line finds the schema as an installed program would.
        qputenv("TAV_KSEF_SCHEMA_DIR", ksef::test::schemaDir().toLocal8Bit());
        folder_ = std::make_unique<QTemporaryDir>();
        for (const char* name : {"01-jedna-stawka.xml", "02-kilka-stawek.xml", "03-wadliwa.xml",
                                 "05-cudzy-nabywca.xml"})
            add(name);
        server_ = std::make_unique<test::KsefStandIn>();
        server_->servePurchases(folder_->path(), 2); // paging with a handful of invoices
        server_->start(ksef::test::schemaDir(), 2);
        server_->useFromClient();
    }
    static void TearDownTestSuite() {
        // The server goes before the folder it reads from, which is left to the end of the
        // program.
        server_.reset();
        db_.reset();
    }

    // With a second name the copy is filed under that name and also gets it as its invoice number,
    // which makes it a different invoice. The replacement looks for 12/11/2026, so only the file
    // with that number can be multiplied this way: as "09-d.xml" its number becomes 09-d.xml.
    static void add(const char* name, const QByteArray& as = {}) {
        QByteArray data = readData(name);
        const QString target = as.isEmpty() ? QLatin1String(name) : QString::fromLatin1(as);
        if (!as.isEmpty())
            data.replace("<P_2>12/11/2026</P_2>", "<P_2>" + as + "</P_2>");
        QFile f(folder_->filePath(target));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }

    static ksef::FetchRequest request() {
        ksef::FetchRequest r;
        // Written with hyphens on purpose: the list is later asked for with the digits alone, and
        // both must mean the same firm.
        r.firmNip = QStringLiteral("679-394-17-45");
        r.client.environment = ksef::Environment::Test;
        r.client.token = QString::fromLatin1(test::KsefStandIn::kToken);
        r.client.requestTimeoutSeconds = 5;
        r.client.maxRetryAfterSeconds = 5;
        r.schemaDir = ksef::test::schemaDir();
        // No pause between downloads, and short limits above, so that the injected faults do not
        // hold up the suite.
        r.downloadGapMs = 0;
        return r;
    }

    // Asks for the full list, with refused invoices and those already in the costs, so the tests
    // can count everything fetched so far.
    static std::vector<ksef::PurchaseRow> rows() {
        return ksef::purchaseList(*db_, QStringLiteral("6793941745"), true);
    }
    // The result refers into the vector passed in, so that vector must stay alive and unchanged
    // while the row is used.
    static const ksef::PurchaseRow& row(const std::vector<ksef::PurchaseRow>& all,
                                        const char* number) {
        for (const auto& r : all)
            if (r.number == QLatin1String(number))
                return r;
        // A static empty row gives the missing case something valid to refer to, and the test can
        // go on to its other checks.
        static ksef::PurchaseRow none;
        ADD_FAILURE() << "no row " << number;
        return none;
    }

    inline static db::ConnectionSettings settings_;
    inline static std::unique_ptr<db::Connection> db_;
    inline static std::unique_ptr<test::KsefStandIn> server_;
    inline static std::unique_ptr<QTemporaryDir> folder_;
};

TEST_F(KsefPurchases, FirstFetchPagesThroughA429AndListsWhatCannotBeACost) {
    // A single request is answered with 429, so the fetch must wait and repeat it; the request
    // count below includes that refused one.
    server_->setFault(QStringLiteral("429-metadata"), 1);
    const ksef::FetchSummary s = ksef::fetchPurchases(*db_, request());
    EXPECT_EQ(s.listed, 4);
    EXPECT_EQ(s.downloaded, 4);
    // Refused invoices count as downloaded too: they are stored with their reason and not dropped,
    // so the user can see them.
    EXPECT_EQ(s.refused, 2);
    EXPECT_TRUE(s.mark.isValid());
    // Three months are two windows of at most 89 days: the older one empty
    // (refused once with 429 and asked again), the newer two pages of two.
    EXPECT_EQ(server_->requestCount("POST", "/invoices/query/metadata"), 4);

    const auto all = rows();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(row(all, "FV/2026/11/0457").state, PurchaseState::Ready);
    EXPECT_EQ(row(all, "FV/2026/11/0457").gross, QStringLiteral("1518.51"));
    // The supplier is found among the contractors by NIP. Zero in the next check means that there
    // is none yet, and one is created only on acceptance.
    EXPECT_NE(row(all, "FV/2026/11/0457").supplierId, 0);
    EXPECT_EQ(row(all, "12/11/2026").supplierId, 0);
    EXPECT_EQ(row(all, "A/77/2026").state, PurchaseState::Refused);
    EXPECT_TRUE(row(all, "A/77/2026").error.contains(QLatin1String("P_13_1")));
    // This file is valid, but its buyer is another firm, so it is refused for a different reason
    // than the faulty one above.
    EXPECT_EQ(row(all, "FV/2026/11/0460").state, PurchaseState::Refused);
    EXPECT_TRUE(
        ksef::purchaseStateText(row(all, "FV/2026/11/0460")).contains(QLatin1String("nie nasza")));
    // Nothing becomes a cost by being fetched.
    EXPECT_TRUE(db_->query("SELECT id FROM tav_koszty").empty());
}

TEST_F(KsefPurchases, AcceptedInvoicesBecomeCostsOnceWithExactAmountsAndNewSuppliers) {
    // The invoices were fetched by the test before, so this one depends on the order in which the
    // suite runs.
    auto all = rows();
    const QString paper = row(all, "FV/2026/11/0457").ksefNumber;
    const QString grocer = row(all, "12/11/2026").ksefNumber;
    const qint64 a = ksef::acceptPurchase(*db_, paper, true);   // VAT payer: net
    const qint64 b = ksef::acceptPurchase(*db_, grocer, false); // not one: gross
    // Both tables have a column nazwa, so the cost's own is read as "co". The order by id puts the
    // invoice accepted first into row 0.
    db::ResultSet c = db_->query(
        "SELECT k.cena, k.nr_dok, k.data_zakupu, k.nr_ksef, k.opis, c.nazwa, c.kod, c.miasto, "
        "c.NIP, k.nazwa AS co FROM tav_koszty k JOIN tav_kontrahenci c ON c.id = k.id_kontrahenta "
        "WHERE k.id IN (:a, :b) ORDER BY k.id",
        {{"a", a}, {"b", b}});
    ASSERT_EQ(c.rowCount(), 2u);
    EXPECT_EQ(c.text(0, "cena"), QStringLiteral("1234.56"));
    EXPECT_EQ(c.text(0, "nazwa"), QStringLiteral("Kartka S.A.")); // the existing contractor
    EXPECT_EQ(c.text(0, "co"), QStringLiteral("Papier ksero A4, karton"));
    EXPECT_EQ(c.date(0, "data_zakupu"), QDate(2026, 11, 18));
    EXPECT_EQ(c.text(0, "nr_ksef"), paper);
    EXPECT_TRUE(c.text(0, "opis").contains(QLatin1String("netto")));
    // For a firm that is no VAT payer the cost is the gross amount, 350.15 + 41.51 = 391.66.
    EXPECT_EQ(c.text(1, "cena"), QStringLiteral("391.66"));
    EXPECT_EQ(c.text(1, "nazwa"), QStringLiteral("Sklep Spożywczy Bąk Jan Bąk"));
    // The postcode and the town come from the single address line "31-042 Kraków" and are stored
    // in separate columns.
    EXPECT_EQ(c.text(1, "kod"), QStringLiteral("31-042"));
    EXPECT_EQ(c.text(1, "miasto"), QStringLiteral("Kraków"));
    EXPECT_EQ(c.text(1, "NIP"), QStringLiteral("7740001454"));
    EXPECT_TRUE(c.text(1, "opis").contains(QLatin1String("brutto")));

    // Twice is refused, and so is an invoice that cannot be a cost.
    EXPECT_THROW(ksef::acceptPurchase(*db_, paper, true), ksef::KsefError);
    EXPECT_THROW(ksef::acceptPurchase(*db_, row(all, "A/77/2026").ksefNumber, true),
                 ksef::KsefError);
    // Still two rows, so neither refused call left half a cost behind.
    EXPECT_EQ(db_->query("SELECT id FROM tav_koszty").rowCount(), 2u);
    // The list is a snapshot from before the acceptance and has to be read again to show the new
    // state.
    all = rows();
    EXPECT_EQ(row(all, "FV/2026/11/0457").state, PurchaseState::InCosts);
    EXPECT_EQ(ksef::purchaseList(*db_, QStringLiteral("6793941745"), false).size(), 2u);
}

TEST_F(KsefPurchases, ASecondFetchBringsOnlyNewInvoicesAndShowsACorrectionAsOne) {
    add("04-korekta.xml");
    const ksef::FetchSummary s = ksef::fetchPurchases(*db_, request());
    // Invoices already stored are recognised and not downloaded again, even if the server lists
    // one of them once more.
    EXPECT_EQ(s.downloaded, 1);
    // From the mark on: at most the last invoice of the first fetch comes again.
    EXPECT_LE(s.listed, 2);
    const auto all = rows();
    const auto& kor = row(all, "KOR/2026/11/0012");
    // The correction points to the original by its KSeF number, which lets the state text name the
    // corrected invoice.
    EXPECT_EQ(kor.correctedKsefNumber, row(all, "FV/2026/11/0457").ksefNumber);
    EXPECT_TRUE(
        ksef::purchaseStateText(kor).startsWith(QLatin1String("korekta faktury FV/2026/11/0457")));
    const qint64 id = ksef::acceptPurchase(*db_, kor.ksefNumber, true);
    // A correction becomes a cost of its own with a negative amount; the original cost is not
    // changed.
    EXPECT_EQ(db_->query("SELECT cena FROM tav_koszty WHERE id = :id", {{"id", id}}).text(0, 0),
              QStringLiteral("-102.88"));
}

TEST_F(KsefPurchases, AFetchCutHalfwayResumesWithoutLosingOrRepeating) {
    for (const char* n : {"06-a", "07-b", "08-c"})
        add("02-kilka-stawek.xml", QByteArray(n) + ".xml");
    // Kept so that the mark after the broken fetch can be compared with it.
    const QDateTime before = ksef::fetchMark(*db_, QStringLiteral("6793941745"));
    server_->setFault(QStringLiteral("download-fail-after"), 2); // the second download fails
    EXPECT_THROW(ksef::fetchPurchases(*db_, request()), ksef::KsefFailure);
    auto all = rows();
    // Five invoices were stored before, and one of the three new ones arrived ahead of the
    // failure.
    EXPECT_EQ(all.size(), 6u);
    const QDateTime cut = ksef::fetchMark(*db_, QStringLiteral("6793941745"));
    // The mark has moved on although the fetch failed, so the work done up to the break is not
    // asked for again.
    EXPECT_GT(cut, before);

    const ksef::FetchSummary s = ksef::fetchPurchases(*db_, request());
    // Just the two missing ones are brought; together with the six that makes eight, with no
    // invoice stored twice.
    EXPECT_EQ(s.downloaded, 2);
    EXPECT_EQ(rows().size(), 8u);
    EXPECT_GT(s.mark, cut);
}

TEST_F(KsefPurchases, CommandLineMakesCostsOfWhatCanBeAndSaysSo) {
    // The command reads its settings from the current directory, so they are saved in a temporary
    // one, away from where the tests were started.
    QTemporaryDir work;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(work.path());
    settings().PHost = QStringLiteral("localhost");
    settings().PDatabase = QString::fromStdString(settings_.database);
    settings().PUsername = QString::fromStdString(settings_.user);
    settings().PPassword = QString::fromStdString(settings_.password);
    settings().PNIP = QStringLiteral("6793941745");
    settings().PVat = true;
    ZapiszDane();
    ZapiszSetup();
    ksef::saveKsefSettings(QDir::currentPath(), {ksef::Environment::Test,
                                                 QString::fromLatin1(test::KsefStandIn::kToken)});
    add("02-kilka-stawek.xml", "09-d.xml");
    bool handled = false;
    EXPECT_EQ(ksef::runKsefCommandLine({"tavola", "--ksef-costs"}, handled), 0);
    EXPECT_TRUE(handled);
    // Every invoice that could be a cost is one now, each once.
    EXPECT_EQ(db_->query("SELECT id FROM tav_koszty").rowCount(), 7u);
    // What is left besides the costs are the refused invoices, which the command must pass over
    // without failing.
    for (const auto& r : rows())
        EXPECT_NE(r.state, PurchaseState::Ready) << r.number.toStdString();
    // A repeated run finds nothing new, still ends with 0 and books nothing twice.
    EXPECT_EQ(ksef::runKsefCommandLine({"tavola", "--ksef-costs"}, handled), 0);
    EXPECT_EQ(db_->query("SELECT id FROM tav_koszty").rowCount(), 7u);
    // A range is two dates or nothing.
    EXPECT_EQ(
        ksef::runKsefCommandLine({"tavola", "--ksef-costs", "2026-13-01", "2026-12-01"}, handled),
        2);
    // The range is counted from today, and its two dates are written differently, 04.05.2026 and
    // 2026-05-04 in style, since the command takes both forms. An impossible month, as above, ends
    // with 2.
    const QDate today = QDate::currentDate();
    EXPECT_EQ(ksef::runKsefCommandLine({"tavola", "--ksef-costs",
                                        today.addDays(-30).toString(QStringLiteral("dd.MM.yyyy")),
                                        today.toString(Qt::ISODate)},
                                       handled),
              0);
    // Seven are the two accepted first, the correction, the three from the interrupted fetch and
    // the one added here.
    EXPECT_EQ(db_->query("SELECT id FROM tav_koszty").rowCount(), 7u);
    // The old directory is restored before the temporary one is deleted at the end of the scope.
    QDir::setCurrent(previous);
}

} // namespace
