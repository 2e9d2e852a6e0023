#pragma once

#include <QObject>
#include <QString>

#include <cstdint>

// Process-wide settings read directly by every window. "config.dat" (encrypted)
// holds the connection, the firm's data, the output folder and the registry
// key; "setup.dat" (plain JSON) holds the window size, place and signature.
// Both files live in the current working directory.
namespace tav {

// The one settings object (settings()). Windows read and write its members
// directly; every function below that writes a file announces it through
// changed() afterwards, so whatever shows a value follows a stored change.
class Settings : public QObject {
    Q_OBJECT
public:
    // config.dat, in the order the members are written
    QString PHost;
    QString PDatabase;
    QString PUsername;
    QString PPassword;
    QString PDirectory;
    QString PEmail;        // reserved: stored and read back only
    QString PMailHost;     // reserved
    QString PMailPort;     // reserved (kept as text)
    QString PMailSecurity; // reserved
    QString PMailAuth;     // reserved
    QString PSmbUser;      // reserved
    QString PSmbPassword;  // reserved
    QString PSmbServer;    // reserved
    QString PSmbShare;     // reserved
    QString PSmbMnt;       // reserved
    QString PFirma1;
    QString PFirma2;
    QString PAddress1;
    QString PAddress2;
    QString PNIP;
    bool PVat = false;
    QString PBank;
    QString PNrKonta;
    QString PLogoFile;
    QString PBFApiKey;

    // setup.dat
    std::int32_t PScreenHeight = 0; // 0: not set yet
    std::int32_t PScreenWidth = 0;  // 0: not set yet
    QString PCity;
    QString PSign;

    // ksef.dat: the legal basis of the VAT exemption (e.g. "art. 113 ust. 1
    // ustawy o VAT"), printed on invoices and exported to KSeF. Its own small
    // file, because other copies of the program rewrite config.dat and setup.dat
    // with their members only and would drop an extra one. Read by WczytajSetup,
    // written by ZapiszSetup (an empty value removes the file).
    QString PPodstawaZwolnienia;

    // True only when this start found no config.dat.
    bool PFirst = false;

signals:
    // A settings file was written with the members' current values.
    void changed();
};

Settings& settings();

// Writes config.dat (mode 0600, replaced atomically), then emits changed().
// Throws std::runtime_error when the file cannot be written.
void ZapiszDane();
// Reads config.dat if it exists. A damaged file is reported through the
// message service and deleted, leaving the values untouched. A missing or
// mistyped member, or a file that cannot be read, throws std::runtime_error
// and leaves the file in place; members before the missing one are assigned.
void WczytajDane();
// For the command line, where nobody can set the program up again: as
// WczytajDane, but a damaged file throws std::runtime_error with the same
// message and stays in place.
void readConfigKeepingDamaged();
// Writes setup.dat from PScreenHeight, PScreenWidth, PCity and PSign (and
// ksef.dat), then emits changed().
void ZapiszSetup();
// Reads setup.dat if it exists; failures as for WczytajDane.
void WczytajSetup();

// The config.dat members as they would be written, to tell whether any of
// them changed since.
QByteArray configSnapshot();

// Every value of config.dat set to what the first run writes.
void AssignFirstRunDefaults();

} // namespace tav
