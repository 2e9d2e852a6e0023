/*
 * Loads and stores the shared Settings object as JSON files in the working directory. Tables of
 * Field entries drive both directions: toJson and fromJson walk the same table, so a member's name
 * and type are stated once. config.dat also passes through SzyfrujAES and DeszyfrujAES, while the
 * other two files stay plain. Saving goes through replaceFile and ends with changed(); loading
 * assigns the members without emitting it. Unparsable content is handled apart from valid JSON
 * with wrong members, which throws and leaves the file alone.
 */
#include "global.h"

#include "buildconfig.h"
#include "crypto.h"
#include "messageservice.h"

#include <nlohmann/json.hpp>

#include <QFile>

#include <cerrno>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <variant>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tav {

Settings& settings() {
    // Created on first use, so any static of another file may read it.
    static Settings instance;
    return instance;
}

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kConfigFile = "config.dat";
constexpr const char* kSetupFile = "setup.dat";
constexpr const char* kKsefFile = "ksef.dat";

// Ties a JSON member name to a Settings member. The alternative held by the variant decides which
// JSON type is written and which is accepted on reading. A setting of a further type needs a new
// alternative here and a matching lambda in both std::visit calls, or the code does not compile.
struct Field {
    const char* member;
    std::variant<QString Settings::*, bool Settings::*, std::int32_t Settings::*> value;
};

// Member order is the order on disk.
const Field kConfigFields[] = {
    {"Host", &Settings::PHost},
    {"Database", &Settings::PDatabase},
    {"Username", &Settings::PUsername},
    {"Password", &Settings::PPassword},
    {"Directory", &Settings::PDirectory},
    {"Email", &Settings::PEmail},
    {"MailHost", &Settings::PMailHost},
    {"MailPort", &Settings::PMailPort},
    {"MailSecurity", &Settings::PMailSecurity},
    {"MailAuth", &Settings::PMailAuth},
    {"SmbUser", &Settings::PSmbUser},
    {"SmbPassword", &Settings::PSmbPassword},
    {"SmbServer", &Settings::PSmbServer},
    {"SmbShare", &Settings::PSmbShare},
    {"SmbMnt", &Settings::PSmbMnt},
    {"Firma1", &Settings::PFirma1},
    {"Firma2", &Settings::PFirma2},
    {"Address1", &Settings::PAddress1},
    {"Address2", &Settings::PAddress2},
    {"NIP", &Settings::PNIP},
    {"VAT", &Settings::PVat},
    {"Bank", &Settings::PBank},
    {"NrKonta", &Settings::PNrKonta},
    {"LogoFile", &Settings::PLogoFile},
    {"BFApiKey", &Settings::PBFApiKey},
};

// Adding an entry makes it mandatory on reading: fromJson throws for a file written before the
// entry existed.
const Field kSetupFields[] = {
    {"ScreenHeight", &Settings::PScreenHeight},
    {"ScreenWidth", &Settings::PScreenWidth},
    {"City", &Settings::PCity},
    {"Sign", &Settings::PSign},
};

// Merges several lambdas into one callable, so std::visit picks the lambda whose parameter matches
// the member pointer's type.
template <class... Ts> struct Overloaded : Ts... { using Ts::operator()...; };

template <std::size_t N> Json toJson(const Field (&fields)[N]) {
    const Settings& values = settings();
    // The ordered JSON type keeps insertion order, which is how the table order reaches the disk.
    Json object = Json::object();
    for (const Field& f : fields) {
        std::visit(Overloaded{
                       [&](QString Settings::*s) { object[f.member] = (values.*s).toStdString(); },
                       [&](bool Settings::*b) { object[f.member] = values.*b; },
                       [&](std::int32_t Settings::*i) { object[f.member] = values.*i; },
                   },
                   f.value);
    }
    return object;
}

[[noreturn]] void badValue(const char* file, const char* member) {
    throw std::runtime_error(std::string("Pole \"") + member + "\" w pliku " + file +
                             " ma niepoprawną wartość");
}

// Narrows a JSON integer without wrapping. 3000000000 is above 2147483647 and is refused, -5
// passes through the signed branch, and 1.0 is refused because it parses as a floating-point
// number.
std::int32_t toInt32(const Json& v, const char* file, const char* member) {
    if (!v.is_number_integer())
        badValue(file, member);
    constexpr auto lo = std::numeric_limits<std::int32_t>::min();
    constexpr auto hi = std::numeric_limits<std::int32_t>::max();
    // The parser stores non-negative integers as unsigned. Read as signed, 18446744073709551615
    // would turn into -1 and pass the range check below, so this branch compares before any signed
    // conversion.
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(hi))
            badValue(file, member);
        return static_cast<std::int32_t>(u);
    }
    const auto n = v.get<std::int64_t>();
    if (n < lo || n > hi)
        badValue(file, member);
    return static_cast<std::int32_t>(n);
}

