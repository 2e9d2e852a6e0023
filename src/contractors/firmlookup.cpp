/*
 * Looks up a firm by NIP and turns the answers and failures into Polish texts for the forms.
 * lookUpFirm asks the firm registry first and falls back to the VAT register when the registry
 * cannot be asked or fails. LookupFailure carries a failure from a client to lookUpFirm, which
 * turns it into a message in the FirmLookup it returns. The status functions at the end word a VAT
 * register answer, for the lookup and for the contractor tab's own check.
 */
#include "firmlookup.h"

#include "addressline.h"
#include "bazafirmapiclient.h"

namespace tav::contractors {

namespace {

// Empty when the registry can be asked.
QString registryProblem(const QString& apiKey) {
    // Any length other than 32 counts as no key, so the registry is then never contacted.
    if (apiKey.size() != 32)
        return QStringLiteral("brak klucza API Bazy Firm");
    const QString problem = TBazaFirmApiClient::kService.problem();
    return problem.isEmpty() ? QString() : QStringLiteral("Baza Firm: ") + problem;
}

// "timeout" with the detail "504" gives "timeout (504)"; without a detail the reason stands alone,
// with no empty brackets.
QString withDetail(const QString& reason, const QString& detail) {
    return detail.isEmpty() ? reason : reason + QStringLiteral(" (") + detail + u')';
}

QString polishDate(const QDate& date) {
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

QString registerDate(const QString& iso) {
    // Only the first ten characters are parsed, so "2024-03-05T10:00:00" gives 05.03.2024. A text
    // that is no date is shown as it came.
    const QDate d = QDate::fromString(iso.left(10), Qt::ISODate);
    return d.isValid() ? polishDate(d) : iso;
}

// For an unregistered subject the dates present are joined in a fixed order, for example
// "Niezarejestrowany – wykreślony 05.03.2024, przywrócony 07.04.2024"; with no dates the dash is
// left out too.
QString statusName(const TPodatnikVat& subject) {
    if (subject.Niezarejestrowany()) {
        QStringList when;
        if (!subject.DataWykreslenia.isEmpty())
            when << QStringLiteral("wykreślony %1").arg(registerDate(subject.DataWykreslenia));
        if (!subject.DataOdmowy.isEmpty())
            when << QStringLiteral("odmowa rejestracji %1").arg(registerDate(subject.DataOdmowy));
        if (!subject.DataPrzywrocenia.isEmpty())
            when << QStringLiteral("przywrócony %1").arg(registerDate(subject.DataPrzywrocenia));
        return QStringLiteral("Niezarejestrowany") +
               (when.isEmpty() ? QString()
                               : QStringLiteral(" – ") + when.join(QStringLiteral(", ")));
    }
    return subject.StatusVat.isEmpty() ? QStringLiteral("brak (ani czynny, ani zwolniony)")
                                       : subject.StatusVat;
}

// The registry's values for the NIP; LookupFailure when it has none or fails.
FirmLookup fromRegistry(const QString& nip, const QString& apiKey, const std::stop_token& stop) {
    TBazaFirmApiClient client(apiKey);
    client.Stop = stop;
    const nlohmann::json data = client.PobierzDane(nip).JSON;
    // An answer without a name is treated as a failure, which makes lookUpFirm go on to the VAT
    // register instead of returning an empty firm.
    if (GetJsonStrSafe(data, "data.nazwa").trimmed().isEmpty())
        throw LookupFailure(QStringLiteral("brak danych dla tego NIP-u"));
    FirmLookup r;
    r.registryAsked = true;
    r.source = FirmLookup::Source::Registry;
    r.sourceLine = QStringLiteral("Dane z Bazy Firm");
    r.nazwa = GetJsonStrSafe(data, "data.nazwa");
    r.adres = GetJsonStrSafe(data, "data.adres");
    r.kod = GetJsonStrSafe(data, "data.kod_pocztowy");
    r.miejscowosc = GetJsonStrSafe(data, "data.miejscowosc");
    r.telefon = GetJsonStrSafe(data, "data.telefon");
    r.email = GetJsonStrSafe(data, "data.email");
    r.www = GetJsonStrSafe(data, "data.www");
    return r;
}

// Fills r (which says whether the registry was asked) with what the VAT
// register answered about the NIP: its values, or why there are none.
void fromWhiteList(const QString& nip, const TWynikWykazu& answer, FirmLookup& r) {
    // Not being listed is an answer, not a failure: only the message is set here, not the error
    // flag. The part about Baza Firm is added only if it was really asked.
    if (!answer.Podmiot) {
        r.message =
            QStringLiteral("NIP %1 nie figuruje w wykazie podatników VAT%2. "
                           "Wpisz dane firmy ręcznie.")
                .arg(nip, r.registryAsked ? QStringLiteral(", a Baza Firm nie zwróciła danych")
                                          : QString());
        return;
    }
    const TPodatnikVat& subject = *answer.Podmiot;
    // Removed or refused: said as such, and not filled in as an active firm.
    if (subject.Niezarejestrowany()) {
        // The three values go into one arg call, which fills all places in a single pass, so a
        // "%1" inside a firm's name is not taken for a place marker.
        r.message = QStringLiteral("NIP %1 (%2): %3. Dane nie zostały wpisane do formularza.")
                        .arg(nip, subject.Nazwa, vatStatusLine(answer));
        return;
    }
    // The register gives the address as one line, while the form wants street, post code and town
    // apart.
    const AddressParts address = splitAddressLine(subject.Adres());
    r.source = FirmLookup::Source::WhiteList;
    r.sourceLine = QStringLiteral("Dane z wykazu podatników VAT (Ministerstwo Finansów)");
    r.statusLine = vatStatusLine(answer);
    r.nip = nip; // the NIP typed stays; the client refused an answer about another
    r.nazwa = subject.Nazwa;
    // An entry without an address leaves what was typed there.
    if (!subject.Adres().trimmed().isEmpty()) {
        r.adres = address.street;
        r.kod = address.postCode;
        r.miejscowosc = address.town;
    }
}

// The error when the VAT register failed too, or was the only one asked.
void whiteListFailed(const LookupFailure& failure, const LookupFailure* registryFailure,
                     FirmLookup& r) {
    // registryFailure is null when the registry was not asked. With both failures the message
    // names both sources and the details list each reason, so neither hides the other.
    r.error = true;
    if (registryFailure) {
        r.message = QStringLiteral(
            "Nie udało się pobrać danych firmy ani z Bazy Firm, ani z wykazu podatników VAT.");
        r.details = QStringLiteral("Baza Firm: ") +
                    withDetail(registryFailure->reason(), registryFailure->details()) +
                    QStringLiteral("\nWykaz podatników VAT: ") +
                    withDetail(failure.reason(), failure.details());
    } else {
        r.message =
            failureSentence(QStringLiteral("Nie udało się pobrać danych z wykazu podatników VAT"),
                            failure.reason());
        r.details = failure.details();
    }
}

} // namespace

// A registry success returns at once, so the VAT register is asked only as a fallback. Only
// LookupFailure is handled here; any other exception passes to the caller.
FirmLookup lookUpFirm(const QString& nip, const QString& apiKey, std::stop_token stop) {
    FirmLookup r;
    std::optional<LookupFailure> registryFailure;
    if (registryProblem(apiKey).isEmpty()) {
        try {
            return fromRegistry(nip, apiKey, stop);
        } catch (const LookupFailure& failure) {
            // Set by hand because fromRegistry threw before its own result could be returned;
            // fromWhiteList words its message by this flag.
            r.registryAsked = true;
            registryFailure = failure;
        }
    }
    // Stopped while the registry was asked: the VAT register is not asked in vain.
    if (stop.stop_requested())
        return r;

    // If the fallback cannot be asked, a registry failure is the more useful thing to report. Only
    // when neither source could be asked does the message say that lookup is unavailable.
    const QString whiteListProblem = TWykazVatClient::kService.problem();
    if (!whiteListProblem.isEmpty()) {
        r.error = true;
        r.message =
            registryFailure
                ? failureSentence(QStringLiteral("Nie udało się pobrać danych firmy z Bazy Firm"),
                                  registryFailure->reason())
                : failureSentence(QStringLiteral("Wyszukiwanie niedostępne"), whiteListProblem);
        r.details = registryFailure ? registryFailure->details() : QString();
        return r;
    }

    // Set before the request, so it stays true if the request fails.
    r.whiteListAsked = true;
    TWykazVatClient client;
    client.Stop = stop;
    try {
        fromWhiteList(nip, client.Sprawdz(nip), r);
    } catch (const LookupFailure& failure) {
        whiteListFailed(failure, registryFailure ? &*registryFailure : nullptr, r);
    }
    return r;
}

// One usable source is enough. These are the same two tests lookUpFirm makes, so both agree on
// when a lookup can run.
bool lookupAvailable(const QString& apiKey) {
    return registryProblem(apiKey).isEmpty() || TWykazVatClient::kService.problem().isEmpty();
}

// Covers four cases: both sources usable, only the registry, only the VAT register, or neither.
// The missing source is named with its reason.
QString lookupToolTip(const QString& apiKey) {
    const QString registry = registryProblem(apiKey);
    const QString whiteList = TWykazVatClient::kService.problem();
    if (registry.isEmpty() && whiteList.isEmpty())
        return QStringLiteral("Pobiera dane firmy z Bazy Firm, a gdy ta ich nie zwróci – z wykazu "
                              "podatników VAT (Ministerstwo Finansów).");
    if (registry.isEmpty())
        return QStringLiteral(
                   "Pobiera dane firmy z Bazy Firm (wykaz podatników VAT niedostępny: ") +
               whiteList + QStringLiteral(").");
    QString text = registry;
    // registry is not empty here, as that case has returned above, so there is a first letter to
    // raise: "brak klucza" becomes "Brak klucza". The last return uses the unraised text, since it
    // follows a colon.
    text[0] = text[0].toUpper();
    if (whiteList.isEmpty())
        return text + QStringLiteral(" – dane firmy zostaną pobrane z wykazu podatników VAT "
                                     "(Ministerstwo Finansów).");
    return QStringLiteral("Wyszukiwanie niedostępne: ") + registry +
           QStringLiteral("; wykaz podatników VAT: ") + whiteList + u'.';
}

QString failureSentence(const QString& prefix, QString reason) {
    // Reasons may come with or without full stops. "brak sieci..." loses all three and gets one
    // back, so the sentence ends in exactly one.
    while (reason.endsWith(u'.'))
        reason.chop(1);
    return prefix + QStringLiteral(": ") + reason + u'.';
}

// Puts the status, its date and the request id on one line. A missing subject is worded
// separately, because statusName needs one.
QString vatStatusLine(const TWynikWykazu& answer) {
    const QString when = QStringLiteral("stan na %1, identyfikator zapytania: %2")
                             .arg(polishDate(answer.Data), answer.RequestId);
    if (!answer.Podmiot)
        return QStringLiteral("Brak w wykazie podatników VAT (") + when + u')';
    return QStringLiteral("Status VAT: ") + statusName(*answer.Podmiot) + QStringLiteral(" (") +
           when + u')';
}

// The same facts as vatStatusLine, spread over several lines for a message box, with the name in
// the register added so the user can compare it with the contractor's.
QString vatCheckReport(const QString& nip, const TWynikWykazu& answer) {
    QString text = answer.Podmiot
                       ? QStringLiteral("Status VAT: %1\nNazwa w wykazie: %2")
                             .arg(statusName(*answer.Podmiot), answer.Podmiot->Nazwa)
                       : QStringLiteral("NIP %1 nie figuruje w wykazie podatników VAT.").arg(nip);
    text += QStringLiteral("\nData sprawdzenia: %1\nIdentyfikator zapytania: %2")
                .arg(polishDate(answer.Data), answer.RequestId);
    return text;
}

} // namespace tav::contractors
