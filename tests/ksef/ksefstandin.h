#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace tav::test {

// KSeF played by ksef_server.py on loopback, over HTTPS with a certificate of
// a CA made for this run only. It knows one KSeF token, valid for one NIP.
class KsefStandIn {
public:
    static constexpr const char* kToken = "20261216-EC-TESTTOKEN|nip-6793941745|abc123";
    static constexpr const char* kNip = "6793941745";

    // Failures are gtest failures (check HasFatalFailure()). slowSeconds is
    // how long the "timeout" and "cut-after-accept" faults keep a request.
    void start(const QString& schemaDir, double slowSeconds = 4);
    // Before start(): serve the *.xml of `folder` as invoices issued to kNip,
    // at most pageCap a page (0: as asked).
    void servePurchases(const QString& folder, int pageCap = 0) {
        purchases_ = folder;
        pageCap_ = pageCap;
    }
    void stop();
    ~KsefStandIn() { stop(); }

    // TAV_KSEF_URL and TAV_KSEF_CAFILE for the client under test.
    void useFromClient() const;
    QString baseUrl() const;
    QString caFile() const;

    // The next `count` requests of the kind meet fault `name` (see the script).
    void setFault(const QString& name, int count = 1);
    // Requests read so far whose path ends with `suffix` and whose method is `method`.
    int requestCount(const QString& method, const QString& suffix) const;

private:
    QString filePath(const QString& name) const { return dir_->filePath(name); }
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<QProcess> server_;
    int port_ = 0;
    QString purchases_;
    int pageCap_ = 0;
};

} // namespace tav::test
