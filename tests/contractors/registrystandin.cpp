/*
 * Runs a Python HTTPS server as a child process and gives tests its address, its certificate
 * authority and a log of what it was asked. Starting goes in a fixed order: a temporary folder,
 * then keys and certificates made there with openssl, then the server, which loads them and prints
 * its port. The steps use fatal gtest assertions, which leave just the function they stand in, so
 * callers check HasFatalFailure() before going on. Clients find the server through environment
 * variables, and the log comes back as one JSON value per line.
 */
#include "registrystandin.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

namespace tav::test {

namespace {

// Applies to each wait separately: a tool may take this long to start and as long again to finish.
constexpr int kProcessWaitMs = 30000;

// Runs a short command to its end; the test fails when it does not succeed.
void runTool(const QString& program, const QStringList& args, const QString& dir) {
    QProcess p;
    p.setWorkingDirectory(dir);
    // openssl writes its errors to the error channel; merged, they appear in the message of the
    // exit code check.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    ASSERT_TRUE(p.waitForStarted(kProcessWaitMs)) << program.toStdString();
    ASSERT_TRUE(p.waitForFinished(kProcessWaitMs)) << program.toStdString();
    // Checked first, because an exit code means nothing after a crash.
    ASSERT_EQ(p.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
}

} // namespace

void RegistryStandIn::start() {
    // Both spellings are set since programs differ in which one they read; "*" bypasses proxies
    // for every host.
    qputenv("NO_PROXY", "*");
    qputenv("no_proxy", "*");
    dir_ = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(dir_->isValid());
    makeCertificates();
    if (::testing::Test::HasFatalFailure())
        return;
    startServer();
}

void RegistryStandIn::stop() {
    if (server_) {
        server_->closeWriteChannel();
        // A server that does not quit within five seconds is killed, and the second wait lets the
        // process end before its QProcess is destroyed.
        if (!server_->waitForFinished(5000)) {
            server_->kill();
            server_->waitForFinished(5000);
        }
        server_.reset();
    }
    // Removed last, as the running server keeps its files there.
    dir_.reset();
}

void RegistryStandIn::useFromClient() const {
    qputenv("TAV_REGISTRY_URL", baseUrl().toUtf8());
    qputenv("TAV_REGISTRY_CAFILE", caFile().toUtf8());
    qputenv("TAV_VATLIST_URL", baseUrl().toUtf8());
    qputenv("TAV_VATLIST_CAFILE", caFile().toUtf8());
}

QString RegistryStandIn::baseUrl() const {
    return QStringLiteral("https://localhost:%1").arg(port_);
}

QString RegistryStandIn::caFile() const {
    return filePath(QStringLiteral("ca.pem"));
}

QString RegistryStandIn::filePath(const QString& name) const {
    // Empty before start() and after stop(), when there is no folder.
    return dir_ ? dir_->filePath(name) : QString();
}

QString RegistryStandIn::logFile() const {
    return filePath(QStringLiteral("requests.log"));
}

std::vector<nlohmann::json> RegistryStandIn::requests() const {
    std::vector<nlohmann::json> result;
    QFile f(logFile());
    if (!f.open(QIODevice::ReadOnly))
        return result;
    // The newline after the last entry leaves an empty piece at the end, which must not reach the
    // parser.
    for (const QByteArray& line : f.readAll().split('\n'))
        if (!line.isEmpty())
            result.push_back(nlohmann::json::parse(line.toStdString()));
    return result;
}

void RegistryStandIn::makeCertificates() {
    const QString d = dir_->path();
    // Shared by both keys; -nodes leaves them unencrypted, so no tool stops to ask for a password.
    const QStringList ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    runTool(TAV_TEST_OPENSSL,
            QStringList{"req", "-x509"} + ec +
                QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj",
                            "/CN=Tavola Test CA", "-addext", "basicConstraints=critical,CA:TRUE",
                            "-addext", "keyUsage=critical,keyCertSign,cRLSign"},
            d);
    if (::testing::Test::HasFatalFailure())
        return;
    runTool(
        TAV_TEST_OPENSSL,
        QStringList{"req"} + ec +
            QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=localhost"},
        d);
    if (::testing::Test::HasFatalFailure())
        return;
    // Only names, no address: reaching the server as 127.0.0.1 must fail the
    // host name check. The second name plays another host for redirects
    // (libcurl resolves every *.localhost name to loopback itself).
    QFile ext(d + "/server.ext");
    ASSERT_TRUE(ext.open(QIODevice::WriteOnly));
    ext.write("subjectAltName=DNS:localhost,DNS:obcy.localhost\nbasicConstraints=CA:FALSE\n"
              "keyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n");
    // Closing flushes the text to disk before openssl reads it.
    ext.close();
    runTool(TAV_TEST_OPENSSL,
            QStringList{"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                        "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile",
                        "server.ext"},
            d);
}

void RegistryStandIn::startServer() {
    auto p = std::make_unique<QProcess>();
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(TAV_TEST_PYTHON, {TAV_TEST_SERVER_SCRIPT, "--cert", filePath("server.pem"), "--key",
                               filePath("server.key"), "--log", logFile(), "--lifetime", "300"});
    ASSERT_TRUE(p->waitForStarted(kProcessWaitMs));
    QByteArray out;
    // The line may arrive in pieces; the loop also ends when the wait times out or the process
    // exits.
    while (!out.contains('\n') && p->waitForReadyRead(kProcessWaitMs))
        out += p->readAll();
    ASSERT_TRUE(out.startsWith("PORT ")) << out.toStdString();
    // "PORT 40123" gives 40123; text that is no number gives 0 and fails the next check.
    port_ = out.mid(5).trimmed().toInt();
    ASSERT_GT(port_, 0);
    // Handed over only now, so running() stays false after a failed start.
    server_ = std::move(p);
}

} // namespace tav::test
