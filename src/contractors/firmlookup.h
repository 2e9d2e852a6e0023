#pragma once

#include "wykazvatclient.h"

#include <QString>

#include <optional>
#include <stop_token>

namespace tav::contractors {

// What "Szukaj w Bazie Firm" found. The company registry is asked first when
// it is set up; the VAT register when it is not, or when the registry fails
// or has nothing for the NIP.
struct FirmLookup {
    enum class Source { None, Registry, WhiteList };
    Source source = Source::None;

    // Values for the dialog's fields; a field without a value here is left
    // as it is (the VAT register knows no telephone, e-mail or web address).
    std::optional<QString> nip, nazwa, adres, kod, miejscowosc, telefon, email, www;
    // The source line and, from the VAT register, the status line.
    QString sourceLine;
    QString statusLine;

    // With Source::None: what to tell the user, as an error or, for a NIP
    // the register does not know, as information.
    bool error = false;
    QString message;
    QString details;

    bool registryAsked = false;
    bool whiteListAsked = false;
};

// Runs the lookup for a NIP that passed the checksum.
// A stop asked for through `stop` ends the question early, as a failure.
FirmLookup lookUpFirm(const QString& nip, const QString& apiKey, std::stop_token stop = {});

// Whether any source can be asked, and the button's tooltip that says which.
bool lookupAvailable(const QString& apiKey);
QString lookupToolTip(const QString& apiKey);

// "Prefix: reason." as one sentence, without a doubled full stop.
QString failureSentence(const QString& prefix, QString reason);

// "Status VAT: Czynny (stan na dd.mm.yyyy, identyfikator zapytania: …)".
QString vatStatusLine(const TWynikWykazu& answer);
// The whole answer about one contractor, for "Sprawdź status VAT".
QString vatCheckReport(const QString& nip, const TWynikWykazu& answer);

} // namespace tav::contractors
