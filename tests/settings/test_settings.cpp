/*
 * Checks how the settings are kept on disk: config.dat as encrypted JSON in Base64, setup.dat as
 * plain JSON. Tests fill the shared settings() object, call a Zapisz or Wczytaj function in a
 * fresh working directory and compare files, values and recorded messages. The openssl command
 * gives the second opinion: it produces files for the reader and decodes those of the writer.
 * Reading has different outcomes: content that is no JSON object is reported and deleted, a
 * missing or mistyped member throws and the file stays, and an absent file changes nothing.
 */
#include "buildconfig.h"
#include "crypto.h"
#include "global.h"
#include "messageservice.h"
#include "recordingmessageservice.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <stdexcept>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace tav;

// Every value of config.dat except PVat, in file order.
std::vector<QString*> configTexts() {
    // The position matters: fillWith() numbers the values by it, so PPassword at index 3 becomes
    // "start3" and PDirectory at index 4 "start4", which a later test expects literally. An entry
    // inserted before them shifts those numbers.
    return {&settings().PHost,      &settings().PDatabase,  &settings().PUsername,
            &settings().PPassword,  &settings().PDirectory, &settings().PEmail,
            &settings().PMailHost,  &settings().PMailPort,  &settings().PMailSecurity,
            &settings().PMailAuth,  &settings().PSmbUser,   &settings().PSmbPassword,
            &settings().PSmbServer, &settings().PSmbShare,  &settings().PSmbMnt,
            &settings().PFirma1,    &settings().PFirma2,    &settings().PAddress1,
            &settings().PAddress2,  &settings().PNIP,       &settings().PBank,
            &settings().PNrKonta,   &settings().PLogoFile,  &settings().PBFApiKey};
}

// Snapshot held by value, so later changes to settings() do not reach it. The defaulted comparison
// covers all fields, but a new one also has to be filled in capture().
struct Values {
    std::vector<QString> config;
    bool vat = false;
    std::int32_t height = 0;
    std::int32_t width = 0;
    QString city;
    QString sign;
    bool operator==(const Values&) const = default;
};

Values capture() {
    Values v;
    for (QString* s : configTexts())
        v.config.push_back(*s);
    v.vat = settings().PVat;
    v.height = settings().PScreenHeight;
    v.width = settings().PScreenWidth;
    v.city = settings().PCity;
    v.sign = settings().PSign;
    return v;
}

// Gives the values a recognisable content, so that a test can tell which ones a read replaced.
// PPodstawaZwolnienia is not among them; a test that changes it has to clear it itself.
void fillWith(const QString& marker) {
    int i = 0;
    for (QString* s : configTexts())
        *s = marker + QString::number(i++);
    settings().PVat = false;
    settings().PScreenHeight = 11;
    settings().PScreenWidth = 22;
    settings().PCity = marker + "City";
    settings().PSign = marker + "Sign";
}

QByteArray readFile(const QString& name) {
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + name.toStdString());
    return f.readAll();
}

void writeFile(const QString& name, const QByteArray& content) {
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size())
        throw std::runtime_error("cannot write " + name.toStdString());
}

// Runs the openssl command line tool, independent of the code under test.
QByteArray openssl(const QStringList& args, const QByteArray& input) {
    QProcess p;
    p.start("openssl", args);
    if (!p.waitForStarted())
        throw std::runtime_error("openssl did not start");
    p.write(input);
    // openssl reads standard input to its end; without closing the channel it would wait for more
    // until waitForFinished() gives up.
    p.closeWriteChannel();
    p.waitForFinished();
    // A crash and a nonzero exit code both throw with the text from standard error, so a failed
    // command is not taken for one with empty output.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error("openssl " + args.join(' ').toStdString() + ": " +
                                 p.readAllStandardError().toStdString());
    return p.readAllStandardOutput();
}

struct OpenSslKey {
    QString key;
    QString iv;
};

