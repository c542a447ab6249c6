/*
 * Turns the main window's layout into JSON and back, and loads a saved settings file the user
 * picks. saveState stores the geometry, each tab's name and dock state, and the window objects
 * from windowsState, each tagged with its tab position. restoreState reads the "application"
 * object, rebuilds the tabs, makes the windows through restoreWindows and only then applies the
 * dock states. Menus and toolbar stay disabled meanwhile, and m_restoring turns away a second
 * restore. slot_loadWorkSpace reads the file first, then clears the tabs, stores the settings in
 * the application and runs restoreState on them.
 */
#include "kuclient.h"

#include "kuabstractdataconverter.h"
#include "kuactionsmenubar.h"
#include "kuapplication.h"
#include "kuclientmakers.h"
#include "kuconnectionmanager.h"
#include "kufunctions.h"
#include "kulightboxwidget.h"
#include "kuscreenfit.h"
#include "kutabwidget.h"
#include "kutoolbar.h"
#include "kuworkspace.h"

#include <QCoreApplication>
#include <QDialog>
#include <QJsonValue>

QJsonArray kuClient::windowsState()
{
    QJsonArray settings;
    kuTabWidget* tabs = tabWidget();
    for (int i = 0; i < tabs->count(); ++i) {
        kuWorkSpace* page = tabs->workSpace(i);
        if (!page)
            continue;
        // "tabIndex" is the tab bar position i, which restoreWindows later hands to workSpace().
        for (QJsonObject window : page->windowStates()) {
            window.insert(QStringLiteral("tabIndex"), i);
            settings.append(window);
        }
    }
    return settings;
}

QJsonObject kuClient::saveState()
{
    QJsonObject layout;
    const QByteArray geometry = saveGeometry();
    // JSON holds no raw bytes, so the geometry is stored as Base64 text; a null geometry gives an
    // empty string.
    layout.insert(QStringLiteral("geometry"), geometry.isNull() ? QString() : QString::fromLatin1(geometry.toBase64()));
    layout.insert(QStringLiteral("settings"), windowsState());
    QJsonArray tabs;
    kuTabWidget* tabWidget = this->tabWidget();
    for (int i = 0; i < tabWidget->count(); ++i) {
        kuWorkSpace* page = tabWidget->workSpace(i);
        if (!page)
            continue;
        // restoreState does not read "index": it recreates the tabs in array order and applies
        // each "state" by its array position.
        tabs.append(QJsonObject{{QStringLiteral("index"), i},
                                {QStringLiteral("name"), tabWidget->tabName(i)},
                                {QStringLiteral("state"), QString::fromLatin1(page->saveDockState().toBase64())}});
    }
    layout.insert(QStringLiteral("tabs"), tabs);
    return layout;
}

void kuClient::restoreWindows(QJsonArray settings)
{
    const QPointer<kuClient> self = this;
    for (const QJsonValue& value : qAsConst(settings)) {
        // Keeps the interface live while many windows are made.
        QCoreApplication::processEvents();
        // The processEvents above can destroy the main window; the guard then turns null and the
        // loop stops before touching any member.
        if (!self)
            return;
        const QJsonObject object = value.toObject();
        const QJsonValue tabIndex = object.value(QStringLiteral("tabIndex"));
        // Without "tabIndex" the window goes to the current workspace; an index that is not a
        // number becomes -1.
        kuWorkSpace* page = tabIndex.isUndefined() ? currentWorkSpace() : workSpace(tabIndex.toInt(-1));
        if (!page)
            continue;
        // A missing "objectName" leaves the name null, so the window docks under a new unique
        // name.
        const QString name = object.contains(QStringLiteral("objectName"))
                                     ? object.value(QStringLiteral("objectName")).toString()
                                     : QString();
        // A missing "paperID" reads as 0, and the instrument windows below then skip the object.
        const int paperID = object.value(QStringLiteral("paperID")).toInt();
        switch (object.value(QStringLiteral("winType")).toInt()) {
        case wtQuotes:
            addQuotesWindow(page, object);
            break;
        case wtChart:
            if (paperID != 0)
                addChartWindow(page, paperID, name, object);
            break;
        case wtOrderBook:
            if (paperID != 0)
                addOrderBookWindow(page, paperID, name, object);
            break;
        case wtLastTrades:
            if (paperID != 0)
                addLastTradesWindow(page, paperID, name, object);
            break;
        case wtPortfolio:
            addPortfolioWindow(page, name, object);
            break;
        case wtOrders:
            addOrdersWindow(page, object);
            break;
        case wtTrades:
            addTradesWindow(page, object);
            break;
        // An unknown or missing kind makes nothing.
        default:
            break;
        }
    }
}

