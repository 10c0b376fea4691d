#pragma once

#include <QString>

// Creates a throwaway self-signed certificate for CN=localhost (also valid for
// 127.0.0.1) in folder, valid for two days, with the openssl program. The
// certificate is its own CA, so a client trusts it when given the certificate
// file as CA file.
bool makeTestCertificate(const QString &folder, QString *certPath, QString *keyPath);
