#pragma once

#include <QString>

#include <cstdint>

// Process-wide settings read directly by every window. "config.dat" (encrypted)
// holds the connection, the firm's data, the output folder and the registry
// key; "setup.dat" (plain JSON) holds the window size, place and signature.
// Both files live in the current working directory.
namespace tav {

// config.dat, in the order the members are written
extern QString PHost;
extern QString PDatabase;
extern QString PUsername;
extern QString PPassword;
extern QString PDirectory;
extern QString PEmail;        // reserved: stored and read back only
extern QString PMailHost;     // reserved
extern QString PMailPort;     // reserved (kept as text)
extern QString PMailSecurity; // reserved
extern QString PMailAuth;     // reserved
extern QString PSmbUser;      // reserved
extern QString PSmbPassword;  // reserved
extern QString PSmbServer;    // reserved
extern QString PSmbShare;     // reserved
extern QString PSmbMnt;       // reserved
extern QString PFirma1;
extern QString PFirma2;
extern QString PAddress1;
extern QString PAddress2;
extern QString PNIP;
extern bool PVat;
extern QString PBank;
extern QString PNrKonta;
extern QString PLogoFile;
extern QString PBFApiKey;

// setup.dat
extern std::int32_t PScreenHeight; // 0: not set yet
extern std::int32_t PScreenWidth;  // 0: not set yet
extern QString PCity;
extern QString PSign;

// ksef.dat: the legal basis of the VAT exemption (e.g. "art. 113 ust. 1
// ustawy o VAT"), printed on invoices and exported to KSeF. Its own small
// file, because other copies of the program rewrite config.dat and setup.dat
// with their members only and would drop an extra one. Read by WczytajSetup,
// written by ZapiszSetup (an empty value removes the file).
extern QString PPodstawaZwolnienia;

// True only when this start found no config.dat.
extern bool PFirst;

// Writes config.dat (mode 0600, replaced atomically). Throws std::runtime_error
// when the file cannot be written.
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
// Writes setup.dat from PScreenHeight, PScreenWidth, PCity and PSign.
void ZapiszSetup();
// Reads setup.dat if it exists; failures as for WczytajDane.
void WczytajSetup();

// Every value of config.dat set to what the first run writes.
void AssignFirstRunDefaults();

} // namespace tav
