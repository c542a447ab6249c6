#pragma once

#include "wintype.h"

#include <QObject>
#include <QString>

#include <memory>

class kuHttpTransport;
struct kuHttpResult;

// Fetches one plug-in file over HTTPS into the user's private download
// folder: first as "<name>.part", renamed to the final name once complete.
// The file comes through the connections' own HTTP transport, its certificate
// checked as theirs, off the GUI thread.
class kuPluginManagerDownloader : public QObject
{
    Q_OBJECT
public:
    explicit kuPluginManagerDownloader(QObject* parent = nullptr);
    ~kuPluginManagerDownloader() override;

    // Starts the download of the catalogue entry with this guid from the
    // current connection's server; a start that cannot be made fails at once.
    void start(const QString& guid);
    // As above from a given address (the file request of the server).
    void start(const QString& guid, const QUrl& url);

    bool isDownloading() const { return m_downloading; }
    // A plug-in file larger than this is refused as it arrives.
    static constexpr qint64 maxFileBytes = 256 * 1024 * 1024;
    // A download that receives nothing for this long fails (tests shorten it).
    void setStallTimeout(int ms) { m_stallTimeoutMs = ms; }
    bool isFinished() const { return !m_downloading && m_progress == 100; }
    int progress() const { return m_progress; }
    // Why the last download failed, in the user's words; empty after a start or a stop.
    QString failureText() const { return m_failure; }
    // Ends the transfer: nothing is written to the file after, and its ".part" file is gone.
    void stop();
    void cancel();

    // The file request of the server at serverUrl for a plug-in.
    static QUrl fileUrl(const QString& serverUrl, const QString& sessionId, const QString& guid);

signals:
    void on_downloadReady();
    void on_downloadFailed();
    void needUpdate();

public slots:
    void slot_showError(WinType winType, QString msg, int paperID);
    void slot_downloadProgress(qlonglong bytesSent, qlonglong bytesTotal);

private:
    struct Part;
    // The transfer has ended, the file written as far as it went.
    void downloadDone(const kuHttpResult& result);
    // why goes to the log; forUser (the server's part by default) to the row.
    void fail(const QString& why, const QString& forUser = QString());
    // The file's failure in the user's words, from errno when a write met it.
    static QString fileFailure(int error);
    static int percentOf(qint64 done, qint64 total);

    // Declared before the transport, which writes into it: the transport goes first.
    std::unique_ptr<Part> m_part;
    // One for each download, ended with it.
    std::unique_ptr<kuHttpTransport> m_transport;
    // Counts the starts and stops: what an earlier download left queued does nothing.
    quint64 m_run = 0;
    QString m_partPath;
    QString m_targetPath;
    bool m_downloading = false;
    QString m_failure;
    int m_progress = 0;
    int m_stallTimeoutMs = 30000;
};
