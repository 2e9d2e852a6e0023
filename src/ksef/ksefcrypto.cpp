/*
 * Wraps the OpenSSL calls behind the KSeF exchange: hashing, random keys, reading certificates,
 * RSA-OAEP for short secrets and AES-256-CBC for whole invoices. Certificates travel as DER bytes,
 * which parseCertificate decodes from Base64 and rsaOaepEncrypt reads again to get the key.
 * Nothing is kept between calls; OpenSSL objects live in smart pointers, so they are freed also
 * when a step throws KsefCryptoError.
 */
#include "ksefcrypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>

namespace tav::ksef::crypto {

namespace {

// The freeing function is a template argument, so the smart pointer stores no function pointer and
// cannot be created without its deleter.
template <typename T, void (*Free)(T*)> struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using X509Ptr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using CipherCtxPtr = std::unique_ptr<EVP_CIPHER_CTX, Deleter<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>>;

[[noreturn]] void fail(const char* what) {
    throw KsefCryptoError(QStringLiteral("Błąd szyfrowania (%1).").arg(QLatin1String(what)));
}

X509Ptr readCertificate(const QByteArray& der) {
    // d2i_X509 moves the pointer it is given past the bytes it has read, so it gets this local
    // copy.
    const auto* p = reinterpret_cast<const unsigned char*>(der.constData());
    X509Ptr cert(d2i_X509(nullptr, &p, der.size()));
    if (!cert)
        throw KsefCryptoError(
            QStringLiteral("Certyfikat klucza publicznego KSeF jest nieczytelny."));
    return cert;
}

QDateTime asDateTime(const ASN1_TIME* t) {
    struct tm tm {};
    if (!t || ASN1_TIME_to_tm(t, &tm) != 1)
        return {};
    // struct tm counts years from 1900 and months from 0: 126 and 0 mean January 2026. The fields
    // are in UTC.
    return QDateTime(QDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday),
                     QTime(tm.tm_hour, tm.tm_min, tm.tm_sec), Qt::UTC);
}

} // namespace

QByteArray sha256(const QByteArray& data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(data.constData(), size_t(data.size()), out, &len, EVP_sha256(), nullptr) != 1)
        fail("SHA-256");
    return QByteArray(reinterpret_cast<const char*>(out), int(len));
}

QString base64Url(const QByteArray& data) {
    return QString::fromLatin1(
        data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QByteArray randomBytes(int count) {
    QByteArray out(count, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), count) != 1)
        fail("RAND_bytes");
    return out;
}

Certificate parseCertificate(const QByteArray& base64Der) {
    Certificate c;
    c.der = QByteArray::fromBase64(base64Der);
    const X509Ptr cert = readCertificate(c.der);
    // These getters lend pointers owned by cert, so they must not be freed and are converted while
    // cert lives.
    c.notBefore = asDateTime(X509_get0_notBefore(cert.get()));
    c.notAfter = asDateTime(X509_get0_notAfter(cert.get()));
    return c;
}

QByteArray rsaOaepEncrypt(const QByteArray& certificateDer, const QByteArray& plain) {
    const X509Ptr cert = readCertificate(certificateDer);
    const PkeyPtr key(X509_get_pubkey(cert.get()));
    if (!key || EVP_PKEY_base_id(key.get()) != EVP_PKEY_RSA)
        throw KsefCryptoError(QStringLiteral("Certyfikat KSeF nie zawiera klucza RSA."));
    const PkeyCtxPtr ctx(EVP_PKEY_CTX_new(key.get(), nullptr));
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING) != 1 ||
        EVP_PKEY_CTX_set_rsa_oaep_md(ctx.get(), EVP_sha256()) != 1 ||
        EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), EVP_sha256()) != 1)
        fail("RSA-OAEP");
    const auto* in = reinterpret_cast<const unsigned char*>(plain.constData());
    size_t outLen = 0;
    // Without an output buffer the call only reports the size needed; the second call encrypts and
    // sets the real length.
    if (EVP_PKEY_encrypt(ctx.get(), nullptr, &outLen, in, size_t(plain.size())) != 1)
        fail("RSA-OAEP");
    QByteArray out(qsizetype(outLen), Qt::Uninitialized);
    if (EVP_PKEY_encrypt(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &outLen, in,
                         size_t(plain.size())) != 1)
        fail("RSA-OAEP");
    out.resize(qsizetype(outLen));
    return out;
}

QByteArray aes256CbcEncrypt(const QByteArray& key, const QByteArray& iv, const QByteArray& plain) {
    // OpenSSL gets bare pointers without lengths and reads 32 and 16 bytes, so shorter arrays
    // would be read past their end.
    if (key.size() != 32 || iv.size() != 16)
        fail("AES-256-CBC: klucz lub wektor");
    const CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr,
                                   reinterpret_cast<const unsigned char*>(key.constData()),
                                   reinterpret_cast<const unsigned char*>(iv.constData())) != 1)
        fail("AES-256-CBC");
    // Padding adds 1 to 16 bytes: 1000 bytes become 1008, while 32 become 48, since a full last
    // block gains a whole block.
    QByteArray out(plain.size() + 16, Qt::Uninitialized);
    int len = 0, tail = 0;
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    // Update writes the complete blocks and Final the padded last one right behind them; for 1000
    // bytes that is 992 and then 16.
    if (EVP_EncryptUpdate(ctx.get(), o, &len,
                          reinterpret_cast<const unsigned char*>(plain.constData()),
                          int(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), o + len, &tail) != 1)
        fail("AES-256-CBC");
    out.resize(len + tail);
    return out;
}

} // namespace tav::ksef::crypto