// Derives key and IV with the command line tool alone. The key is the first 4 bytes of the
// passphrase's SHA-256, 8 hex digits, filled up with 24 zero digits to the 32 that AES-128 needs:
// a digest starting ba 78 16 bf gives ba7816bf followed by 24 zeros. The IV is one zero block
// encrypted with that key.
OpenSslKey opensslKey() {
    const QByteArray digest =
        openssl({"dgst", "-sha256", "-binary"}, QByteArray(build::kPassphrase));
    const QString key = QString::fromLatin1(digest.left(4).toHex()) + QString(24, '0');
    // Without -nopad the 16 input bytes would gain a padding block and give 32 bytes, twice the
    // length of an IV.
    const QByteArray iv =
        openssl({"enc", "-aes-128-ecb", "-nopad", "-K", key}, QByteArray(16, '\0'));
    return {key, QString::fromLatin1(iv.toHex())};
}

// Adds 1 to 16 zero bytes, never none: 15 bytes grow to 16, but 16 grow to 32, because 16 - 0 is a
// whole block. The parameter is a copy, so the caller's array stays as it was.
QByteArray zeroPadded(QByteArray plain) {
    plain.append(16 - plain.size() % 16, '\0');
    return plain;
}

// The padding is done beforehand, so openssl must add none of its own. -A keeps the Base64 on one
// line without a line feed at the end; callers append the line ending they want to test.
QByteArray opensslEncrypt(const QByteArray& json) {
    const OpenSslKey k = opensslKey();
    const QByteArray cipher =
        openssl({"enc", "-aes-128-cbc", "-nopad", "-K", k.key, "-iv", k.iv}, zeroPadded(json));
    return openssl({"base64", "-A"}, cipher);
}

// trimmed() takes off the line feed that ends config.dat. The padding zeros remain in the result,
// so compare it with zeroPadded() text or search in it.
QByteArray opensslDecrypt(const QByteArray& base64) {
    const OpenSslKey k = opensslKey();
    const QByteArray cipher = openssl({"base64", "-d", "-A"}, base64.trimmed());
    return openssl({"enc", "-d", "-aes-128-cbc", "-nopad", "-K", k.key, "-iv", k.iv}, cipher);
}

// A full config.dat text with every member; `omit` drops one, `extra` is
// appended as raw members.
QByteArray configJson(const char* omit = nullptr, const char* extra = nullptr) {
    const std::vector<std::pair<const char*, const char*>> members = {
        {"Host", "\"db.lan\""},
        {"Database", "\"sprzedaz\""},
        {"Username", "\"kasa\""},
        {"Password", "\"tajne\""},
        {"Directory", "\"/tmp/pdf\""},
        {"Email", "\"a@b.pl\""},
        {"MailHost", "\"mh\""},
        {"MailPort", "\"587\""},
        {"MailSecurity", "\"tls\""},
        {"MailAuth", "\"plain\""},
        {"SmbUser", "\"su\""},
        {"SmbPassword", "\"sp\""},
        {"SmbServer", "\"ss\""},
        {"SmbShare", "\"sh\""},
        {"SmbMnt", "\"/mnt\""},
        {"Firma1", "\"Gotówka sp. z o.o.\""},
        {"Firma2", "\"Oddział Łódź\""},
        {"Address1", "\"ul. Źródlana 5\""},
        {"Address2", "\"90-001, Łódź\""},
        {"NIP", "\"1234563218\""},
        {"VAT", "true"},
        {"Bank", "\"Bank Śląski\""},
        {"NrKonta", "\"12 3456\""},
        {"LogoFile", "\"/tmp/logo.png\""},
        {"BFApiKey", "\"00112233445566778899aabbccddeeff\""}};
    QByteArray json = "{";
    for (const auto& [name, value] : members) {
        if (omit && std::string(omit) == name)
            continue;
        // More than the opening brace is there already, so a comma is due. This also holds when
        // the first member, Host, is the one left out.
        if (json.size() > 1)
            json += ',';
        json += '"' + QByteArray(name) + "\":" + QByteArray(value);
    }
    // Omitting a member and passing it again as extra replaces its value, for example VAT as the
    // string "tak"; it then stands last.
    if (extra)
        json += ',' + QByteArray(extra);
    return json + '}';
}

