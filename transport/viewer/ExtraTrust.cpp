#include "transport/viewer/ExtraTrust.h"

#include <QSslConfiguration>
#include <QSslError>

bool ChainTrustedByFile(const QList<QSslCertificate>& chain, const QString& host, const std::string& caFile) {
  if (caFile.empty() || chain.isEmpty()) return false;
  const QList<QSslCertificate> authorities = QSslCertificate::fromPath(QString::fromStdString(caFile));
  if (authorities.isEmpty()) return false;
  // verify() checks against the default configuration's authorities; the
  // program makes no other TLS connection through Qt.
  QSslConfiguration config = QSslConfiguration::defaultConfiguration();
  config.setCaCertificates(authorities);
  QSslConfiguration::setDefaultConfiguration(config);
  return QSslCertificate::verify(chain, host).isEmpty();
}
