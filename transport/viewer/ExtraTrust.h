#pragma once
#include <QList>
#include <QSslCertificate>
#include <QString>

#include <string>

// The engine trusts only the system's CA store. A service whose certificate
// comes from the CA file the user named is trusted as the network layer trusts
// it: the whole chain, its dates and the host name checked against that file.
bool ChainTrustedByFile(const QList<QSslCertificate>& chain, const QString& host, const std::string& caFile);