// Spot checks against the literals in configJson(); the two have to change together.
void expectConfigJsonValues() {
    EXPECT_EQ(settings().PHost, "db.lan");
    EXPECT_EQ(settings().PPassword, "tajne");
    EXPECT_EQ(settings().PMailPort, "587");
    EXPECT_EQ(settings().PSmbMnt, "/mnt");
    EXPECT_EQ(settings().PFirma1, "Gotówka sp. z o.o.");
    EXPECT_EQ(settings().PAddress2, "90-001, Łódź");
    EXPECT_TRUE(settings().PVat);
    EXPECT_EQ(settings().PBank, "Bank Śląski");
    EXPECT_EQ(settings().PBFApiKey, "00112233445566778899aabbccddeeff");
}

// Each test runs in its own empty working directory.
class SettingsFiles : public testing::Test {
protected:
    // Order matters: the working directory is switched before a test touches a file, and the
    // recorder is installed so that messages can be counted. The "start" values are what a setting
    // still holds when no read has replaced it.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        oldCwd_ = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(dir_.path()));
        setMessageService(&rec_);
        fillWith("start");
    }
    // rec_ and dir_ die with the fixture after this, so the service must no longer point at the
    // recorder, and the process must have left the directory before it is removed.
    void TearDown() override {
        setMessageService(nullptr);
        QDir::setCurrent(oldCwd_);
    }

    // Hidden entries and directories count too, so a leftover temporary file would show up. QDir
    // sorts by name unless told otherwise, which the comparisons rely on.
    QStringList entries() const {
        return QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    QTemporaryDir dir_;
    QString oldCwd_;
    RecordingMessageService rec_;
};

TEST_F(SettingsFiles, FirstRunDefaultsAreWrittenAndReadBack) {
    const QByteArray oldHome = qgetenv("HOME");
    // A fixed HOME makes the expected PDirectory independent of the account; it is put back before
    // the first check.
    qputenv("HOME", "/home/kasjer");
    AssignFirstRunDefaults();
    qputenv("HOME", oldHome);
    EXPECT_EQ(settings().PHost, "localhost");
    EXPECT_EQ(settings().PDatabase, "tav");
    EXPECT_EQ(settings().PUsername, "tav");
    EXPECT_EQ(settings().PPassword, build::kDefaultDbPassword);
    EXPECT_EQ(settings().PDirectory, "/home/kasjer/Dokumenty");
    EXPECT_EQ(settings().PFirma1, "Firma Testowa");
    EXPECT_EQ(settings().PAddress1, QString::fromUtf8(build::kSampleAddress1));
    EXPECT_EQ(settings().PAddress2, QString::fromUtf8(build::kSampleAddress2));
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(settings().PBFApiKey).hasMatch());
    EXPECT_TRUE(settings().PEmail.isEmpty() && settings().PSmbMnt.isEmpty() &&
                settings().PNIP.isEmpty() && settings().PLogoFile.isEmpty());
    EXPECT_FALSE(settings().PVat);

    settings().PFirma2 = "Gotówka";
    settings().PNrKonta = "Zażółć gęślą jaźń";
    const Values written = capture();
    ZapiszDane();
    fillWith("inne");
    // These four belong to setup.dat, and fillWith() has overwritten them. Restoring them by hand
    // lets the comparison of whole snapshots depend on what config.dat brought back.
    settings().PScreenHeight = written.height;
    settings().PScreenWidth = written.width;
    settings().PCity = written.city;
    settings().PSign = written.sign;
    WczytajDane();

    EXPECT_EQ(capture(), written);
    EXPECT_TRUE(rec_.shown().empty());
}

