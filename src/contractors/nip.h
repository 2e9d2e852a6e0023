#pragma once

#include <QString>
#include <QValidator>

#include <optional>

// The Polish tax identifier (NIP) as every window that stores one treats it.
namespace tav::nip {

// Drops the blanks and hyphens people type between the groups of a NIP
// ("123-456-32-18", "123 456 32 18") and the country prefix of a Polish
// VAT-EU number ("PL 123-456-32-18"); any other character stays.
QString normalize(const QString& text);

// The ten digits of a NIP in any of its usual written forms (see normalize),
// checksum not checked; nothing for other text. For every field a NIP is
// typed or pasted into.
std::optional<QString> parse(const QString& text);

// Ten digits 0-9 whose weighted sum modulo 11 is not 10 and equals the last
// digit. The text is taken as it is: normalize() first where blanks or
// hyphens may have been typed.
bool isValid(const QString& nip);

// Asks before a NIP is stored. Normalises `nip` in place; an empty NIP (a
// private person) passes; a NIP with characters other than digits is refused
// with a message; one that fails the checksum asks "Zapisać mimo to?" with
// "Nie" as the default. True when the NIP may be stored.
bool confirmForStorage(QString& nip);

// For NIP fields: blanks, hyphens and a "PL" in front, typed or pasted, are
// removed at once, other non-digits are refused, and at most ten digits fit.
// A field with a validator takes pasted text up to its maximum length first:
// give it room for "PL 123-456-32-18".
class Validator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

} // namespace tav::nip
