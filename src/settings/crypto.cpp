/*
 * Turns text into Base64 AES-128-CBC cipher text and back, with OpenSSL doing the hashing and the
 * block cipher. Both directions derive the key and IV from the passphrase through HashSHA256 and
 * one ECB pass, then run their data through aesPass. No state is kept between calls. Undecodable
 * input surfaces as CryptoDataError and a failed OpenSSL call as its base std::runtime_error, so a
 * caller telling them apart must catch CryptoDataError first.
 */
#include "crypto.h"

#include <openssl/evp.h>

#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

namespace tav {

namespace {

constexpr int kBlock = 16;
using Block = std::array<unsigned char, kBlock>;

struct CipherCtxDeleter {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter>;

[[noreturn]] void opensslFailure(const char* what) {
    throw std::runtime_error(std::string("OpenSSL: ") + what);
}

// Runs one AES-128 pass without OpenSSL's own padding; the input length must
// be a multiple of the block size.
QByteArray aesPass(const EVP_CIPHER* cipher, bool encrypt, const Block& key,
                   const unsigned char* iv, const QByteArray& input) {
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        opensslFailure("EVP_CIPHER_CTX_new");
    if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key.data(), iv, encrypt ? 1 : 0) != 1)
        opensslFailure("EVP_CipherInit_ex");
    // With padding left on, encryption would add a block to text that is already padded, and
    // decryption would look for padding bytes that SzyfrujAES does not write.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);

    // The spare block is the extra room a cipher update may need; the truncate below cuts the
    // buffer to the bytes really written.
    QByteArray output(input.size() + kBlock, Qt::Uninitialized);
    int written = 0;
    if (EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char*>(output.data()), &written,
                         reinterpret_cast<const unsigned char*>(input.constData()),
                         static_cast<int>(input.size())) != 1)
        opensslFailure("EVP_CipherUpdate");
    int tail = 0;
    if (EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(output.data()) + written,
                           &tail) != 1)
        opensslFailure("EVP_CipherFinal_ex");
    output.truncate(written + tail);
    return output;
}

struct KeyAndIv {
    Block key{};
    Block iv{};
};

KeyAndIv deriveKey(const QString& klucz) {
    KeyAndIv k;
    const QByteArray digest = HashSHA256(klucz);
    // The other 12 key bytes are zero only because the member initialiser cleared them.
    std::copy_n(digest.constData(), 4, k.key.begin());
    const QByteArray zeroBlock(kBlock, '\0');
    // ECB takes no IV, hence the nullptr, and one block in gives exactly the 16 bytes the IV
    // needs.
    const QByteArray iv = aesPass(EVP_aes_128_ecb(), true, k.key, nullptr, zeroBlock);
    std::copy_n(iv.constData(), kBlock, k.iv.begin());
    return k;
}

bool isBase64Char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/' || c == '=';
}

} // namespace

QByteArray HashSHA256(const QString& klucz) {
    const QByteArray data = klucz.toUtf8();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data.constData(), static_cast<size_t>(data.size()), digest, &length,
                   EVP_sha256(), nullptr) != 1)
        opensslFailure("EVP_Digest");
    return QByteArray(reinterpret_cast<const char*>(digest), static_cast<qsizetype>(length));
}

QString Base64Encode(const QByteArray& dane) {
    return QString::fromLatin1(dane.toBase64());
}

QByteArray Base64Decode(const QString& s) {
    QByteArray filtered;
    filtered.reserve(s.size());
    for (const QChar ch : s) {
        const char c = ch.toLatin1();
        if (ch.unicode() < 0x80 && isBase64Char(c))
            filtered.append(c);
    }
    // The filter drops stray characters but not misplaced '=' signs, so strict decoding is what
    // turns those into an error.
    auto result = QByteArray::fromBase64Encoding(filtered, QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        throw CryptoDataError("niepoprawny tekst Base64");
    return std::move(result.decoded);
}

QString SzyfrujAES(const QString& tekst, const QString& klucz) {
    QByteArray plain = tekst.toUtf8();
    // A 5-byte text gets 11 zeros; a 16-byte text gets 16 more and becomes 32.
    plain.append(kBlock - plain.size() % kBlock, '\0');
    const KeyAndIv k = deriveKey(klucz);
    return Base64Encode(aesPass(EVP_aes_128_cbc(), true, k.key, k.iv.data(), plain));
}

QString DeszyfrujAES(const QString& szyfr, const QString& klucz) {
    const QByteArray cipher = Base64Decode(szyfr);
    // Checked first so that a cut-off file counts as bad data, not as an OpenSSL failure in
    // aesPass.
    if (cipher.size() % kBlock != 0)
        throw CryptoDataError("długość szyfrogramu nie jest wielokrotnością 16 bajtów");
    const KeyAndIv k = deriveKey(klucz);
    QByteArray plain = aesPass(EVP_aes_128_cbc(), false, k.key, k.iv.data(), cipher);
    qsizetype end = plain.size();
    while (end > 0 && plain.at(end - 1) == '\0')
        --end;
    plain.truncate(end);

    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(plain);
    // A wrong passphrase usually shows up only here, since without padding checks OpenSSL decrypts
    // to arbitrary bytes and reports success.
    if (decoder.hasError())
        throw CryptoDataError("odszyfrowane dane nie są tekstem UTF-8");
    return text;
}

} // namespace tav