TEST_F(SettingsFiles, ConfigFileIsAesCbcOfSingleLineJsonWithZeroPadding) {
    AssignFirstRunDefaults();
    settings().PHost = "db.lan";
    settings().PDirectory = "/srv/pdf";
    settings().PFirma1 = "Gotówka \"Ś\"";
    settings().PVat = true;
    settings().PBFApiKey = "00112233445566778899aabbccddeeff";
    ZapiszDane();

    const QByteArray file = readFile("config.dat");
    ASSERT_TRUE(file.endsWith('\n'));
    EXPECT_EQ(file.count('\n'), 1);
    const QByteArray expected =
        QByteArray(R"({"Host":"db.lan","Database":"tav","Username":"tav","Password":")") +
        build::kDefaultDbPassword +
        R"(","Directory":"/srv/pdf","Email":"","MailHost":"","MailPort":"","MailSecurity":"","MailAuth":"",)" +
        R"("SmbUser":"","SmbPassword":"","SmbServer":"","SmbShare":"","SmbMnt":"","Firma1":"Gotówka \"Ś\"",)" +
        R"("Firma2":"","Address1":")" + build::kSampleAddress1 + R"(","Address2":")" +
        build::kSampleAddress2 + R"(","NIP":"","VAT":true,"Bank":"","NrKonta":"","LogoFile":"",)" +
        R"("BFApiKey":"00112233445566778899aabbccddeeff"})";
    // Comparing the whole plain text fixes the member order, the absence of spaces, escaped
    // quotes, unescaped UTF-8 and, through zeroPadded(), the padding.
    EXPECT_EQ(opensslDecrypt(file), zeroPadded(expected));
}

// Contents are built inside the test body, so a missing openssl command fails
// one test instead of the whole program.
struct FileCase {
    const char* name;
    QByteArray text;
    bool encrypt = false; // text is JSON for opensslEncrypt
    // Goes behind the text as it is, unencrypted; the cases use it to vary the line endings.
    QByteArray trailer = "\n";

    QByteArray content() const { return (encrypt ? opensslEncrypt(text) : text) + trailer; }
};

class ForeignConfigFile : public SettingsFiles, public testing::WithParamInterface<FileCase> {};

// The file comes from openssl, so reading it proves the format and not merely that reader and
// writer agree with each other.
TEST_P(ForeignConfigFile, IsRead) {
    writeFile("config.dat", GetParam().content());
    WczytajDane();
    expectConfigJsonValues();
    EXPECT_TRUE(rec_.shown().empty());
    EXPECT_TRUE(QFile::exists("config.dat"));
}

