// Sending invoices to KSeF against the stand-in server: the whole exchange,
// what is kept, the faults users meet and the send that was cut off.
#include "commandline.h"
#include "correction.h"
#include "correctionchain.h"
#include "demodatabase.h"
#include "global.h"
#include "guiapp.h"
#include "ksefcli.h"
#include "ksefclient.h"
#include "ksefsend.h"
#include "ksefsettings.h"
#include "ksefstandin.h"
#include "ksefxml.h"
#include "pdftesttools.h"
#include "recordingmessageservice.h"
#include "salesdocpdf.h"
#include "salestab.h"
#include "testdb.h"
#include "ui_salestab.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>

using namespace tav;
using ksef::FailureKind;
using ksef::SendState;
using ksef::test::value;

namespace {

// The check sum runs over the 32 characters before the last hyphen: ten digits, a date and twelve
// characters of hex, with the hyphens between them. A full number adds a hyphen and the sum as two
// hex digits, so 0xAF here is the "-AF" that ends the first valid case below.
TEST(KsefNumber, CrcAndFormAreChecked) {
    EXPECT_EQ(ksef::crc8("5265877635-20250826-0100001AF629"), 0xAF);
    struct Case {
        const char* number;
        bool valid;
    } cases[] = {
        {"5265877635-20250826-0100001AF629-AF", true},
        {"5265877635-20250916-0200A0D6723E-C2", true},
        {"5265877635-20250826-0100001AF629-AE", false}, // wrong check sum
        {"5265877635-20250826-0100001af629-AF", false}, // lower case
        {"5265877635-20250826-0100001AF629AF", false},
        {"", false},
    };
    // The row without the last hyphen carries the right two digits and still fails, so the form
    // counts as well as the sum. The number goes into the message, because a failing comparison
    // would otherwise show just two booleans.
    for (const Case& c : cases)
        EXPECT_EQ(ksef::isValidKsefNumber(QString::fromLatin1(c.number)), c.valid) << c.number;
}

class KsefSend : public pdftest::PdfWorkDir {
protected:
    // Runs once, before the first test. The server is created last, so a set-up that fails while
    // building the database leaves server_ null, and SetUp() stops on that.
    static void SetUpTestSuite() {
        test::guiApp();
        settings_ = ksef::test::demoDatabase("t_ksefsend");
        db_ = std::make_unique<db::Connection>();
        db_->open(settings_);
        // KSeF refuses a number twice, and every test sends invoices of its
        // own: the demo invoices once more, under other numbers.
        for (int copy = 1; copy <= 2; ++copy) {
            // The copies get offsets 1000 and 2000, so invoice 7 returns as 1007 and 2007. The
            // condition id < 1000 keeps the second pass to the originals; without it, 1007 would
            // be copied once more as 3007.
            const db::Params offset{{"Offset", 1000 * copy}};
            db_->execute("INSERT INTO tav_sprzedaz (id, nr_dok, rodz_dok, data, data_sprzedazy, "
                         "termin_pl_liczba, termin_pl, forma_pl, nr_kontrahenta) "
                         "SELECT id + :Offset, nr_dok + :Offset, rodz_dok, data, data_sprzedazy, "
                         "termin_pl_liczba, termin_pl, forma_pl, nr_kontrahenta FROM tav_sprzedaz "
                         "WHERE rodz_dok = 'f' AND id < 1000",
                         offset);
            // In the items table, id is the id of the invoice the item belongs to, so adding the
            // same offset ties the copied items to the copied header. The join leaves out items of
            // other document kinds, whose headers were not copied.
            db_->execute("INSERT INTO tav_sprzedaz_poz (id, id_towaru, nazwa_tow, ilosc, jm, vat, "
                         "cena) SELECT p.id + :Offset, p.id_towaru, p.nazwa_tow, p.ilosc, p.jm, "
                         "p.vat, p.cena FROM tav_sprzedaz_poz p JOIN tav_sprzedaz s ON s.id = p.id "
                         "WHERE s.rodz_dok = 'f' AND s.id < 1000",
                         offset);
        }
        server_ = std::make_unique<test::KsefStandIn>();
        server_->start(ksef::test::schemaDir(), 4);
    }
    // The pointers are static and would otherwise live until after main returns. Resetting them
    // here closes the server and the connection while the rest of the program still stands.
    static void TearDownTestSuite() {
        server_.reset();
        db_.reset();
    }

