/*
 * Saves and loads the KSeF environment and token as a small JSON file, with the token encrypted
 * under a key from a second file. Saving gets the key from keyOf, seals the token, encodes it as
 * Base64 and hands the text to writePrivate; loading goes the same way back through unseal. Only
 * saving may create a key. A file that cannot be read back ends in a KsefFailure asking the user
 * to save the token again.
 */
#include "ksefsettings.h"

#include "ksefcrypto.h"

#include <QDir>
#include <QFile>

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

namespace tav::ksef {

namespace {

using nlohmann::json;

const QString kFile = QStringLiteral("ksefapi.dat");
const QString kKeyFile = QStringLiteral("ksefapi.key");

// Never returns, and keyOf relies on that: after a key of the wrong length it must not go on to
// write a new one over it.
[[noreturn]] void damaged(const QString& path, const QString& why) {
    throw KsefFailure(FailureKind::NoToken,
                      QStringLiteral("Nie można odczytać ustawień KSeF z pliku %1: %2. Zapisz "
                                     "token ponownie w ustawieniach systemu.")
                          .arg(path, why));
}

// Written to a temporary file created 0600 and renamed over the old one, so
// the secret is never readable by others, not even for a moment.
void writePrivate(const QString& path, const QByteArray& data) {
    const QByteArray tmp = QFile::encodeName(path + QStringLiteral(".tmp"));
    ::unlink(tmp.constData());
    // O_EXCL fails if the name exists, which is why a leftover temporary file is unlinked first.
    // It also ensures that the 0600 mode applies, since open sets a mode only on a file it
    // creates.
    const int fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    bool ok = fd >= 0;
    // write may take only part of the data, so the loop continues from what is done. A result of
    // zero or less ends it as a failure.
    for (qsizetype done = 0; ok && done < data.size();) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        ok = n > 0;
        done += ok ? n : 0;
    }
    if (fd >= 0)
        ok = (::fsync(fd) == 0) && ok && (::close(fd) == 0);
    // rename swaps the file in one step: a reader finds the whole old content or the whole new
    // one. On failure the temporary file is removed and the old file stays in place.
    if (!ok || std::rename(tmp.constData(), QFile::encodeName(path).constData()) != 0) {
        ::unlink(tmp.constData());
        throw KsefFailure(FailureKind::Protocol,
                          QStringLiteral("Nie można zapisać pliku %1.").arg(path));
    }
}

QByteArray keyOf(const QString& folder, bool create) {
    const QString path = QDir(folder).filePath(kKeyFile);
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) {
        const QByteArray key = f.readAll();
        // AES-256 needs exactly 32 bytes, and the cipher calls below read that many without
        // checking the size themselves.
        if (key.size() == 32)
            return key;
        damaged(path, QStringLiteral("zła długość klucza"));
    }
    if (!create)
        damaged(path, QStringLiteral("brak pliku klucza"));
    const QByteArray key = crypto::randomBytes(32);
    // The key reaches the disk before the caller writes a token sealed with it.
    writePrivate(path, key);
    return key;
}

struct CtxDeleter {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

// Returns the IV (12 bytes), the ciphertext and the tag (16 bytes) in one array; unseal cuts at
// the same places. A 40-byte token gives 12 + 40 + 16 = 68 bytes.
QByteArray seal(const QByteArray& key, const QByteArray& plain) {
    // A fresh IV for every call: GCM loses its protection if one key meets the same IV twice.
    const QByteArray iv = crypto::randomBytes(12);
    std::unique_ptr<EVP_CIPHER_CTX, CtxDeleter> ctx(EVP_CIPHER_CTX_new());
    QByteArray out(plain.size() + 16, Qt::Uninitialized);
    QByteArray tag(16, Qt::Uninitialized);
    int len = 0, tail = 0;
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    if (!ctx ||
        EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr,
                           reinterpret_cast<const unsigned char*>(key.constData()),
                           reinterpret_cast<const unsigned char*>(iv.constData())) != 1 ||
        EVP_EncryptUpdate(ctx.get(), o, &len,
                          reinterpret_cast<const unsigned char*>(plain.constData()),
                          int(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), o + len, &tail) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, 16, tag.data()) != 1)
        throw crypto::KsefCryptoError(QStringLiteral("Błąd szyfrowania tokena KSeF."));
    out.resize(len + tail);
    return iv + out + tag;
}