INSTANTIATE_TEST_SUITE_P(
    Files, ForeignConfigFile,
    testing::Values(FileCase{"OneLine", configJson(), true},
                    FileCase{"NoLineFeed", configJson(), true, ""},
                    FileCase{"TrailingBlankLines", configJson(), true, "\n\n\n"},
                    FileCase{"CrLfBlankLines", configJson(), true, "\r\n\r\n"},
                    FileCase{"ExtraMember", configJson(nullptr, R"("Stare":"x","Liczba":5)"),
                             true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsFiles, ExtraMemberIsDroppedAtNextWrite) {
    writeFile("config.dat", opensslEncrypt(configJson(nullptr, R"("Stare":"x")")) + "\n");
    WczytajDane();
    ZapiszDane();
    const QByteArray plain = opensslDecrypt(readFile("config.dat"));
    EXPECT_FALSE(plain.contains("Stare"));
    EXPECT_TRUE(plain.contains("Gotówka sp. z o.o."));
}

// The cipher text has the length of the padded UTF-8 bytes, not of the characters: 15 letters give
// 16 bytes, 16 give 32, 32 give 48. The last text has 9 characters but 10 bytes, since ó takes
// two, and still fits one block.
TEST(SettingsCrypto, CipherLengthIsPaddedLengthAndRoundTrips) {
    const QString key = "klucz";
    // The 32-character text is a JSON object of exactly 32 UTF-8 bytes.
    for (const auto& [text, cipherBytes] :
         std::vector<std::pair<QString, int>>{{"", 16},
                                              {"x", 16},
                                              {QString(15, 'a'), 16},
                                              {QString(16, 'a'), 32},
                                              {R"({"Host":"abcdefghijklmnopqrstu"})", 48},
                                              {"{\"a\":\"ó\"}", 16}}) {
        SCOPED_TRACE(text.toStdString());
        const QString cipher = SzyfrujAES(text, key);
        EXPECT_EQ(Base64Decode(cipher).size(), cipherBytes);
        EXPECT_EQ(DeszyfrujAES(cipher, key), text);
    }
    EXPECT_EQ(QString(R"({"Host":"abcdefghijklmnopqrstu"})").toUtf8().size(), 32);
}

TEST(SettingsCrypto, PrimitivesMatchPublishedValues) {
    EXPECT_EQ(HashSHA256("abc").toHex(),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Base64Encode({}), "");
    EXPECT_EQ(Base64Encode("foob"), "Zm9vYg==");
    EXPECT_EQ(Base64Decode("Zm9v\nYg==\r\n"), "foob");
    EXPECT_THROW(DeszyfrujAES("abc", "k"), CryptoDataError);
}

TEST_F(SettingsFiles, MissingConfigMemberThrowsKeepsFileAndEarlierValues) {
    writeFile("config.dat", opensslEncrypt(configJson("Password")) + "\n");
    try {
        WczytajDane();
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("Password"), std::string::npos) << e.what();
    }
    // Members are applied one by one in file order: Host and Username come before the missing
    // Password and are already new, Password and Directory still hold their fillWith() values.
    EXPECT_EQ(settings().PHost, "db.lan");
    EXPECT_EQ(settings().PUsername, "kasa");
    EXPECT_EQ(settings().PPassword, "start3");
    EXPECT_EQ(settings().PDirectory, "start4");
    // A missing member does not count as damage: the file stays and no message is shown, as
    // opposed to the DamagedConfig cases.
    EXPECT_TRUE(QFile::exists("config.dat"));
    EXPECT_TRUE(rec_.shown().empty());
}

// City is the missing one. Sign is in the file, yet it follows City and is not reached, so it
// keeps "startSign".
TEST_F(SettingsFiles, MissingSetupMemberThrowsKeepsFileAndEarlierValues) {
    writeFile("setup.dat", R"({"ScreenHeight":600,"ScreenWidth":800,"Sign":"x"})"
                           "\n");
    EXPECT_THROW(WczytajSetup(), std::runtime_error);
    EXPECT_EQ(settings().PScreenHeight, 600);
    EXPECT_EQ(settings().PScreenWidth, 800);
    EXPECT_EQ(settings().PCity, "startCity");
    EXPECT_EQ(settings().PSign, "startSign");
    EXPECT_TRUE(QFile::exists("setup.dat"));
}

TEST_F(SettingsFiles, MistypedMemberThrowsNamingIt) {
    struct Case {
        const char* file;
        QByteArray content;
        const char* member;
    };
    // Config cases drop the good member and append a bad one, so the name occurs once. 3000000000
    // is a whole number but above 2147483647, the largest std::int32_t, and 800.5 is no whole
    // number; neither may be cut to fit.
    const std::vector<Case> cases = {
        {"config.dat", opensslEncrypt(configJson("VAT", R"("VAT":"tak")")), "VAT"},
        {"config.dat", opensslEncrypt(configJson("Host", R"("Host":12)")), "Host"},
        {"setup.dat", R"({"ScreenHeight":"600","ScreenWidth":800,"City":"","Sign":""})",
         "ScreenHeight"},
        {"setup.dat", R"({"ScreenHeight":600,"ScreenWidth":3000000000,"City":"","Sign":""})",
         "ScreenWidth"},
        {"setup.dat", R"({"ScreenHeight":600,"ScreenWidth":800.5,"City":"","Sign":""})",
         "ScreenWidth"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content.toStdString());
        writeFile(c.file, c.content);
        try {
            std::string(c.file) == "config.dat" ? WczytajDane() : WczytajSetup();
            // ADD_FAILURE() goes on with the remaining cases, where FAIL() would leave the test.
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.member), std::string::npos) << e.what();
        }
        EXPECT_TRUE(QFile::exists(c.file));
    }
}

class DamagedConfig : public SettingsFiles, public testing::WithParamInterface<FileCase> {};

TEST_P(DamagedConfig, IsReportedAndDeletedLeavingValuesAndSetup) {
    // Damaged as well, so that a read of config.dat that also touched setup.dat would be noticed.
    writeFile("setup.dat", "abc");
    writeFile("config.dat", GetParam().content());
    const Values before = capture();

    WczytajDane();

    ASSERT_EQ(rec_.shown().size(), 1u);
    EXPECT_EQ(rec_.shown()[0].kind, RecordingMessageService::Shown::Message);
    const QString text = rec_.lastText();
    EXPECT_TRUE(text.startsWith("Błąd odczytu pliku: ")) << text.toStdString();
    EXPECT_GT(text.size(), QString("Błąd odczytu pliku: ").size());
    EXPECT_FALSE(QFile::exists("config.dat"));
    EXPECT_EQ(readFile("setup.dat"), "abc");
    EXPECT_EQ(capture(), before);
}