// Assigns in member order and stops at the first missing member, so the
// values before it keep their new content.
template <std::size_t N>
void fromJson(const Json& object, const Field (&fields)[N], const char* file) {
    Settings& values = settings();
    for (const Field& f : fields) {
        const auto it = object.find(f.member);
        if (it == object.end())
            throw std::runtime_error(std::string("Brak pola \"") + f.member + "\" w pliku " + file);
        const Json& v = *it;
        std::visit(Overloaded{
                       [&](QString Settings::*s) {
                           // Checked by hand because get() on a wrong type would throw the JSON
                           // library's own exception, which is not a std::runtime_error and would
                           // not name the file and member.
                           if (!v.is_string())
                               badValue(file, f.member);
                           values.*s = QString::fromStdString(v.get<std::string>());
                       },
                       [&](bool Settings::*b) {
                           if (!v.is_boolean())
                               badValue(file, f.member);
                           values.*b = v.get<bool>();
                       },
                       [&](std::int32_t Settings::*i) { values.*i = toInt32(v, file, f.member); },
                   },
                   f.value);
    }
}

std::string systemError(int err) {
    return std::strerror(err);
}

// Takes the error number as a parameter because unlink may overwrite errno before the message is
// built.
[[noreturn]] void writeFailed(const char* name, const std::string& temp, int err) {
    ::unlink(temp.c_str());
    throw std::runtime_error(std::string("Nie można zapisać pliku ") + name + ": " +
                             systemError(err));
}

// Writes through a temporary file in the same folder and renames it over the
// target, so a failed write never leaves a truncated settings file. The mode
// is set on the temporary file, so it holds for a replaced file as well.
void replaceFile(const char* name, const QByteArray& content, mode_t mode) {
    // mkstemp replaces the six X's inside this string, so afterwards temp holds the real name that
    // rename and unlink need.
    std::string temp = std::string(name) + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        throw std::runtime_error(std::string("Nie można zapisać pliku ") + name + ": " +
                                 systemError(errno));

    const char* data = content.constData();
    qsizetype left = content.size();
    int err = 0;
    // write may accept only part of the data: if 60 of 100 bytes go out, the next round offers the
    // remaining 40. An interrupted call is repeated; another error ends the loop.
    while (left > 0 && err == 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
        if (n >= 0) {
            data += n;
            left -= n;
        } else if (errno != EINTR) {
            err = errno;
        }
    }
    // fchmod is not subject to the umask, so the file gets exactly the mode passed in. fsync comes
    // before the rename so that the target name does not come to point at content that has not
    // reached the disk.
    if (err == 0 && (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0))
        err = errno;
    // Closes the descriptor after a failure too, but keeps the first error, which is the one worth
    // reporting.
    if (::close(fd) != 0 && err == 0)
        err = errno;
    // Reached with err still 0 only when each earlier step succeeded; otherwise the old file stays
    // as it was.
    if (err == 0 && ::rename(temp.c_str(), name) != 0)
        err = errno;
    if (err != 0)
        writeFailed(name, temp, err);
}

// The umask can be read only by setting it, so it is set to 0 and put back at once. A mask of 022
// gives 0666 & ~022 = 0644, the mode an ordinarily created file would have.
mode_t defaultFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Returns false when the file does not exist; throws when it exists but
// cannot be read.
bool readWholeFile(const char* name, QByteArray& content) {
    QFile file(QString::fromLatin1(name));
    if (!file.exists())
        return false;
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(std::string("Nie można odczytać pliku ") + name + ": " +
                                 file.errorString().toStdString());
    content = file.readAll();
    // readAll returns whatever it got before a failure, so only error() tells a partial read from
    // a complete one.
    if (file.error() != QFileDevice::NoError)
        throw std::runtime_error(std::string("Nie można odczytać pliku ") + name + ": " +
                                 file.errorString().toStdString());
    return true;
}

const char* const kNotAnObject = "zawartość pliku nie jest obiektem JSON";

// A plain JSON file of the working directory. A damaged one is reported and
// deleted, leaving the values untouched.
template <std::size_t N> void readPlainFile(const char* name, const Field (&fields)[N]) {
    QByteArray content;
    if (!readWholeFile(name, content))
        return;

    Json object;
    QString problem;
    // An empty file is a parse error as well, so it takes the same path as damaged text. A
    // non-empty problem is the sign of damage from here on.
    try {
        object = Json::parse(content.toStdString());
        if (!object.is_object())
            problem = QString::fromUtf8(kNotAnObject);
    } catch (const Json::parse_error& e) {
        problem = QString::fromUtf8(e.what());
    }
    if (!problem.isEmpty()) {
        messages().message(
            QStringLiteral("Błąd odczytu pliku %1: ").arg(QString::fromLatin1(name)) + problem);
        QFile::remove(QString::fromLatin1(name));
        return;
    }
    // Kept outside the try and after the removal, so a missing or mistyped member reaches the
    // caller as an exception and the file survives.
    fromJson(object, fields, name);
}

