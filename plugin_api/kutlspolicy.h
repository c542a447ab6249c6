#pragma once

#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QString>

// How the transport decides on a server's certificate, for the connections and the
// plug-in download alike. Certificates are verified against the system's CAs and the
// CA built into this library; a certificate error is accepted only for a server on
// this machine, so that the local demo server with its self-signed certificate keeps
// working while a password never goes to an unverified remote host.
class kuTlsPolicy
{
public:
    kuTlsPolicy();

    // The policy of the process: connections take a copy when made, the plug-in
    // download at each start. Tests turn the loopback exception off here.
    static kuTlsPolicy processPolicy();
    static void setProcessPolicy(const kuTlsPolicy& policy);

    // Off, loopback servers are verified like any other (tests use this to show
    // what a remote server with the same certificate gets).
    void setLoopbackExempt(bool exempt);
    bool loopbackExempt() const;
    void addCaCertificates(const QList<QSslCertificate>& certificates);

    // The TLS settings, and the decision on a connection's certificate errors (true: let
    // them pass); a refusal is logged and its reason set.
    QSslConfiguration configuration() const { return m_config; }
    bool acceptErrors(const QString& requestedHost, const QString& currentHost, const QList<QSslError>& errors,
                      QString* refusal) const;
    static QString refusalReason(const QList<QSslError>& errors);

private:
    QSslConfiguration m_config;
    bool m_loopbackExempt = true;
};