// The cases fail at different stages. 64 times Q is valid Base64 for 48 bytes, three whole blocks,
// so what is wrong there is the decrypted content. The encrypted cases decrypt properly and then
// turn out to be an array, no JSON at all, or JSON cut after 40 bytes, right behind the quote that
// opens "Username".
INSTANTIATE_TEST_SUITE_P(
    Files, DamagedConfig,
    testing::Values(FileCase{"ShortBase64", "abc"}, FileCase{"NoBase64AtAll", "!!!!"},
                    FileCase{"Empty", "", false, ""}, FileCase{"Garbage", QByteArray(64, 'Q')},
                    FileCase{"JsonArray", "[1,2,3]", true}, FileCase{"NotJson", "Gotówka", true},
                    FileCase{"CutJson", configJson().left(40), true}),
    [](const auto& info) { return std::string(info.param.name); });

class DamagedSetup : public SettingsFiles, public testing::WithParamInterface<FileCase> {};

TEST_P(DamagedSetup, IsReportedAndOnlySetupIsDeleted) {
    ZapiszDane();
    const QByteArray config = readFile("config.dat");
    writeFile("setup.dat", GetParam().content());
    const Values before = capture();

    WczytajSetup();

    ASSERT_EQ(rec_.shown().size(), 1u);
    const QString text = rec_.lastText();
    EXPECT_TRUE(text.startsWith("Błąd odczytu pliku setup.dat: ")) << text.toStdString();
    EXPECT_GT(text.size(), QString("Błąd odczytu pliku setup.dat: ").size());
    EXPECT_FALSE(QFile::exists("setup.dat"));
    EXPECT_EQ(readFile("config.dat"), config);
    EXPECT_EQ(capture(), before);
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedSetup,
                         testing::Values(FileCase{"Abc", "abc", false, ""},
                                         FileCase{"Empty", "", false, ""}, FileCase{"Array", "[1]"},
                                         FileCase{"String", "\"tekst\""},
                                         FileCase{"Cut", R"({"ScreenHeight":1)"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsFiles, SetupFileIsOneJsonLineAndReadsBack) {
    settings().PScreenHeight = 768;
    settings().PScreenWidth = 1024;
    settings().PCity = "Łódź";
    settings().PSign = "Jan \"Żółw\"";
    ZapiszSetup();
    // Pins the exact bytes: member order, no spaces, escaped quotes, Polish letters as plain UTF-8
    // and one line feed.
    EXPECT_EQ(readFile("setup.dat"),
              R"({"ScreenHeight":768,"ScreenWidth":1024,"City":"Łódź","Sign":"Jan \"Żółw\""})"
              "\n");

    // Without new values in between, the checks below would pass even if nothing was read.
    fillWith("inne");
    WczytajSetup();
    EXPECT_EQ(settings().PScreenHeight, 768);
    EXPECT_EQ(settings().PScreenWidth, 1024);
    EXPECT_EQ(settings().PCity, "Łódź");
    EXPECT_EQ(settings().PSign, "Jan \"Żółw\"");
}

TEST_F(SettingsFiles, MissingFilesChangeNothing) {
    const Values before = capture();
    WczytajDane();
    WczytajSetup();
    EXPECT_EQ(capture(), before);
    EXPECT_TRUE(rec_.shown().empty());
}

