/*
 * Holds the TLS settings and the certificate-error decision the transport applies. A policy starts
 * from Qt's default configuration with peer verification on and the built-in CA added. One
 * process-wide policy sits behind a mutex: processPolicy() hands out copies and setProcessPolicy()
 * replaces it whole. acceptErrors() lets errors pass only when the loopback exception is on and
 * both the requested and the current host are loopback ones. Otherwise it logs the refusal and, on
 * request, fills in one readable reason built by refusalReason().
 */
#include "kutlspolicy.h"

#include "kuloopbackhost.h"
#include "kuserverca.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMutex>
#include <QSslError>

kuTlsPolicy::kuTlsPolicy() : m_config(QSslConfiguration::defaultConfiguration())
{
    m_config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    const QByteArray pem(kuServerCaPem);
    // A blank built-in PEM adds no CA, so only the default configuration's CAs are trusted.
    if (!pem.trimmed().isEmpty())
        m_config.addCaCertificates(QSslCertificate::fromData(pem, QSsl::Pem));
}

namespace {

QMutex policyLock;

kuTlsPolicy& sharedPolicy()
{
    // A function-local static, built on the first call rather than when the library loads.
    static kuTlsPolicy policy;
    return policy;
}

} // namespace

kuTlsPolicy kuTlsPolicy::processPolicy()
{
    QMutexLocker lock(&policyLock);
    // Returned by value: a caller's copy does not change when setProcessPolicy() runs later.
    return sharedPolicy();
}

void kuTlsPolicy::setProcessPolicy(const kuTlsPolicy& policy)
{
    QMutexLocker lock(&policyLock);
    sharedPolicy() = policy;
}

void kuTlsPolicy::setLoopbackExempt(bool exempt)
{
    m_loopbackExempt = exempt;
}

bool kuTlsPolicy::loopbackExempt() const
{
    return m_loopbackExempt;
}

void kuTlsPolicy::addCaCertificates(const QList<QSslCertificate>& certificates)
{
    m_config.addCaCertificates(certificates);
}

bool kuTlsPolicy::acceptErrors(const QString& requestedHost, const QString& currentHost, const QList<QSslError>& errors,
                               QString* refusal) const
{
    // A redirect may lead elsewhere: the original host and the current one must both be local.
    if (m_loopbackExempt && isLoopbackHost(requestedHost) && isLoopbackHost(currentHost))
        return true;
    // Only the first error goes to the log; the refusal reason covers all of them.
    qWarning().noquote() << "Certificate of" << currentHost
                         << "refused:" << (errors.isEmpty() ? QString() : errors.first().errorString());
    if (refusal)
        *refusal = refusalReason(errors);
    return false;
}

QString kuTlsPolicy::refusalReason(const QList<QSslError>& errors)
{
    auto tr = [](const char* text) { return QCoreApplication::translate("kuTlsPolicy", text); };
    QStringList reasons;
    for (const QSslError& error : errors) {
        QString reason;
        switch (error.error()) {
        case QSslError::HostNameMismatch:
            reason = tr("имя сервера не совпадает с именем в сертификате");
            break;
        case QSslError::SelfSignedCertificate:
        case QSslError::SelfSignedCertificateInChain:
        case QSslError::UnableToGetIssuerCertificate:
        case QSslError::UnableToGetLocalIssuerCertificate:
        case QSslError::UnableToVerifyFirstCertificate:
        case QSslError::CertificateUntrusted:
            reason = tr("сертификат выдан неизвестным центром сертификации");
            break;
        case QSslError::CertificateExpired:
            reason = tr("срок действия сертификата истек");
            break;
        case QSslError::CertificateNotYetValid:
            reason = tr("срок действия сертификата еще не начался");
            break;
        case QSslError::CertificateRevoked:
            reason = tr("сертификат отозван");
            break;
        case QSslError::NoPeerCertificate:
            reason = tr("сервер не предъявил сертификат");
            break;
        default:
            reason = error.errorString();
            break;
        }
        // Several error kinds share one text (six chain errors give the unknown-CA one), so each
        // reason appears once, in first-seen order.
        if (!reasons.contains(reason))
            reasons << reason;
    }
    // An empty error list still gives a reason, so a refusal never comes back blank.
    if (reasons.isEmpty())
        reasons << tr("сертификат не прошел проверку");
    return reasons.join(QStringLiteral("; "));
}
