/*
 * Runs an OpenSSL client session over two memory BIOs, so the caller moves bytes between it and a
 * plain socket. The constructor takes a shared SSL_CTX for the policy's CA list, builds the SSL
 * object and sets the name or IP address to check. handshake() is then called until it returns
 * Done or Failed, with received() and takeOutgoing() moving bytes between calls. During
 * verification noteError() records each chain fault into the stream's error list instead of
 * stopping, so the handshake completes and the policy decides afterwards. write() and read() do
 * nothing until the session is secured.
 */
#include "kutlsstream.h"

#include <QHostAddress>
#include <QMutex>
#include <QSslCertificate>
#include <QUrl>
#include <QVector>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <utility>

namespace {

// Both mismatch codes become HostNameMismatch; any code not listed becomes UnspecifiedError.
QSslError::SslError qtError(int error)
{
    switch (error) {
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        return QSslError::UnableToGetIssuerCertificate;
    case X509_V_ERR_UNABLE_TO_DECRYPT_CERT_SIGNATURE:
        return QSslError::UnableToDecryptCertificateSignature;
    case X509_V_ERR_UNABLE_TO_DECODE_ISSUER_PUBLIC_KEY:
        return QSslError::UnableToDecodeIssuerPublicKey;
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
        return QSslError::CertificateSignatureFailed;
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return QSslError::CertificateNotYetValid;
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return QSslError::CertificateExpired;
    case X509_V_ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD:
        return QSslError::InvalidNotBeforeField;
    case X509_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD:
        return QSslError::InvalidNotAfterField;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        return QSslError::SelfSignedCertificate;
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        return QSslError::SelfSignedCertificateInChain;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        return QSslError::UnableToGetLocalIssuerCertificate;
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        return QSslError::UnableToVerifyFirstCertificate;
    case X509_V_ERR_CERT_REVOKED:
        return QSslError::CertificateRevoked;
    case X509_V_ERR_INVALID_CA:
        return QSslError::InvalidCaCertificate;
    case X509_V_ERR_PATH_LENGTH_EXCEEDED:
        return QSslError::PathLengthExceeded;
    case X509_V_ERR_INVALID_PURPOSE:
        return QSslError::InvalidPurpose;
    case X509_V_ERR_CERT_UNTRUSTED:
        return QSslError::CertificateUntrusted;
    case X509_V_ERR_CERT_REJECTED:
        return QSslError::CertificateRejected;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return QSslError::HostNameMismatch;
    default:
        return QSslError::UnspecifiedError;
    }
}

// The first i2d_X509 call only measures the size; the second writes the DER bytes and advances
// out. A null or unencodable certificate gives a null QSslCertificate.
QSslCertificate qtCertificate(X509* certificate)
{
    if (!certificate)
        return QSslCertificate();
    const int size = i2d_X509(certificate, nullptr);
    if (size <= 0)
        return QSslCertificate();
    QByteArray der(size, Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(der.data());
    i2d_X509(certificate, &out);
    return QSslCertificate(der, QSsl::Der);
}

// The index of a session's error list among an SSL object's extra data.
int errorsIndex()
{
    // Allocated once per process on first use; every SSL object keeps its error list in this same
    // slot.
    static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

// Every fault of the chain is noted and the check goes on: the policy decides on them all.
int noteError(int ok, X509_STORE_CTX* store)
{
    if (ok)
        return 1;
    // The SSL object is reached through the store context, and the error list through the slot the
    // constructor set; if either is missing, the fault is simply not noted.
    auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto* errors = ssl ? static_cast<QList<QSslError>*>(SSL_get_ex_data(ssl, errorsIndex())) : nullptr;
    if (errors) {
        const QSslError error(qtError(X509_STORE_CTX_get_error(store)),
                              qtCertificate(X509_STORE_CTX_get_current_cert(store)));
        // An equal error (same kind, same certificate) is kept once.
        if (!errors->contains(error))
            errors->append(error);
    }
    // Returning 1 even for a fault lets the handshake go on.
    return 1;
}

// One context per set of trusted CAs, shared by the connections of every thread: the
// CAs are read once, not at each connection. Kept by their bytes: nothing of Qt's TLS is
// left to destroy when the plug-in is unloaded.
struct Context
{
    QList<QByteArray> cas;
    SSL_CTX* ctx = nullptr;
};

QMutex contextLock;

SSL_CTX* sharedContext(const QList<QSslCertificate>& certificates)
{
    // The key is the ordered list of DER bytes, so the same CAs in another order make a new
    // context.
    QList<QByteArray> cas;
    for (const QSslCertificate& certificate : certificates)
        cas << certificate.toDer();
    // Never freed: the list keeps one reference to each context for the life of the process.
    static QVector<Context> contexts;
    QMutexLocker lock(&contextLock);
    for (const Context& context : std::as_const(contexts)) {
        if (context.cas == cas) {
            // The caller gets a reference of its own and must free it.
            SSL_CTX_up_ref(context.ctx);
            return context.ctx;
        }
    }
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    if (!ctx)
        return nullptr;
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    // The certificate is decided on once, after the handshake: a renegotiation would bring
    // another that nobody decides on.
    SSL_CTX_set_options(ctx, SSL_OP_NO_RENEGOTIATION);
    // SSL_VERIFY_PEER makes OpenSSL check the chain; noteError's answer keeps any fault from
    // aborting it.
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, noteError);
    SSL_CTX_set_default_verify_paths(ctx);
    X509_STORE* store = SSL_CTX_get_cert_store(ctx);
    for (const QByteArray& der : std::as_const(cas)) {
        const auto* in = reinterpret_cast<const unsigned char*>(der.constData());
        // A CA that does not parse is skipped. The store takes its own reference, so the local one
        // is freed.
        if (X509* certificate = d2i_X509(nullptr, &in, der.size())) {
            X509_STORE_add_cert(store, certificate);
            X509_free(certificate);
        }
    }
    // Anything the setup left on the thread's error queue is cleared, so a later openSslFailure()
    // does not report it.
    ERR_clear_error();
    // Kept for the process: policies are few.
    contexts.append({cas, ctx});
    SSL_CTX_up_ref(ctx);
    return ctx;
}

QString openSslFailure()
{
    // Takes the oldest queued error and drops the rest; an empty queue gives a generic text.
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (!code)
        return QStringLiteral("TLS failure");
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return QString::fromLatin1(text);
}

} // namespace

struct kuTlsStream::Session
{
    SSL* ssl = nullptr;
    BIO* in = nullptr;  // from the socket, owned by ssl
    BIO* out = nullptr; // to the socket, owned by ssl
};

kuTlsStream::kuTlsStream(const kuTlsPolicy& policy, const QString& host) : m_session(std::make_unique<Session>())
{
    SSL_CTX* ctx = sharedContext(policy.configuration().caCertificates());
    if (!ctx) {
        m_failure = openSslFailure();
        return;
    }
    SSL* ssl = SSL_new(ctx);
    // SSL_new holds its own reference to the context, so the one from sharedContext() is released
    // here.
    SSL_CTX_free(ctx);
    BIO* in = BIO_new(BIO_s_mem());
    BIO* out = BIO_new(BIO_s_mem());
    if (!ssl || !in || !out) {
        SSL_free(ssl);
        BIO_free(in);
        BIO_free(out);
        m_failure = openSslFailure();
        return;
    }
    m_session->ssl = ssl;
    m_session->in = in;
    m_session->out = out;
    // An empty read of the socket is "later", not the end.
    BIO_set_mem_eof_return(m_session->in, -1);
    SSL_set_bio(ssl, m_session->in, m_session->out);
    // noteError appends to m_errors through this pointer. It stays valid because the stream cannot
    // be copied and frees the SSL object in its destructor.
    SSL_set_ex_data(ssl, errorsIndex(), &m_errors);
    SSL_set_connect_state(ssl);
    // A bracketed IPv6 literal, as in "[::1]", is checked as ::1.
    const QString bare =
            host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')) ? host.mid(1, host.size() - 2) : host;
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
    // An IP address is matched against the certificate's IP entries and sends no SNI; a name gets
    // both the name check and SNI.
    if (QHostAddress().setAddress(bare)) {
        X509_VERIFY_PARAM_set1_ip_asc(param, bare.toLatin1().constData());
    } else {
        // Certificates and the server's name list hold international names in their ASCII form.
        const QByteArray name = QUrl::toAce(bare);
        // A wildcard must stand for a whole label: "*.example.com" matches, "w*.example.com" does
        // not.
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        // No name would check none: such a host gets no handshake at all.
        if (name.isEmpty() || SSL_set1_host(ssl, name.constData()) != 1) {
            // The memory BIOs go with it.
            SSL_free(ssl);
            *m_session = Session();
            m_failure = QStringLiteral("no host name to check the certificate against");
            return;
        }
        SSL_set_tlsext_host_name(ssl, name.constData());
    }
}

kuTlsStream::~kuTlsStream()
{
    if (m_session->ssl)
        SSL_free(m_session->ssl);
}

kuTlsStream::Handshake kuTlsStream::handshake()
{
    if (!m_session->ssl)
        return Handshake::Failed;
    if (m_secured)
        return Handshake::Done;
    const int result = SSL_do_handshake(m_session->ssl);
    if (result == 1) {
        m_secured = true;
        // Success does not mean the certificate is accepted: Done with a non-empty
        // certificateErrors() still needs the policy's decision.
        X509* peer = SSL_get0_peer_certificate(m_session->ssl);
        if (!peer)
            m_errors.append(QSslError(QSslError::NoPeerCertificate));
        // Whatever the chain's check ended with is told, even were it not noted on the way.
        const long verdict = SSL_get_verify_result(m_session->ssl);
        // The final verdict is added only when nothing was noted, so a fault already recorded is
        // not doubled.
        if (verdict != X509_V_OK && m_errors.isEmpty())
            m_errors.append(QSslError(qtError(int(verdict)), qtCertificate(peer)));
        return Handshake::Done;
    }
    const int error = SSL_get_error(m_session->ssl, result);
    // A need for bytes in either direction is not a failure: the caller sends takeOutgoing(),
    // feeds received() and calls again. The queue is cleared so it does not show up in a later
    // openSslFailure().
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
        ERR_clear_error();
        return Handshake::Going;
    }
    m_failure = openSslFailure();
    return Handshake::Failed;
}

