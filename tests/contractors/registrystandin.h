#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <memory>
#include <vector>

namespace tav::test {

// The company registry played by registry_server.py on loopback, over HTTPS
// with a certificate from a CA made for this run only, so the system's trust
// store never vouches for it. Canned replies by NIP are listed in the script.
class RegistryStandIn {
public:
    // Makes the CA and the certificate for "localhost" and starts the
    // server; failures are gtest failures (check HasFatalFailure()).
    void start();
    // Closing its input is the server's signal to quit.
    void stop();
    bool running() const { return server_ != nullptr; }

    // Points both clients at the server (TAV_REGISTRY_URL, TAV_VATLIST_URL
    // and their CA files) and keeps proxies out of the way.
    void useFromClient() const;

    int port() const { return port_; }
    QString baseUrl() const;
    QString caFile() const;
    QString filePath(const QString& name) const;
    // Every request the server has read, oldest first.
    std::vector<nlohmann::json> requests() const;

private:
    void makeCertificates();
    void startServer();
    QString logFile() const;

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<QProcess> server_;
    int port_ = 0;
};

} // namespace tav::test
