#include "kupluginmanagerdownloader.h"

#include "kuabstractconn.h"
#include "kuabstractdataconverter.h"
#include "kuconnectionmanager.h"
#include "kudiskwrite.h"
#include "kufunctions.h"
#include "kuhttptransport.h"
#include "kupaths.h"
#include "kuplugininstaller.h"
#include "kuplugintable.h"
#include "kutlspolicy.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QUrlQuery>

#include <cerrno>
#include <cstring>

// The ".part" file of a download. While the transfer runs only the transport's thread
// touches it; this one again once the transfer is told done or the transport has ended.
struct kuPluginManagerDownloader::Part
{
    explicit Part(const QString& path) : file(path) {}
    QFile file;
    bool writeFailed = false;
    int writeError = 0;
    // The percent last told to this thread.
    int toldPercent = -1;
};

kuPluginManagerDownloader::kuPluginManagerDownloader(QObject* parent) : QObject(parent)
{}

kuPluginManagerDownloader::~kuPluginManagerDownloader()
{
    stop();
}

QUrl kuPluginManagerDownloader::fileUrl(const QString& serverUrl, const QString& sessionId, const QString& guid)
{
    QUrl url(serverUrl + QStringLiteral("/kuGetPluginFile"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("ID"), QString::fromLatin1(QUrl::toPercentEncoding(sessionId)));
    query.addQueryItem(QStringLiteral("GUID"), QString::fromLatin1(QUrl::toPercentEncoding(guid)));
    url.setQuery(query);
    return url;
}

void kuPluginManagerDownloader::start(const QString& guid)
{
    const QPointer<kuConnectionManager> manager = kuConnectionManager::instance();
    const QPointer<kuAbstractConn> conn = manager ? manager->connection() : nullptr;
    if (!conn) {
        fail(QStringLiteral("no connection"), tr("нет соединения с сервером"));
        return;
    }
    start(guid, fileUrl(conn->serverUrl(), conn->sessionId(), guid));
}

void kuPluginManagerDownloader::start(const QString& guid, const QUrl& url)
{
    stop();
    m_targetPath.clear();
    m_partPath.clear();
    m_failure.clear();

    const QString name = kuPluginTable().pluginName(guid);
    if (!kuPluginTable::isValidPluginName(name)) {
        fail(QStringLiteral("invalid plug-in name '%1'").arg(name));
        return;
    }
    if (url.scheme() != QLatin1String("https")) {
        fail(QStringLiteral("not an HTTPS address: %1").arg(url.toDisplayString(QUrl::RemoveQuery)));
        return;
    }
    const QString folder = kuPluginInstaller::downloadFolder();
    if (folder.isEmpty()) {
        fail(QStringLiteral("no private download folder in %1").arg(kuPaths::configPath()),
             tr("не удалось создать папку загрузок"));
        return;
    }
    const QString target = QDir(folder).filePath(kuPluginTable::pluginFileName(name));
    const QString partPath = target + QStringLiteral(".part");
    auto part = std::make_unique<Part>(partPath);
    // Unbuffered: a refused write() is met, with its errno, where it happens.
    if (!part->file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        const int error = errno;
        fail(QStringLiteral("cannot write %1: %2").arg(partPath, part->file.errorString()), fileFailure(error));
        return;
    }
    m_part = std::move(part);
    m_partPath = partPath;
    m_targetPath = target;

    kuHttpOptions options;
    // The connections' own TLS policy: their CAs, their loopback exception.
    options.tls = kuTlsPolicy::processPolicy();
    // A server that stops sending ends the download; one that keeps sending may take its time.
    options.timeoutMs = m_stallTimeoutMs;
    options.timeoutOnSilence = true;
    options.limit = maxFileBytes;
    const quint64 run = ++m_run;
    // Written to the file as it comes, counted after inflation, bounded; in the transport's thread.
    Part* const written = m_part.get();
    options.sink = [written](const char* data, qint64 size) {
        errno = 0;
        if (written->file.write(data, size) != size) {
            if (!written->writeFailed)
                written->writeError = errno;
            written->writeFailed = true;
        }
        return !written->writeFailed;
    };
    options.progress = [this, written, run](qint64 received, qint64 total) {
        const int percent = percentOf(received, total);
        if (percent < 0 || percent == written->toldPercent)
            return;
        written->toldPercent = percent;
        QMetaObject::invokeMethod(
                this,
                [this, run, received, total] {
                    if (run == m_run)
                        slot_downloadProgress(received, total);
                },
                Qt::QueuedConnection);
    };
    m_transport = std::make_unique<kuHttpTransport>();
    m_transport->get(url, options, this, [this, run](const kuHttpResult& result) {
        if (run == m_run)
            downloadDone(result);
    });
    m_downloading = true;
    m_progress = 0;
    emit needUpdate();
}

int kuPluginManagerDownloader::percentOf(qint64 done, qint64 total)
{
    // An unknown or empty total tells nothing about the share done.
    if (total <= 0)
        return -1;
    return done >= total ? 100 : qBound(0, int(double(done) / total * 100), 100);
}

void kuPluginManagerDownloader::slot_downloadProgress(qlonglong bytesSent, qlonglong bytesTotal)
{
    const int percent = percentOf(bytesSent, bytesTotal);
    if (percent >= 0 && percent != m_progress && m_downloading) {
        m_progress = percent;
        emit needUpdate();
    }
}

void kuPluginManagerDownloader::downloadDone(const kuHttpResult& result)
{
    // Its thread is done with the file.
    m_transport.reset();
    m_downloading = false;
    if (!m_part)
        return;
    // Complete, within the limit, status 200, every byte written (or why not).
    QString why = result.certificateRefusal.isEmpty()
                          ? result.failure
                          : QStringLiteral("certificate refused: %1").arg(result.certificateRefusal);
    QString forUser;
    errno = 0;
    const bool closedCleanly = m_part->file.flush() && m_part->file.error() == QFileDevice::NoError;
    if (!closedCleanly && !m_part->writeFailed)
        m_part->writeError = errno;
    m_part->file.close();
    // What the disk refused is told as such, whatever the reply said after it.
    if (m_part->writeFailed || (why.isEmpty() && !closedCleanly)) {
        why = QStringLiteral("cannot write %1: %2")
                      .arg(m_partPath, QString::fromLocal8Bit(std::strerror(m_part->writeError)));
        forUser = fileFailure(m_part->writeError);
    }
    m_part.reset();

    if (why.isEmpty()) {
        errno = 0;
        if (QFile::exists(m_targetPath) && !QFile::remove(m_targetPath)) {
            why = QStringLiteral("cannot replace %1").arg(m_targetPath);
            forUser = tr("не удалось заменить загруженный ранее файл модуля");
        } else if (!QFile::rename(m_partPath, m_targetPath)) {
            why = QStringLiteral("cannot rename %1").arg(m_partPath);
            forUser = fileFailure(errno);
        }
    }
    if (!why.isEmpty()) {
        QFile::remove(m_partPath);
        fail(why, forUser);
        return;
    }
    m_progress = 100;
    emit on_downloadReady();
    emit needUpdate();
}

void kuPluginManagerDownloader::fail(const QString& why, const QString& forUser)
{
    // A failed download is not a finished one, however many bytes came.
    m_progress = 0;
    m_failure = forUser.isEmpty() ? tr("файл модуля не получен с сервера") : forUser;
    qDebug() << "Не удалось загрузить файл модуля";
    qCritical().noquote() << why;
    emit on_downloadFailed();
    emit needUpdate();
}

QString kuPluginManagerDownloader::fileFailure(int error)
{
    // The row has room for one line: the file's path goes to the log only.
    if (kuDiskWrite::isNoSpace(error))
        return kuDiskWrite::errorText(error);
    return error != 0 ? tr("не удалось записать файл модуля: %1").arg(kuDiskWrite::errorText(error))
                      : tr("не удалось записать файл модуля");
}

void kuPluginManagerDownloader::stop()
{
    m_downloading = false;
    m_progress = 0;
    ++m_run;
    // Ends the transfer and its thread: an abort is not a failed download, and nothing
    // writes to the file once it returns.
    m_transport.reset();
    if (m_part) {
        m_part->file.close();
        m_part->file.remove();
        m_part.reset();
    }
}

void kuPluginManagerDownloader::cancel()
{
    stop();
    if (!m_targetPath.isEmpty())
        QFile::remove(m_targetPath);
    m_targetPath.clear();
}

void kuPluginManagerDownloader::slot_showError(WinType winType, QString msg, int paperID)
{
    Q_UNUSED(paperID)
    if (winType != wtPluginList)
        return;
    stop();
    showError(msg);
    const QPointer<kuConnectionManager> manager = kuConnectionManager::instance();
    if (const QPointer<kuAbstractDataConverter> converter = manager ? manager->dataConverter() : nullptr)
        disconnect(converter, &kuAbstractDataConverter::on_receviedError, this,
                   &kuPluginManagerDownloader::slot_showError);
}