const Field kKsefFields[] = {
    {"PodstawaZwolnienia", &Settings::PPodstawaZwolnienia},
};

// With no value there is no file, and readPlainFile then leaves the member as it is, which is
// empty in a fresh process.
void zapiszKsef() {
    if (settings().PPodstawaZwolnienia.isEmpty()) {
        QFile::remove(QString::fromLatin1(kKsefFile));
        return;
    }
    const std::string text = toJson(kKsefFields).dump(-1, ' ', false) + '\n';
    replaceFile(kKsefFile, QByteArray::fromStdString(text), defaultFileMode());
}

} // namespace

void ZapiszDane() {
    const std::string text = toJson(kConfigFields).dump(-1, ' ', false);
    const QString cipher =
        SzyfrujAES(QString::fromStdString(text), QString::fromUtf8(build::kPassphrase));
    // The newline is harmless on reading because Base64Decode skips it. Base64 is plain ASCII, so
    // toLatin1 loses nothing.
    replaceFile(kConfigFile, cipher.toLatin1() + '\n', S_IRUSR | S_IWUSR);
    // Comes after replaceFile, so a failed write throws first and listeners hear nothing.
    emit settings().changed();
}

namespace {

void readConfig(bool removeDamaged) {
    QByteArray content;
    if (!readWholeFile(kConfigFile, content))
        return;

    Json object;
    QString problem;
    // Only bad data is caught here. An OpenSSL failure is a different exception type and passes
    // through, so a broken environment does not cost the user an intact config.dat.
    try {
        const QString text =
            DeszyfrujAES(QString::fromLatin1(content), QString::fromUtf8(build::kPassphrase));
        object = Json::parse(text.toStdString());
        if (!object.is_object())
            problem = QString::fromUtf8(kNotAnObject);
    } catch (const CryptoDataError& e) {
        problem = QString::fromUtf8(e.what());
    } catch (const Json::parse_error& e) {
        problem = QString::fromUtf8(e.what());
    }
    if (!problem.isEmpty()) {
        const QString text = QStringLiteral("Błąd odczytu pliku: ") + problem;
        if (!removeDamaged)
            throw std::runtime_error(text.toStdString());
        // A damaged file is dropped so the next start is a first run.
        messages().message(text);
        QFile::remove(QString::fromLatin1(kConfigFile));
        return;
    }
    fromJson(object, kConfigFields, kConfigFile);
}

} // namespace

// Because the member order is fixed, two snapshots are equal byte for byte when the values are
// equal.
QByteArray configSnapshot() {
    return QByteArray::fromStdString(toJson(kConfigFields).dump());
}

void WczytajDane() {
    readConfig(true);
}

void readConfigKeepingDamaged() {
    readConfig(false);
}

void ZapiszSetup() {
    const std::string text = toJson(kSetupFields).dump(-1, ' ', false) + '\n';
    replaceFile(kSetupFile, QByteArray::fromStdString(text), defaultFileMode());
    // Runs before the signal, so changed() is emitted once for both files. If this step throws,
    // setup.dat has already been replaced and no signal follows.
    zapiszKsef();
    emit settings().changed();
}

// A damaged setup.dat does not stop ksef.dat from being read, but an exception from the first call
// does.
void WczytajSetup() {
    readPlainFile(kSetupFile, kSetupFields);
    readPlainFile(kKsefFile, kKsefFields);
}

// Changes memory only; ZapiszDane must follow for the values to reach the disk. The setup.dat and
// ksef.dat members and PFirst are not touched.
void AssignFirstRunDefaults() {
    Settings& s = settings();
    s.PHost = QStringLiteral("localhost");
    s.PDatabase = QStringLiteral("tav");
    s.PUsername = QStringLiteral("tav");
    s.PPassword = QString::fromUtf8(build::kDefaultDbPassword);
    s.PDirectory = qEnvironmentVariable("HOME") + QStringLiteral("/Dokumenty");
    // Cleared explicitly because the shared object may already hold values from an earlier read.
    for (QString* reserved :
         {&s.PEmail, &s.PMailHost, &s.PMailPort, &s.PMailSecurity, &s.PMailAuth, &s.PSmbUser,
          &s.PSmbPassword, &s.PSmbServer, &s.PSmbShare, &s.PSmbMnt})
        reserved->clear();
    s.PFirma1 = QStringLiteral("Firma Testowa");
    s.PFirma2.clear();
    s.PAddress1 = QString::fromUtf8(build::kSampleAddress1);
    s.PAddress2 = QString::fromUtf8(build::kSampleAddress2);
    s.PNIP.clear();
    s.PVat = false;
    s.PBank.clear();
    s.PNrKonta.clear();
    s.PLogoFile.clear();
    s.PBFApiKey = QString::fromUtf8(build::kDefaultBfApiKey);
}

} // namespace tav