void kuClient::restoreState(QJsonObject appSetting)
{
    // The restore processes events: a second instrument list or a menu command
    // must not start another one in the middle.
    if (m_restoring)
        return;
    // Set before anything can process events, so a re-entry stops at the check above.
    m_restoring = true;
    disconnect(m_restoreBinding);
    const QPointer<kuClient> self = this;
    if (m_menuBar)
        m_menuBar->setEnabled(false);
    if (m_toolBar)
        m_toolBar->setEnabled(false);

    const QPointer<kuApplication> app = kuApplication::instance();
    // An explicit appSetting wins over the application's stored settings; only their "application"
    // object is used. With neither, the source is empty and only the fallback tab is made.
    const QJsonObject source =
            !appSetting.isEmpty()
                    ? appSetting.value(QStringLiteral("application")).toObject()
                    : (app ? app->appSettings().value(QStringLiteral("application")).toObject() : QJsonObject());
    kuTabWidget* tabs = tabWidget();
    if (!source.isEmpty()) {
        if (source.contains(QStringLiteral("geometry"))) {
            // Saved on another screen, it is fitted into this one, maximised if it was.
            kuScreenFit::restoreGeometry(
                    this, QByteArray::fromBase64(source.value(QStringLiteral("geometry")).toString().toLatin1()));
        }
        const QJsonArray tabObjects = source.value(QStringLiteral("tabs")).toArray();
        // The saved tabs replace what is there (the empty start workspace).
        if (!tabObjects.isEmpty())
            tabs->removeAllWorkSpace();
        for (const QJsonValue& tab : tabObjects) {
            const QJsonValue name = tab.toObject().value(QStringLiteral("name"));
            tabs->addWorkSpace(new kuWorkSpace(tabs), name.isUndefined() ? QString() : name.toString());
        }
        // The old tabs are removed only when saved tabs exist, so this adds the start workspace
        // only when no tab existed at all.
        if (tabs->count() == 0)
            tabs->addWorkSpace(new kuWorkSpace(tabs), tr("Рабочий стол"));
        if (source.contains(QStringLiteral("settings")))
            restoreWindows(source.value(QStringLiteral("settings")).toArray());
        // restoreWindows processes events and may have destroyed the window.
        if (!self)
            return;
        // Only now: the docking states arrange sections that must already be docked.
        for (int i = 0; i < tabObjects.size(); ++i) {
            const QJsonObject tab = tabObjects.at(i).toObject();
            // Tab i made above is assumed to be workSpace(i), since the tabs were added in array
            // order.
            kuWorkSpace* page = workSpace(i);
            if (page && tab.contains(QStringLiteral("state")))
                page->restoreDockState(
                        QByteArray::fromBase64(tab.value(QStringLiteral("state")).toString().toLatin1()));
        }
        setTitle(app ? app->settingsFilePath() : QString());
        // The windows docked now may have made it wider than the screen.
        kuScreenFit::fit(this);
    }
    // Guarantees at least one workspace even when the source was empty.
    if (tabs->count() == 0)
        tabs->addWorkSpace(new kuWorkSpace(tabs), tr("Рабочий стол"));
    updateRemoveWorkspaceAction();
    if (m_lightBox)
        m_lightBox->hide();
    endRestoreBinding();
    if (m_menuBar)
        m_menuBar->setEnabled(true);
    if (m_toolBar)
        m_toolBar->setEnabled(true);
    m_restoring = false;
    // From now on the close may write the layout.
    m_layoutRestored = true;
    // What the start finished for the user, on the workspace now in place; it stays until closed.
    if (app) {
        // The messages are taken, so a later restore does not show them again.
        for (const QString& text : app->takeStartMessages())
            showInfoMessage(text, 0);
    }
}

