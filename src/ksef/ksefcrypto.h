#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <stdexcept>

// The cryptography a KSeF client needs, on OpenSSL: hashes, Base64 forms,
// RSA-OAEP under a certificate's key, AES-256-CBC. Failures throw
// KsefCryptoError with a Polish sentence.
namespace tav::ksef::crypto {

class KsefCryptoError : public std::runtime_error {
public:
    explicit KsefCryptoError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

QByteArray sha256(const QByteArray& data);
// Base64URL without padding, as the verification link wants it.
QString base64Url(const QByteArray& data);
QByteArray randomBytes(int count);

// An X.509 certificate given as Base64 DER (the form KSeF publishes).
struct Certificate {
    QByteArray der;
    QDateTime notBefore;
    QDateTime notAfter;
};
Certificate parseCertificate(const QByteArray& base64Der);

// RSAES-OAEP with SHA-256 and MGF1-SHA-256 under the certificate's public key.
QByteArray rsaOaepEncrypt(const QByteArray& certificateDer, const QByteArray& plain);

// AES-256-CBC with PKCS#7 padding.
QByteArray aes256CbcEncrypt(const QByteArray& key, const QByteArray& iv, const QByteArray& plain);

} // namespace tav::ksef::crypto
