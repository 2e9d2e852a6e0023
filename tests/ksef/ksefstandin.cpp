/*
 * Runs a local HTTPS server process that plays KSeF for the tests. start() makes a short-lived CA
 * and a server certificate with openssl, launches the Python script and reads the port it chose;
 * useFromClient() then points the client at it through environment variables. Test and server
 * share two files in the temporary folder: setFault() writes the faults to come, and
 * requestCount() reads the log of requests. start() has to succeed before anything else is called,
 * except servePurchases(), which must come before it.
 */
#include "ksefstandin.h"

#include <QFile>
#include <QJsonDocument>
#include <QStringList>

#include <gtest/gtest.h>

namespace tav::test {

namespace {

constexpr int kWaitMs = 30000;

// A failed ASSERT only returns from this function, not from its caller, so start() checks
// HasFatalFailure() after each call.
void runTool(const QStringList& args, const QString& dir) {
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(TAV_TEST_OPENSSL, args);
    ASSERT_TRUE(p.waitForStarted(kWaitMs));
    ASSERT_TRUE(p.waitForFinished(kWaitMs));
    ASSERT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
}

} // namespace

void KsefStandIn::start(const QString& schemaDir, double slowSeconds) {
    // Keeps a proxy set on the machine out of the way of loopback requests; both spellings are set
    // because programs differ in which one they read.
    qputenv("NO_PROXY", "*");
    qputenv("no_proxy", "*");
    dir_ = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(dir_->isValid());
    const QString d = dir_->path();
    const QStringList ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    runTool(QStringList{"req", "-x509"} + ec +
                QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj",
                            "/CN=Tavola KSeF Test CA", "-addext",
                            "basicConstraints=critical,CA:TRUE", "-addext",
                            "keyUsage=critical,keyCertSign,cRLSign"},
            d);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    runTool(
        QStringList{"req"} + ec +
            QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=localhost"},
        d);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    // The name in subjectAltName must match the host in baseUrl(), localhost, or the client's
    // certificate check fails.
    QFile ext(d + "/server.ext");
    ASSERT_TRUE(ext.open(QIODevice::WriteOnly));
    ext.write("subjectAltName=DNS:localhost\nbasicConstraints=CA:FALSE\n"
              "keyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n");
    ext.close();
    runTool({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
             "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "server.ext"},
            d);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    // The faults file must exist before the server is started with its path.
    setFault(QStringLiteral("none"), 0);

    // Held locally until the port is known. If an assertion below fails, the process object is
    // destroyed here and server_ stays empty.
    auto p = std::make_unique<QProcess>();
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList extra;
    if (!purchases_.isEmpty())
        extra << "--purchases" << purchases_ << "--page-cap" << QString::number(pageCap_);
    p->start(TAV_TEST_PYTHON,
             QStringList{TAV_KSEF_SERVER_SCRIPT, "--cert", filePath("server.pem"), "--key",
                         filePath("server.key"), "--log", filePath("requests.log"), "--faults",
                         filePath("faults.json"), "--token", kToken, "--nip", kNip, "--schema-dir",
                         schemaDir, "--slow", QString::number(slowSeconds), "--lifetime", "600"} +
                 extra);
    ASSERT_TRUE(p->waitForStarted(kWaitMs));
    QByteArray out;
    // Output can come in pieces, so it is collected up to the first line end; the loop also ends
    // when nothing arrives in time or the process dies.
    while (!out.contains('\n') && p->waitForReadyRead(kWaitMs))
        out += p->readAll();
    ASSERT_TRUE(out.startsWith("PORT ")) << out.toStdString();
    // "PORT 40123" and a line end give 40123: five characters skipped, the rest trimmed.
    port_ = out.mid(5).trimmed().toInt();
    server_ = std::move(p);
}

void KsefStandIn::stop() {
    if (server_) {
        // The end of its standard input is the server's sign to finish; it is killed if it has not
        // done so within five seconds. Calling stop() twice does nothing more, which the
        // destructor relies on.
        server_->closeWriteChannel();
        if (!server_->waitForFinished(5000)) {
            server_->kill();
            server_->waitForFinished(5000);
        }
        server_.reset();
    }
}

void KsefStandIn::useFromClient() const {
    qputenv("TAV_KSEF_URL", baseUrl().toUtf8());
    qputenv("TAV_KSEF_CAFILE", caFile().toUtf8());
}

QString KsefStandIn::baseUrl() const {
    return QStringLiteral("https://localhost:%1/v2").arg(port_);
}

QString KsefStandIn::caFile() const {
    return filePath(QStringLiteral("ca.pem"));
}

void KsefStandIn::setFault(const QString& name, int count) {
    // The server lowers the counts as it uses them: start from its file.
    QFile f(filePath(QStringLiteral("faults.json")));
    QJsonObject faults;
    if (f.open(QIODevice::ReadOnly))
        faults = QJsonDocument::fromJson(f.readAll()).object();
    f.close();
    // Replaces the count for this name and keeps the other faults as they are.
    faults[name] = count;
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QJsonDocument(faults).toJson());
}

int KsefStandIn::requestCount(const QString& method, const QString& suffix) const {
    QFile f(filePath(QStringLiteral("requests.log")));
    // No log means no request so far, not a failure.
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    int n = 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        // The query part is cut off before the comparison, so "/a/b?page=2" ends with "/b". The
        // empty piece after the log's last line end parses to an empty object and matches no
        // method.
        if (o.value("method").toString() == method &&
            o.value("path").toString().section(u'?', 0, 0).endsWith(suffix))
            ++n;
    }
    return n;
}

} // namespace tav::test
