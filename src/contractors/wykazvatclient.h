#pragma once

#include "httpsget.h"
#include "lookupfailure.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

// One subject of the register of VAT taxpayers (the "white list").
struct TPodatnikVat {
    QString Nazwa;
    QString NIP;
    // "Czynny", "Zwolniony", or empty when the register gives none.
    QString StatusVat;
    QString Regon;
    QString Krs;
    QString AdresDzialalnosci; // workingAddress
    QString AdresZamieszkania; // residenceAddress
    QStringList RachunkiBankowe;
    QString DataRejestracji;
    // A subject that is not (or no longer) a VAT taxpayer: StatusVat
    // "Niezarejestrowany" and the day it was removed, refused or restored.
    QString DataWykreslenia; // removalDate
    QString PodstawaWykreslenia;
    QString DataOdmowy;       // registrationDenialDate
    QString DataPrzywrocenia; // restorationDate

    // "Niezarejestrowany": removed from the register or refused registration.
    bool Niezarejestrowany() const;

    // Where the firm works, else where its owner lives (a person's register
    // entry often has only the latter).
    QString Adres() const;
};

struct TWynikWykazu {
    // Empty when the NIP is not in the register.
    std::optional<TPodatnikVat> Podmiot;
    // The register's id of this search, the proof that it was made.
    QString RequestId;
    // The day the search asked about.
    QDate Data;
};

// Asks the Ministry of Finance's public register of VAT taxpayers about one
// NIP, for today: GET <base>/api/search/nip/<nip>?date=YYYY-MM-DD, no key.
// The base address comes from TAV_VATLIST_URL, else the build's default;
// TAV_VATLIST_CAFILE may name an extra trusted CA file.
class TWykazVatClient {
public:
    // The register's answer (which may be "not in the register"). Otherwise
    // throws tav::contractors::LookupFailure with the reason (Polish) and the
    // library's or the register's own text as details. A NIP that fails the
    // checksum is refused without sending anything; an answer about another
    // NIP than the one asked is a failure, never a replacement for it; the
    // daily search limit (HTTP 429) is named as such.
    TWynikWykazu Sprawdz(const QString& NIP) const;

    static const tav::net::ServiceAddress kService;

    long CzasOczekiwaniaSekundy = 30;
    // Ends a running question early (see tav::net::HttpsRequest::stop).
    std::stop_token Stop;
};
