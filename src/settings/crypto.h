#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace tav {

// The input cannot be decoded or decrypted (bad Base64, wrong length, not
// UTF-8 after decryption). Kept apart from library failures so a caller can
// tell a damaged file from a broken environment.
class CryptoDataError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

QByteArray HashSHA256(const QString& klucz);
QString Base64Encode(const QByteArray& dane);
// Characters outside the Base64 alphabet (line breaks included) are skipped.
QByteArray Base64Decode(const QString& s);

// AES-128-CBC over the UTF-8 text with zero padding (always 1 to 16 bytes, so
// a text ending in a non-zero byte strips back exactly). The key is the first
// 4 bytes of SHA-256(klucz) followed by 12 zero bytes; the IV is the key's
// encryption of a zero block. Returns the Base64 text of the cipher bytes.
QString SzyfrujAES(const QString& tekst, const QString& klucz);
// Reverses SzyfrujAES; trailing zero bytes are removed. Throws CryptoDataError
// for damaged input.
QString DeszyfrujAES(const QString& szyfr, const QString& klucz);

} // namespace tav