    void SetUp() override {
        ASSERT_TRUE(server_);
        PdfWorkDir::SetUp();
        AssignFirstRunDefaults();
        settings().PFirma1 = QStringLiteral("Ogrody Kowalski");
        settings().PNIP = QString::fromLatin1(test::KsefStandIn::kNip);
        settings().PVat = false;
        settings().PCity = QStringLiteral("Skawina");
        settings().PPodstawaZwolnienia = QStringLiteral("art. 113 ust. 1 ustawy o VAT");
        server_->useFromClient();
    }

    // Returns a new object on each call, so a test may change its token, NIP or step callback
    // without touching another test. The 2 s request limit keeps the time-out cases short, and the
    // 1 s wait that the "429" case announces fits under the 5 s cap.
    static ksef::ClientOptions options() {
        ksef::ClientOptions o;
        o.environment = ksef::Environment::Test;
        o.token = QString::fromLatin1(test::KsefStandIn::kToken);
        o.requestTimeoutSeconds = 2;
        o.pollSeconds = 20;
        o.maxRetryAfterSeconds = 5;
        return o;
    }

    // Each test takes invoices no other test has sent: the stand-in remembers.
    static qint32 nextInvoice() {
        // Takes the lowest invoice id above the last one handed out. With ids 3, 5 and 9 the calls
        // give 3, 5 and 9, whatever became of the sends between them. A call uses the invoice up
        // even if the test never sends it, so the demo invoices and their copies must be enough
        // for the whole suite.
        const db::ResultSet rs = db_->query(
            "SELECT id FROM tav_sprzedaz WHERE rodz_dok = 'f' AND id > :Last ORDER BY id LIMIT 1",
            {{"Last", lastUsed_}});
        lastUsed_ = qint32(rs.integer(0, 0));
        return lastUsed_;
    }

    // Takes the digest from the sha256sum program, so the expected value does not come from the
    // ksef functions being tested.
    static QByteArray sha256(const QByteArray& data) {
        QProcess p;
        p.start(QStringLiteral("sha256sum"));
        p.write(data);
        // sha256sum prints nothing before it reaches the end of its input. With the channel left
        // open, waitForFinished() would run into its time limit and the result would be empty.
        p.closeWriteChannel();
        p.waitForFinished();
        // The output is 64 hex digits followed by a file name column. Cutting at 64 drops that
        // column, and fromHex() turns the digits into the 32 raw bytes.
        return QByteArray::fromHex(p.readAllStandardOutput().left(64));
    }