std::optional<QByteArray> unseal(const QByteArray& key, const QByteArray& sealed) {
    // 28 is the IV plus the tag, the least that seal can produce.
    if (sealed.size() < 28)
        return std::nullopt;
    const QByteArray iv = sealed.left(12), tag = sealed.right(16);
    // For 68 sealed bytes this takes 40, starting at byte 12.
    const QByteArray body = sealed.mid(12, sealed.size() - 28);
    std::unique_ptr<EVP_CIPHER_CTX, CtxDeleter> ctx(EVP_CIPHER_CTX_new());
    QByteArray out(body.size() + 16, Qt::Uninitialized);
    int len = 0, tail = 0;
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    // The tag has to be set before the final call, which checks it. A wrong key or a changed byte
    // fails there, and the bytes decrypted so far are not handed out.
    if (!ctx ||
        EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr,
                           reinterpret_cast<const unsigned char*>(key.constData()),
                           reinterpret_cast<const unsigned char*>(iv.constData())) != 1 ||
        EVP_DecryptUpdate(ctx.get(), o, &len,
                          reinterpret_cast<const unsigned char*>(body.constData()),
                          int(body.size())) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, 16,
                            const_cast<char*>(tag.constData())) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), o + len, &tail) != 1)
        return std::nullopt;
    out.resize(len + tail);
    return out;
}

} // namespace

KsefSettings loadKsefSettings(const QString& folder) {
    KsefSettings s;
    const QString path = QDir(folder).filePath(kFile);
    QFile f(path);
    if (!f.exists())
        return s;
    if (!f.open(QIODevice::ReadOnly))
        damaged(path, f.errorString());
    const QByteArray data = f.readAll();
    // With exceptions switched off, broken JSON yields a discarded value, which the object test
    // below refuses along with arrays and plain values.
    const json j = json::parse(data.constData(), data.constData() + data.size(), nullptr, false);
    if (!j.is_object())
        damaged(path, QStringLiteral("nieznany format"));
    // An unknown environment name is not an error; the default from KsefSettings stays.
    if (auto e = environmentFromKey(QString::fromStdString(j.value("srodowisko", ""))))
        s.environment = *e;
    const QByteArray sealed =
        QByteArray::fromBase64(QByteArray::fromStdString(j.value("token", "")));
    // With no token stored the key file is not needed, so its absence does not matter here.
    if (sealed.isEmpty())
        return s;
    // Passes false because a newly made key could not open a token sealed with the old one.
    const auto plain = unseal(keyOf(folder, false), sealed);
    if (!plain)
        damaged(path, QStringLiteral("token nie daje się odszyfrować"));
    s.token = QString::fromUtf8(*plain);
    return s;
}

void saveKsefSettings(const QString& folder, const KsefSettings& s) {
    json j{{"srodowisko", environmentInfo(s.environment).key}};
    // An empty token writes no entry. As the whole file is replaced, this also removes a token
    // stored earlier.
    if (!s.token.isEmpty())
        j["token"] = seal(keyOf(folder, true), s.token.toUtf8()).toBase64().toStdString();
    writePrivate(QDir(folder).filePath(kFile), QByteArray::fromStdString(j.dump(1)));
}

QString maskedToken(const QString& token) {
    if (token.isEmpty())
        return {};
    // Shows at most a quarter of the token and never more than four characters: 40 characters show
    // 4, 8 show 2, and 3 show none. The number of dots is fixed, so it does not give away the
    // length.
    return QStringLiteral("••••••••") + token.right(std::min<qsizetype>(4, token.size() / 4));
}

QString commandLineToken(const KsefSettings& settings) {
    // Trimming drops a stray line break, and a variable holding only spaces counts as not set.
    const QString fromEnvironment = qEnvironmentVariable("TAV_KSEF_TOKEN").trimmed();
    return fromEnvironment.isEmpty() ? settings.token : fromEnvironment;
}

} // namespace tav::ksef