TEST_F(SettingsFiles, ConfigFileIsReadableByOwnerOnlyAlsoWhenReplaced) {
    // With an empty mask the system takes no permission bits away, so 0600 has to come from the
    // writing code itself.
    const mode_t oldMask = ::umask(0);
    ZapiszDane();
    struct stat st {};
    ASSERT_EQ(::stat("config.dat", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // Opens up the existing file, to show that its replacement does not inherit the mode.
    ASSERT_EQ(::chmod("config.dat", 0666), 0);
    ZapiszDane();
    ASSERT_EQ(::stat("config.dat", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ::umask(oldMask);

    EXPECT_EQ(entries(), QStringList{"config.dat"});
}

// An existing path that cannot be opened as a file: the error reaches the
// caller and nothing is deleted. A directory works even for root, for whom
// permission bits do not stop reading.
TEST_F(SettingsFiles, UnreadableFileThrowsAndStays) {
    for (const char* name : {"config.dat", "setup.dat"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(QDir().mkdir(name));
        const Values before = capture();
        EXPECT_THROW(std::string(name) == "config.dat" ? WczytajDane() : WczytajSetup(),
                     std::runtime_error);
        EXPECT_TRUE(QFileInfo(name).isDir());
        EXPECT_EQ(capture(), before);
    }
    EXPECT_TRUE(rec_.shown().empty());
}

TEST_F(SettingsFiles, FileWithoutReadPermissionThrowsAndStays) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "permission bits do not stop root";
    ZapiszDane();
    ZapiszSetup();
    ASSERT_EQ(::chmod("config.dat", 0), 0);
    ASSERT_EQ(::chmod("setup.dat", 0), 0);
    EXPECT_THROW(WczytajDane(), std::runtime_error);
    EXPECT_THROW(WczytajSetup(), std::runtime_error);
    EXPECT_TRUE(QFile::exists("config.dat"));
    EXPECT_TRUE(QFile::exists("setup.dat"));
}

TEST_F(SettingsFiles, FailedWriteThrowsAndLeavesNoTemporaryFile) {
    for (const char* name : {"config.dat", "setup.dat"}) {
        SCOPED_TRACE(name);
        // A directory under the target name cannot be replaced by a file, which makes the write
        // fail for root too.
        ASSERT_TRUE(QDir().mkdir(name));
        EXPECT_THROW(std::string(name) == "config.dat" ? ZapiszDane() : ZapiszSetup(),
                     std::runtime_error);
        EXPECT_TRUE(QFileInfo(name).isDir());
    }
    // ksef.dat is absent as well, although a ZapiszSetup() that succeeds writes it.
    EXPECT_EQ(entries(), (QStringList{"config.dat", "setup.dat"}));
}

TEST_F(SettingsFiles, EachWriteAnnouncesItselfOnceAndRereadFilesWriteTheSameBytes) {
    int announced = 0;
    // The lambda refers to the local counter while settings() outlives the test, so the connection
    // must be cut before the end.
    const QMetaObject::Connection counting =
        QObject::connect(&settings(), &Settings::changed, [&] { ++announced; });
    settings().PVat = true;
    settings().PFirma1 = "Gotówka \"Żółw\"";
    settings().PPodstawaZwolnienia = "art. 113 ust. 1";

    ZapiszDane();
    EXPECT_EQ(announced, 1);
    ZapiszSetup(); // setup.dat and ksef.dat: one announcement for both
    EXPECT_EQ(announced, 2);
    const QByteArray config = readFile("config.dat");
    const QByteArray setup = readFile("setup.dat");
    const QByteArray ksef = readFile("ksef.dat");

    // Reading announces nothing: what is read is what was stored.
    fillWith("inne");
    settings().PPodstawaZwolnienia.clear();
    WczytajDane();
    WczytajSetup();
    EXPECT_EQ(announced, 2);
    EXPECT_EQ(settings().PFirma1, "Gotówka \"Żółw\"");
    EXPECT_TRUE(settings().PVat);

    // Removed first, so that the bytes compared below must come from the second write.
    ASSERT_TRUE(QFile::remove("config.dat") && QFile::remove("setup.dat") &&
                QFile::remove("ksef.dat"));
    ZapiszDane();
    ZapiszSetup();
    EXPECT_EQ(readFile("config.dat"), config);
    EXPECT_EQ(readFile("setup.dat"), setup);
    EXPECT_EQ(readFile("ksef.dat"), ksef);
    EXPECT_EQ(announced, 4);

    // A write that fails stored nothing, so it announces nothing.
    ASSERT_TRUE(QFile::remove("config.dat") && QDir().mkdir("config.dat"));
    EXPECT_THROW(ZapiszDane(), std::runtime_error);
    EXPECT_EQ(announced, 4);
    QObject::disconnect(counting);
    settings().PPodstawaZwolnienia.clear();
}

} // namespace
