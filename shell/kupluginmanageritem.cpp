/*
 * Keeps one catalogue entry's status bits, the user's pending choice and a download of the entry's
 * file, and turns them into row flags. The downloader's signals mark the entry install-pending on
 * success and failed on failure, and every change reaches the model through needUpdate. When the
 * item is destroyed, its status without the run-only bits is written to the plug-in table, but
 * only if it differs from the status it was loaded with.
 */
#include "kupluginmanageritem.h"

#include "kupluginmanagerdownloader.h"

// The loaded status drops the run-only bits, so those bits never count as a change to store.
kuPluginManagerItem::kuPluginManagerItem(const QString& title, const QString& description, const QString& guid,
                                         int version, int status, double price, const QImage& icon)
    : m_title(title), m_description(description), m_guid(guid), m_version(version), m_status(status),
      m_loadedStatus(status & ~kuPluginTable::runOnlyBits), m_price(price), m_icon(icon)
{
    // Parented to the item, so it is deleted with the item; the QPointer turns null if it goes
    // earlier.
    m_downloader = new kuPluginManagerDownloader(this);
    connect(m_downloader, &kuPluginManagerDownloader::needUpdate, this, &kuPluginManagerAbstractItem::needUpdate);
    connect(m_downloader, &kuPluginManagerDownloader::on_downloadReady, this, [this] { m_status |= psInstallPending; });
    // A failure drops any install-pending bit a previous download set. The row stays failed until
    // the next install, update or cancel.
    connect(m_downloader, &kuPluginManagerDownloader::on_downloadFailed, this, [this] {
        m_status &= ~psInstallPending;
        m_failed = true;
    });
}

kuPluginManagerItem::~kuPluginManagerItem()
{
    // Stopping first ends the transfer and deletes its .part file before the status is stored.
    if (m_downloader)
        m_downloader->stop();
    const int stored = m_status & ~kuPluginTable::runOnlyBits;
    if (stored == m_loadedStatus)
        return;
    kuPluginTable().setStatus(m_guid, stored);
}

uint kuPluginManagerItem::stateFlags() const
{
    uint flags = prSwitchable;
    // A pending removal outranks the enabled bit, so a row shows exactly one pending choice.
    if (m_changed) {
        if (m_status & psRemovePending)
            flags |= prRemovePending;
        else if (m_status & psEnabled)
            flags |= prEnablePending;
        else
            flags |= prDisablePending;
    }
    if (m_status & psUpdateAvailable)
        flags |= prUpdateAvailable;
    if (m_downloader && m_downloader->isDownloading())
        flags |= prDownloading;
    // Finished means the download reached 100 percent and is no longer running.
    if (m_downloader && m_downloader->isFinished())
        flags |= prInstallPending;
    if (m_failed)
        flags |= prFailed;
    return flags;
}

kuPluginManagerDownloader* kuPluginManagerItem::downloader() const
{
    return m_downloader;
}

QString kuPluginManagerItem::failureText() const
{
    return m_failed && m_downloader ? m_downloader->failureText() : QString();
}

int kuPluginManagerItem::downloadProgress() const
{
    return m_downloader ? m_downloader->progress() : 0;
}

void kuPluginManagerItem::setBit(int bit, bool on)
{
    if (on)
        m_status |= bit;
    else
        m_status &= ~bit;
}

void kuPluginManagerItem::setInstalled(bool installed)
{
    setBit(psInstalled, installed);
}

void kuPluginManagerItem::setUpdateAvailable(bool available)
{
    setBit(psUpdateAvailable, available);
}

void kuPluginManagerItem::setEnabled(bool enabled)
{
    if (enabled)
        enable();
    else
        disable();
}

void kuPluginManagerItem::install()
{
    if (isInstalled() || !m_downloader)
        return;
    // Cleared before the start, so a start that fails at once can set it again through the
    // downloader's failure signal.
    m_failed = false;
    m_downloader->start(m_guid);
}

void kuPluginManagerItem::update()
{
    // An update starts only while the update bit is set, just as install starts only when not
    // installed.
    if (!isUpdateAvailable() || !m_downloader)
        return;
    m_failed = false;
    m_downloader->start(m_guid);
}

void kuPluginManagerItem::choose(int status)
{
    m_changed = true;
    m_status = status;
    emit needUpdate();
}

void kuPluginManagerItem::enable()
{
    choose(m_status | psEnabled);
}

void kuPluginManagerItem::disable()
{
    choose(m_status & ~psEnabled);
}

void kuPluginManagerItem::remove()
{
    choose(m_status | psRemovePending);
}

void kuPluginManagerItem::cancel()
{
    // Returns to the table's status but keeps the current run-only bits, which are never stored.
    // The downloader's cancel also deletes a file it already renamed into place.
    m_status = m_loadedStatus | (m_status & kuPluginTable::runOnlyBits);
    m_changed = false;
    m_failed = false;
    if (m_downloader)
        m_downloader->cancel();
    emit needUpdate();
}
