#pragma once

#include "ksefclient.h"

#include <QString>

// The KSeF settings: the environment and the KSeF token. They live in
// ksefapi.dat beside config.dat, setup.dat and ksef.dat (whose formats stay
// as they are; ksef.dat vanishes when the exemption basis is cleared),
// mode 0600; the token is encrypted (AES-256-GCM) under a random key kept in
// ksefapi.key, also 0600, so a copy of ksefapi.dat alone (a backup, a mail) does
// not give the token away.
namespace tav::ksef {

struct KsefSettings {
    Environment environment = Environment::Production;
    QString token;
};

// From folder/ksefapi.dat; defaults when the file is missing. KsefFailure with a
// Polish message when it is damaged or its key is missing.
KsefSettings loadKsefSettings(const QString& folder);
void saveKsefSettings(const QString& folder, const KsefSettings& settings);

// For showing a stored token: its last four characters only.
QString maskedToken(const QString& token);

// The token for a command-line run: TAV_KSEF_TOKEN when set, else the stored one.
QString commandLineToken(const KsefSettings& settings);

} // namespace tav::ksef