void kuClient::restoreState()
{
    restoreState(QJsonObject());
}

void kuClient::connectErrorBinding()
{
    const QPointer<kuConnectionManager> manager = kuConnectionManager::instance();
    const QPointer<kuAbstractDataConverter> converter = manager ? manager->dataConverter() : nullptr;
    if (!converter)
        return;
    disconnect(m_errorBinding);
    // Disconnecting first keeps repeated calls, one per load, from binding the error signal twice.
    m_errorBinding = connect(converter, &kuAbstractDataConverter::on_receviedError, this, &kuClient::slot_showError);
}

void kuClient::endRestoreBinding()
{
    disconnect(m_errorBinding);
    // Only our own binding: others listen to the instrument list too.
    disconnect(m_restoreBinding);
}

// ---- saved settings files ----

void kuClient::slot_saveWorkSpace()
{
    const kuClientMakers& c = clientMakers();
    // With no dialog maker registered the command does nothing.
    if (m_restoring || !c.makeWorkspaceSetting)
        return;
    const auto made = c.makeWorkspaceSetting();
    const QPointer<QDialog> dialog = made.second;
    if (made.first && c.appendSetting)
        c.appendSetting(made.first);
    // The dialog is deleted through its guard: if appendSetting already deleted it, the guard is
    // null and nothing is deleted twice.
    delete dialog.data();
}

void kuClient::slot_loadWorkSpace()
{
    const kuClientMakers& c = clientMakers();
    if (m_restoring || !c.makeWorkspaceSetting)
        return;
    const auto made = c.makeWorkspaceSetting();
    const QPointer<QDialog> dialog = made.second;
    if (!dialog)
        return;
    // exec runs its own event loop, so the dialog may be gone afterwards; the guard is checked
    // again below.
    const bool accepted = dialog->exec() == QDialog::Accepted;
    const QString path = accepted && dialog && c.loadedPath ? c.loadedPath(made.first) : QString();
    delete dialog.data();
    if (path.isEmpty())
        return;
    // Read before anything goes: a file gone or damaged since it was chosen leaves the layout as it is.
    QJsonObject root;
    QString problem;
    const QPointer<kuApplication> app = kuApplication::instance();
    if (!app || !kuApplication::readLayoutFile(path, &root, &problem)) {
        // Without the application the problem text is empty, so a general message names the path.
        showError(app ? problem : tr("Не удалось загрузить настройки из файла %1").arg(path), this);
        return;
    }

    kuTabWidget* tabs = tabWidget();
    // The windows are hidden before their workspaces are removed.
    for (int i = 0; i < tabs->count(); ++i) {
        if (kuWorkSpace* page = tabs->workSpace(i))
            page->hideWindows();
    }
    tabs->removeAllWorkSpace();
    // The light box covers the window while the layout is rebuilt; restoreState hides it again.
    if (m_lightBox)
        m_lightBox->show();
    // restoreState with an empty object reads the application's settings, so the loaded file is
    // stored there first.
    app->setAppSettings(app->loadSettings(path));
    // The previous restore's endRestoreBinding dropped the error binding; it is made again against
    // the current converter.
    connectErrorBinding();
    restoreState(QJsonObject());
}
