#pragma once

#include <QString>
#include <QValidator>

// The Polish tax identifier (NIP) as every window that stores one treats it.
namespace tav::nip {

// Drops the blanks and hyphens people type between the groups of a NIP
// ("123-456-32-18", "123 456 32 18"); any other character stays.
QString normalize(const QString& text);

// Ten digits 0-9 whose weighted sum modulo 11 is not 10 and equals the last
// digit. The text is taken as it is: normalize() first where blanks or
// hyphens may have been typed.
bool isValid(const QString& nip);

// Asks before a NIP is stored. Normalises `nip` in place; an empty NIP (a
// private person) passes; a NIP with characters other than digits is refused
// with a message; one that fails the checksum asks "Zapisać mimo to?" with
// "Nie" as the default. True when the NIP may be stored.
bool confirmForStorage(QString& nip);

// For NIP fields: blanks and hyphens typed or pasted are removed at once,
// other non-digits are refused, and at most ten digits fit.
class Validator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

} // namespace tav::nip