void kuTlsStream::received(const char* data, qint64 size)
{
    if (m_session->in && size > 0)
        BIO_write(m_session->in, data, int(size));
}

QByteArray kuTlsStream::takeOutgoing()
{
    if (!m_session->out)
        return QByteArray();
    // Everything queued comes out in one piece; an empty array means there is nothing to send.
    const auto pending = BIO_ctrl_pending(m_session->out);
    if (pending == 0)
        return QByteArray();
    QByteArray bytes(int(pending), Qt::Uninitialized);
    const int got = BIO_read(m_session->out, bytes.data(), bytes.size());
    bytes.resize(qMax(0, got));
    return bytes;
}

bool kuTlsStream::write(const QByteArray& text)
{
    // Before the handshake completes the answer is false. Empty text sends nothing and only
    // reports whether the session is secured.
    if (!m_secured || text.isEmpty())
        return m_secured;
    // Memory takes the whole text at once.
    if (SSL_write(m_session->ssl, text.constData(), text.size()) == text.size())
        return true;
    m_failure = openSslFailure();
    return false;
}

qint64 kuTlsStream::read(char* data, qint64 size)
{
    if (!m_secured)
        return 0;
    // The count is capped at 2^30 so that it fits SSL_read's int.
    const int result = SSL_read(m_session->ssl, data, int(qMin<qint64>(size, 1 << 30)));
    if (result > 0)
        return result;
    const int error = SSL_get_error(m_session->ssl, result);
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
        ERR_clear_error();
        return 0;
    }
    // A clean close by the server (SSL_ERROR_ZERO_RETURN) leaves failure() empty; any other end
    // fills it.
    m_failure = error == SSL_ERROR_ZERO_RETURN ? QString() : openSslFailure();
    return -1;
}

bool kuTlsStream::idle() const
{
    // Also true without a session. Raw bytes still in the in-BIO and decoded bytes held by the SSL
    // object both count as not idle.
    return !m_session->ssl || (BIO_ctrl_pending(m_session->in) == 0 && SSL_pending(m_session->ssl) == 0);
}