    // Kept after the connection is opened because the command line tests write the same host data,
    // user and password into the program's own settings.
    inline static db::ConnectionSettings settings_;
    inline static std::unique_ptr<db::Connection> db_;
    inline static std::unique_ptr<test::KsefStandIn> server_;
    // Shared by the whole suite, not reset in SetUp(): setting it back would hand out invoices the
    // server has already taken.
    inline static qint32 lastUsed_ = 0;
};

// Follows one invoice from unsent to accepted, then checks the stored record field by field, since
// later sends, the lock and the printout rely on that record.
TEST_F(KsefSend, AnInvoiceIsAcceptedAndWhatWasSentIsKept) {
    const qint32 id = nextInvoice();
    EXPECT_FALSE(ksef::isLockedByKsef(*db_, id));
    const QString number = ksef::sendDocument(*db_, id, options());
    EXPECT_TRUE(ksef::isValidKsefNumber(number)) << number.toStdString();
    EXPECT_TRUE(number.startsWith(settings().PNIP));

    const ksef::SentRecord r = ksef::sentRecord(*db_, id);
    EXPECT_EQ(r.state, SendState::Accepted);
    EXPECT_EQ(r.ksefNumber, number);
    EXPECT_EQ(r.environment, QStringLiteral("test"));
    EXPECT_EQ(r.statusCode, 200);
    EXPECT_FALSE(r.sessionReference.isEmpty());
    EXPECT_FALSE(r.invoiceReference.isEmpty());
    EXPECT_TRUE(r.sent.isValid() && r.finished.isValid());
    // The record holds the digest as base64 text, the tool gives raw bytes, so the text is decoded
    // before comparing. The digest is taken over r.xml, which proves that the kept XML is what the
    // stored digest describes.
    EXPECT_EQ(QByteArray::fromBase64(r.sha256.toLatin1()), sha256(r.xml));
    EXPECT_TRUE(r.xml.startsWith("<?xml"));
    EXPECT_TRUE(ksef::isLockedByKsef(*db_, id));
    EXPECT_TRUE(ksef::stateText(r).contains(number));

    // The UPO as KSeF's schema defines it, naming this invoice.
    const QString upo = path(QStringLiteral("upo.xml"));
    QFile f(upo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(r.upo);
    // Closing writes out what QFile still buffers. xmllint opens the file by name from another
    // process and could otherwise read a cut-off document.
    f.close();
    EXPECT_TRUE(r.upo.contains(number.toLatin1()));
    // With --noout xmllint does not print the document back, so a file that fits the schema leaves
    // an empty output to compare with.
    EXPECT_EQ(pdftest::runTool(QStringLiteral("xmllint"),
                               {QStringLiteral("--noout"), QStringLiteral("--schema"),
                                QStringLiteral(TAV_UPO_XSD), upo}),
              QString());

    // Sending again sends nothing: the number is already known.
    const int invoicesSent = server_->requestCount("POST", "/invoices");
    EXPECT_EQ(ksef::sendDocument(*db_, id, options()), number);
    EXPECT_EQ(server_->requestCount("POST", "/invoices"), invoicesSent);
}

// Goes through the ways a send can fail. A row either names a fault for the server to act out or
// leaves it empty and changes the token or the NIP. After each row the invoice must have no number
// and stay open to edits.
TEST_F(KsefSend, EveryFaultLeavesTheInvoiceUnsentAndSaysWhy) {
    struct Case {
        const char* fault; // stand-in fault, or "" for the options' own change
        QString token;
        QString nip;
        FailureKind kind;
        const char* says;
    } cases[] = {
        {"", QString(), {}, FailureKind::NoToken, "Nie ustawiono tokena KSeF"},
        {"", QStringLiteral("zly-token"), {}, FailureKind::BadToken, "odrzucił token"},
        {"expired-token", {}, {}, FailureKind::BadToken, "wygasł"},
        {"", {}, QStringLiteral("5260250995"), FailureKind::NoRights, "uprawnień"},
        {"timeout", {}, {}, FailureKind::TimedOut, "nie odpowiedział w wyznaczonym czasie"},
        {"5xx", {}, {}, FailureKind::Unavailable, "chwilowo niedostępny"},
        {"429-long", {}, {}, FailureKind::RateLimited, "ogranicza liczbę zapytań"},
        {"reject", {}, {}, FailureKind::Rejected, "błąd treści faktury"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        const qint32 id = nextInvoice();
        ksef::ClientOptions o = options();
        if (*c.fault)
            server_->setFault(QString::fromLatin1(c.fault));
        // QString() and {} are both null, so the token alone cannot tell "send without a token"
        // from "leave the token as it is". The expected kind decides: a null token is copied into
        // the options just for the NoToken row, and the other rows with a null token keep the
        // valid one.
        if (!c.token.isNull() || c.kind == FailureKind::NoToken)
            o.token = c.token;
        o.nip = c.nip;
        try {
            ksef::sendDocument(*db_, id, o);
            // Records a failure without leaving the loop, so the remaining rows still run.
            ADD_FAILURE() << "sent";
        } catch (const ksef::KsefFailure& f) {
            // Compared as int so that a mismatch prints two numbers, with the failure's own text
            // beside them.
            EXPECT_EQ(int(f.kind()), int(c.kind)) << f.message().toStdString();
            EXPECT_TRUE(f.message().contains(QString::fromUtf8(c.says)))
                << f.message().toStdString();
        }
        const ksef::SentRecord r = ksef::sentRecord(*db_, id);
        EXPECT_TRUE(r.ksefNumber.isEmpty());
        // The failures stop the exchange at different points, so the common rule is just "not
        // Accepted". The time-out row also ends unlocked, unlike the send cut after KSeF took the
        // invoice, which a later test expects to stay locked.
        EXPECT_NE(r.state, SendState::Accepted);
        EXPECT_FALSE(ksef::isLockedByKsef(*db_, id));
        // Stands after the catch block, so it runs whether the send threw a KsefFailure or wrongly
        // succeeded. The next row must not start with this row's fault still pending.
        server_->setFault(QString::fromLatin1(c.fault), 0);
    }
    // A rejection is kept with KSeF's code and words, for the document view.
    const ksef::SentRecord rejected = ksef::sentRecord(*db_, lastUsed_);
    EXPECT_EQ(rejected.state, SendState::Rejected);
    EXPECT_EQ(rejected.statusCode, 450);
    EXPECT_TRUE(rejected.statusDescription.contains(QStringLiteral("Odrzucenie na żądanie testu")));
}

// These two faults must not reach the user as failures: sendDocument() has to return a valid
// number, and the step messages show which way it got there.
TEST_F(KsefSend, PassingLimitsAndExpiredAccessAreWaitedOutOrRenewed) {
    for (const char* fault : {"429", "expire-access"}) {
        SCOPED_TRACE(fault);
        server_->setFault(QString::fromLatin1(fault));
        QStringList steps;
        ksef::ClientOptions o = options();
        // The callback keeps a reference to steps, which is declared before o and so outlives it.
        // Both are new for each fault, which keeps the messages of the two runs apart.
        o.step = [&](const QString& s) { steps << s; };
        const qint32 id = nextInvoice();
        EXPECT_TRUE(ksef::isValidKsefNumber(ksef::sendDocument(*db_, id, o)));
        // The QByteArray makes this a comparison of text; two plain char pointers would be
        // compared by address. Below, the joined text is searched for a fragment, while
        // steps.contains() needs one entry that matches the whole string.
        if (QByteArray(fault) == "429")
            EXPECT_TRUE(steps.join('\n').contains(QStringLiteral("czekam 1 s")))
                << steps.join('\n').toStdString();
        else
            EXPECT_TRUE(steps.contains(QStringLiteral("Odświeżanie dostępu do KSeF…")));
    }
}

// The dangerous moment of a send: the server has the invoice, but the answer never arrives. The
// first call fails, and the second has to fetch the number without posting the invoice again.
TEST_F(KsefSend, ASendCutAfterKsefTookItEndsWithTheNumberAndNoSecondInvoice) {
    const qint32 id = nextInvoice();
    const int before = server_->requestCount("POST", "/invoices");
    server_->setFault(QStringLiteral("cut-after-accept"));
    try {
        ksef::sendDocument(*db_, id, options());
        ADD_FAILURE() << "the cut went unnoticed";
    } catch (const ksef::KsefFailure& f) {
        // The kind is the same as for an ordinary time-out. What tells the two apart is the
        // record: here it stays in Sending and keeps the invoice locked, so nobody can change a
        // document KSeF may already hold.
        EXPECT_EQ(int(f.kind()), int(FailureKind::TimedOut)) << f.message().toStdString();
    }
    ksef::SentRecord r = ksef::sentRecord(*db_, id);
    EXPECT_EQ(r.state, SendState::Sending);
    EXPECT_TRUE(ksef::isLockedByKsef(*db_, id));
    // Saved before the second send to prove that the record is not rebuilt. New XML could differ
    // from the bytes the server accepted, and the stored digest and the printed link would then no
    // longer fit.
    const QByteArray firstBytes = r.xml;

    const QString number = ksef::sendDocument(*db_, id, options());
    EXPECT_TRUE(ksef::isValidKsefNumber(number));
    // One post for both calls together: if the server had counted 5 before, it must stand at 6,
    // the one from the first call.
    EXPECT_EQ(server_->requestCount("POST", "/invoices"), before + 1);
    r = ksef::sentRecord(*db_, id);
    EXPECT_EQ(r.state, SendState::Accepted);
    EXPECT_EQ(r.xml, firstBytes);
}

TEST_F(KsefSend, ADuplicateIsReportedAsSuch) {
    const qint32 id = nextInvoice();
    ksef::sendDocument(*db_, id, options());
    // As if another copy of the program, with a database of its own, sent it.
    db_->execute("DELETE FROM tav_ksef_wysylka WHERE id_dok = :Id", {{"Id", id}});
    try {
        ksef::sendDocument(*db_, id, options());
        ADD_FAILURE() << "sent twice";
    } catch (const ksef::KsefFailure& f) {
        EXPECT_EQ(int(f.kind()), int(FailureKind::Duplicate));
        EXPECT_TRUE(f.message().contains(QStringLiteral("duplikat")));
        EXPECT_EQ(f.code(), 440);
    }
}

// Saves the settings, looks at the files as another user or program would see them, then reads
// them back.
TEST_F(KsefSend, TheTokenIsStoredEncryptedForTheOwnerOnly) {
    const QString folder = QDir::currentPath();
    const QString token = QString::fromLatin1(test::KsefStandIn::kToken);
    ksef::saveKsefSettings(folder, {ksef::Environment::Demo, token});
    for (const char* name : {"ksefapi.dat", "ksefapi.key"}) {
        struct stat st {};
        ASSERT_EQ(::stat(name, &st), 0) << name;
        // st_mode also carries the file type, so the mask keeps just the permission bits. 0600
        // means read and write for the owner and nothing for group or others.
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    }
    QFile f(QStringLiteral("ksefapi.dat"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_FALSE(f.readAll().contains("TESTTOKEN"));
    const ksef::KsefSettings back = ksef::loadKsefSettings(folder);
    EXPECT_EQ(back.token, token);
    EXPECT_EQ(back.environment, ksef::Environment::Demo);
    EXPECT_FALSE(ksef::maskedToken(token).contains(QStringLiteral("TESTTOKEN")));
    // Without its key the file is useless: a clear message, not a wrong token.
    ASSERT_TRUE(QFile::remove(QStringLiteral("ksefapi.key")));
    EXPECT_THROW(ksef::loadKsefSettings(folder), ksef::KsefFailure);
}

// Walks through the three exit codes of the command: 1 for a send that failed, 0 for one that went
// through, 2 for a missing or non-numeric invoice number.
TEST_F(KsefSend, CommandLineSendsWithTheWorkingDirectorysSettings) {
    settings().PHost = QStringLiteral("localhost");
    settings().PDatabase = QString::fromStdString(settings_.database);
    settings().PUsername = QString::fromStdString(settings_.user);
    settings().PPassword = QString::fromStdString(settings_.password);
    // The command takes its settings from the working directory, so the database access and the
    // token file have to be written before it is called.
    ZapiszDane();
    ZapiszSetup();
    ksef::saveKsefSettings(QDir::currentPath(), {ksef::Environment::Test, QStringLiteral("zly")});
    const qint32 id = nextInvoice();
    bool handled = false;
    const QStringList args{"tavola", "--ksef-send", QString::number(id)};
    // The stored token is wrong; the environment's one wins.
    EXPECT_EQ(ksef::runKsefCommandLine(args, handled), 1);
    EXPECT_TRUE(handled);
    // The variable belongs to the whole process, so it is removed right after the call; left in
    // place, it would override the stored token in later tests too. The same invoice can be used
    // again because the failed attempt left it unsent.
    qputenv("TAV_KSEF_TOKEN", test::KsefStandIn::kToken);
    EXPECT_EQ(ksef::runKsefCommandLine(args, handled), 0);
    qunsetenv("TAV_KSEF_TOKEN");
    EXPECT_EQ(ksef::sentRecord(*db_, id).state, SendState::Accepted);
    EXPECT_EQ(ksef::runKsefCommandLine({"tavola", "--ksef-send"}, handled), 2);
    EXPECT_EQ(ksef::runKsefCommandLine({"tavola", "--ksef-send", "x"}, handled), 2);
}

// Drives the sales tab by clicks and reads the outcome from three places: the recorded messages,
// the label and the database.
TEST_F(KsefSend, TheWindowSendsShowsTheStateAndRefusesEditsOfASentInvoice) {
    ksef::saveKsefSettings(QDir::currentPath(), {ksef::Environment::Test,
                                                 QString::fromLatin1(test::KsefStandIn::kToken)});
    test::RecordedMessages shown;
    ui::EditFlags flags;
    QWidget window;
    // The window owns the tab and deletes it. As locals are destroyed in reverse order, the window
    // and its tab go before flags, which the tab was given.
    auto* tab = new sales::SalesTab(*db_, flags, &window);
    ASSERT_TRUE(test::showActive(window, tab));
    tab->openQueries();
    Ui::SalesTab& ui = *tab->form();
    EXPECT_EQ(ui.BitBtn3->text(), QStringLiteral("Wyślij do KSeF"));

    const qint32 id = nextInvoice();
    ASSERT_TRUE(tab->ZQuery1.locate("id", id));
    EXPECT_EQ(ui.LabelKsef->text(), QStringLiteral("KSeF: nie wysłano"));
    QTest::mouseClick(ui.BitBtn3, Qt::LeftButton);
    const QString number = ksef::sentRecord(*db_, id).ksefNumber;
    ASSERT_TRUE(ksef::isValidKsefNumber(number)) << shown->shown().back().text.toStdString();
    EXPECT_EQ(shown->shown().back().text,
              QStringLiteral("KSeF przyjął fakturę.\nNumer KSeF: ") + number);
    // After the send the current row must still be the invoice just sent, otherwise the label and
    // the edits below would concern another document.
    EXPECT_EQ(tab->ZQuery1.fieldByName("ID").AsInteger(), id);
    EXPECT_EQ(ui.LabelKsef->text(), QStringLiteral("KSeF: przyjęta, numer ") + number);

    // Header and items stay as KSeF has them.
    const auto items = [&] {
        return db_->query("SELECT COUNT(*) FROM tav_sprzedaz_poz WHERE id = :Id", {{"Id", id}})
            .integer(0, 0);
    };
    const qint64 before = items();
    ASSERT_TRUE(tab->ZQuery2.active() && !tab->ZQuery2.isEmpty());
    // The three attempts that follow (the switch, the delete action, editing an item) must give
    // one refusal each. With 1 message before them there have to be 4 afterwards, and the loop
    // checks the text of the three new ones.
    const size_t messagesBefore = shown->shown().size();
    // The switch is set as a click would set it, and the refusal has to turn it back. Otherwise
    // the window would show a state the document does not have.
    ui.ECSwitch1->setChecked(true);
    EXPECT_FALSE(ui.ECSwitch1->isChecked());
    tab->findChild<QAction*>(QStringLiteral("MenuItemFUsun"))->trigger();
    EXPECT_FALSE(tab->ZQuery2.edit());
    ASSERT_EQ(shown->shown().size(), messagesBefore + 3);
    for (size_t k = messagesBefore; k < shown->shown().size(); ++k)
        EXPECT_EQ(shown->shown()[k].text, ksef::lockedMessage());
    EXPECT_EQ(items(), before);

    // The list of what still waits for KSeF leaves the accepted one out.
    ui.CheckBoxKsef->setChecked(true);
    EXPECT_FALSE(tab->ZQuery1.locate("id", id));
    // nextInvoice() supplies one that has not been sent, so the filter is shown to keep waiting
    // invoices and not merely to empty the list.
    EXPECT_TRUE(tab->ZQuery1.locate("id", nextInvoice()));
    ui.CheckBoxKsef->setChecked(false);
    EXPECT_TRUE(tab->ZQuery1.locate("id", id));
}

// A correction of an invoice KSeF holds names its KSeF number, goes out with
// the same sending, is locked once accepted and prints its own KOD I.
TEST_F(KsefSend, ACorrectionOfASentInvoiceIsSentLikeAnInvoice) {
    const qint32 id = nextInvoice();
    const QString corrected = ksef::sendDocument(*db_, id, options());
    qint32 latest = 0;
    // correctionBase() also fills latest, which store() needs together with the base, so the two
    // values must come from the same call.
    const ksef::Invoice base = ksef::correctionBase(*db_, id, latest);
    sales::correction::Request r = sales::correction::unchanged(base, id, QDate::currentDate());
    r.reason = QStringLiteral("Rabat po sprzedaży");
    // Halves the price in whole grosze. An odd amount loses the half: 1001 grosze gives 500, that
    // is 5,00.
    r.lines[0].after.price = tav::Money::fromGrosze(r.lines[0].after.price.grosze() / 2);
    const auto k = qint32(sales::correction::store(*db_, r, base, latest));
    // The corrected invoice is locked by now, but the lock goes by document id, so the new
    // correction is still open.
    EXPECT_FALSE(ksef::isLockedByKsef(*db_, k));

    const QString number = ksef::sendDocument(*db_, k, options());
    EXPECT_TRUE(ksef::isValidKsefNumber(number)) << number.toStdString();
    EXPECT_NE(number, corrected);
    EXPECT_TRUE(ksef::isLockedByKsef(*db_, k));
    const QByteArray xml = ksef::sentRecord(*db_, k).xml;
    EXPECT_EQ(value(xml, "/f:Faktura/f:Fa/f:RodzajFaktury"), QStringLiteral("KOR"));
    // The element holds the mark "1", and the number itself stands in the element checked next.
    EXPECT_EQ(value(xml, "/f:Faktura/f:Fa/f:DaneFaKorygowanej/f:NrKSeF"), QStringLiteral("1"));
    EXPECT_EQ(value(xml, "/f:Faktura/f:Fa/f:DaneFaKorygowanej/f:NrKSeFFaKorygowanej"), corrected);

    const QString file = path(QStringLiteral("k.pdf"));
    pdf::GeneratePDF(*db_, file, k);
    const QString text = pdftest::runTool(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("Numer KSeF: ") + number)) << text.toStdString();
    EXPECT_TRUE(text.contains(corrected)) << text.toStdString();
}

// KOD I read back from a 300 dpi rendering of the PDF the command line writes,
// which is the file "Drukuj" writes.
TEST_F(KsefSend, ThePrintedQrCodeIsTheLinkToTheBytesKsefHolds) {
    settings().PHost = QStringLiteral("localhost");
    settings().PDatabase = QString::fromStdString(settings_.database);
    settings().PUsername = QString::fromStdString(settings_.user);
    settings().PPassword = QString::fromStdString(settings_.password);
    settings().PDirectory = path(QStringLiteral("druk"));
    ASSERT_TRUE(QDir().mkpath(settings().PDirectory));
    ZapiszDane();
    ZapiszSetup();
    const qint32 id = nextInvoice();
    const QString number = ksef::sendDocument(*db_, id, options());
    const ksef::SentRecord r = ksef::sentRecord(*db_, id);
    const QDate issued =
        db_->query("SELECT data FROM tav_sprzedaz WHERE id = :Id", {{"Id", id}}).date(0, 0);
    // The link is built from the XML in the record, not from newly made XML: its last part is a
    // digest, and one changed byte would give a different link.
    const QString link =
        ksef::verificationLink(ksef::Environment::Test, settings().PNIP, issued, r.xml);
    // The expected link is put together by hand. The date is written day first, 2025-08-26 as
    // 26-08-2025, and the 32-byte digest becomes 43 characters of URL-safe base64 with the closing
    // "=" left off.
    EXPECT_EQ(link, QStringLiteral("https://qr-test.ksef.mf.gov.pl/invoice/%1/%2/%3")
                        .arg(settings().PNIP, issued.toString(QStringLiteral("dd-MM-yyyy")),
                             QString::fromLatin1(sha256(r.xml).toBase64(
                                 QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))));

    bool handled = false;
    EXPECT_EQ(app::runPdfCommandLine(
                  {"tavola", "--pdf", QString::number(id), settings().PDirectory}, handled),
              0);
    const QString file =
        pdf::salesDocumentFileName(settings().PDirectory, QStringLiteral("f"), id, issued);
    ASSERT_TRUE(QFile::exists(file));
    // With -singlefile pdftoppm renders one page and adds no page number to the name, so the
    // result is strona.png, as the next call expects.
    pdftest::runTool(QStringLiteral("pdftoppm"),
                     {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"),
                      QStringLiteral("-singlefile"), file, path(QStringLiteral("strona"))});
    // With --raw zbarimg prints the content without the code type in front; trimmed() then removes
    // the line end.
    const QString decoded =
        pdftest::runTool(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"),
                                                     path(QStringLiteral("strona.png"))});
    EXPECT_EQ(decoded.trimmed(), link);
    const QString text = pdftest::runTool(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
    EXPECT_EQ(text.count(number), 2) << text.toStdString(); // under the code and by the title

    // Printed while KSeF has given no number yet: OFFLINE under the code.
    db_->execute(
        "UPDATE tav_ksef_wysylka SET stan = 'wysylanie', nr_ksef = NULL WHERE id_dok = :Id",
        {{"Id", id}});
    pdf::GeneratePDF(*db_, file, id);
    EXPECT_TRUE(pdftest::runTool(QStringLiteral("pdftotext"), {file, QStringLiteral("-")})
                    .contains(QStringLiteral("OFFLINE")));
    // Restores the accepted state, since the database is shared with the other tests.
    db_->execute("UPDATE tav_ksef_wysylka SET stan = 'przyjeta', nr_ksef = :Nr WHERE id_dok = :Id",
                 {{"Id", id}, {"Nr", number}});
}

// An empty text from commandLineProblem() means the arguments are accepted. The refused rows cover
// an unknown name, a missing argument, an option standing where a value belongs, two commands at
// once, --yes without the import it goes with, and a bare file name. A single-dash option such as
// -platform is left for Qt.
TEST(CommandLine, AnUnknownOptionOrAMissingArgumentIsRefused) {
    struct Case {
        QStringList args;
        bool accepted;
    } cases[] = {
        {{"tavola"}, true},
        {{"tavola", "--dump", "/tmp"}, true},
        {{"tavola", "--import", "kopia.sql", "--yes"}, true},
        {{"tavola", "--ksef-send", "12"}, true},
        {{"tavola", "--pdf", "12", "wydruki"}, true},
        {{"tavola", "-platform", "offscreen"}, true},
        {{"tavola", "--dumb", "/tmp"}, false},
        {{"tavola", "--dump"}, false},
        {{"tavola", "--pdf", "12"}, false},
        {{"tavola", "--ksef-send", "--pdf"}, false},
        {{"tavola", "--dump", "/tmp", "--verify", "x.sql"}, false},
        {{"tavola", "--dump", "/tmp", "--yes"}, false},
        {{"tavola", "plik.sql"}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app::commandLineProblem(c.args).isEmpty(), c.accepted)
            << c.args.join(' ').toStdString();
}

// The program itself: a typo in a cron line writes nothing and opens nothing.
TEST(CommandLine, ATypoExitsWithTheUsageAndWritesNoSettings) {
    QTemporaryDir dir;
    QFile marker(dir.filePath(QStringLiteral("config.dat")));
    QProcess p;
    p.setWorkingDirectory(dir.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Points the data directory into the temporary folder. The test does not create "xdg" itself,
    // so if the program wrote there, the final listing would show it.
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("xdg")));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TAV_TAVOLA_EXE), {QStringLiteral("--dumb"), dir.path()});
    // The exit code means something only once the process has ended, so a program that hangs for
    // 20 s stops the test here.
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 2);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("Nieznana opcja „--dumb”."))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("Użycie: tavola")));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

} // namespace
