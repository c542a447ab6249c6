/*
 * Builds the plug-in manager dialog. It asks the server connection for the plug-in catalogue for
 * this OS and CPU. When the data converter delivers the plug-in list reply, the dialog prunes the
 * local catalogue table and rebuilds the model from that table. It then merges in the widget
 * plug-ins loaded on this machine and lists everything under one group. The lightbox is shown from
 * each request until a reply is handled, and a red label at the top says when the catalogue could
 * not be stored; such a catalogue is requested again on later showings.
 */
#include "kupluginmanager.h"
#include "ui_kupluginmanager.h"

#include "kuabstractconn.h"
#include "kuabstractdataconverter.h"
#include "kuaccessdb.h"
#include "kuconnectionmanager.h"
#include "kulightboxwidget.h"
#include "kupluginloader.h"
#include "kupluginmanagerdelegate.h"
#include "kupluginmanageritem.h"
#include "kupluginmanagermodel.h"
#include "kupluginmanagerview.h"
#include "kuplugintable.h"
#include "widgetplugininterface.h"

#include <QDir>
#include <QLabel>
#include <QSet>
#include <QSysInfo>

#include <utility>

kuPluginManager::kuPluginManager(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::kuPluginManager>())
{
    m_model = new kuPluginManagerModel(this);
    m_lightBox = new kuLightBoxWidget(this);
    ui->setupUi(this);
    setObjectName(QStringLiteral("kuPluginManager"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    m_failure = new QLabel(this);
    m_failure->setObjectName(QStringLiteral("catalogueFailure"));
    m_failure->setWordWrap(true);
    m_failure->setStyleSheet(QStringLiteral("color: #b01010; font-weight: bold;"));
    m_failure->hide();
    // Inserted at index 0 so the failure message sits above everything else in the dialog's main
    // layout.
    ui->verticalLayout->insertWidget(0, m_failure);
    // Shown before the first request; only slot_serverPluginSync hides it, so if no reply comes it
    // stays shown.
    m_lightBox->show();
    refreshPlugins();
}

kuPluginManager::~kuPluginManager() = default;

kuPluginManagerModel* kuPluginManager::model() const
{
    return m_model;
}

QString kuPluginManager::failureText() const
{
    // The label keeps its last text even after a stored catalogue, because slot_serverPluginSync
    // always sets the text; only its visibility says whether the text still applies.
    return m_failure && !m_failure->isHidden() ? m_failure->text() : QString();
}

void kuPluginManager::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The first showing follows the constructor's request; a catalogue that did not come
    // whole (a full disk, no connection) is asked for again each time the dialog opens.
    if (std::exchange(m_shownBefore, true) && !m_catalogueShown) {
        if (m_lightBox)
            m_lightBox->show();
        serverPluginSync();
    }
}

void kuPluginManager::refreshPlugins()
{
    m_view = ui->viewPluginManager;
    m_view->setModel(m_model);
    // The table is not emptied here: the catalogue writer keeps each row's status.
    serverPluginSync();
}

void kuPluginManager::serverPluginSync()
{
    const QPointer<kuConnectionManager> manager = kuConnectionManager::instance();
    const QPointer<kuAbstractConn> conn = manager ? manager->connection() : nullptr;
    // With no manager or no connection nothing is requested and the lightbox is left as it is.
    if (!conn)
        return;
    // Qt::UniqueConnection stops repeated requests from connecting the slot again, which would
    // otherwise handle each reply once per extra connection.
    if (const QPointer<kuAbstractDataConverter> converter = manager->dataConverter())
        connect(converter, &kuAbstractDataConverter::on_snapshotAdditionalData, this,
                &kuPluginManager::slot_serverPluginSync, Qt::UniqueConnection);
    conn->getPluginList(QSysInfo::kernelType(), QSysInfo::currentCpuArchitecture());
}

void kuPluginManager::dropVanishedRows(const QVariantMap& args)
{
    // Without the list of what the catalogue held (an empty or failed reply) nothing is dropped.
    if (!args.contains(QStringLiteral("guids")))
        return;
    const QStringList listed = args.value(QStringLiteral("guids")).toStringList();
    QSet<QString> kept(listed.cbegin(), listed.cend());
    // Guids of widget plug-ins loaded here are kept as well, so a plug-in the server no longer
    // lists but this machine still loads keeps its row.
    for (const auto& plugin : loadPlugins<WidgetPluginInterface>(pkWidget))
        kept.insert(plugin->guid());
    kuPluginTable().dropRowsExcept(kept);
}

void kuPluginManager::slot_serverPluginSync(WinType winType, QVariantList dataList, QVariantMap args)
{
    Q_UNUSED(dataList)
    if (winType != wtPluginList)
        return;
    // The items write their statuses as they go, so the read below sees them.
    m_model->clear();
    dropVanishedRows(args);
    const QString failure = args.value(QStringLiteral("failure")).toString();
    // True only for a reply with no failure text that also carried the guid list; anything else
    // leaves showEvent to ask again.
    m_catalogueShown = failure.isEmpty() && args.contains(QStringLiteral("guids"));
    if (m_failure) {
        m_failure->setText(tr("Каталог модулей не удалось сохранить в базе данных %1: %2. Список модулей может "
                              "быть неполным; каталог будет запрошен снова, когда окно откроется в следующий раз.")
                                   .arg(QDir::toNativeSeparators(kuAccessDB::databasePath()), failure));
        m_failure->setVisible(!failure.isEmpty());
    }

    ItemMap items;
    for (const kuPluginTable::Row& row : kuPluginTable().catalogue()) {
        // The table stores the icon as hex text; catalogueIcon turns away images declaring more
        // than maxIconSide pixels a side and shrinks the rest to the icon slot.
        const QImage icon = kuPluginManagerDelegate::catalogueIcon(QByteArray::fromHex(row.icon.toLatin1()));
        items.insert(row.guid,
                     QSharedPointer<kuPluginManagerItem>::create(row.title, row.description, row.guid, int(row.version),
                                                                 row.status, row.price, icon));
    }
    markLoadedPlugins(items);

    const int group = m_model->addGroup(tr("Доступные модули"));
    // QMap iterates in key order, so the cards appear sorted by guid, not by title.
    for (const auto& item : qAsConst(items))
        m_model->appendItem(group, item);
    if (m_view)
        m_view->expandAll();
    if (m_lightBox)
        m_lightBox->hide();
}

void kuPluginManager::markLoadedPlugins(ItemMap& items)
{
    for (const auto& plugin : loadPlugins<WidgetPluginInterface>(pkWidget)) {
        const QString guid = plugin->guid();
        const auto found = items.find(guid);
        if (found != items.end()) {
            (*found)->setInstalled(true);
            // Both versions are compared as unsigned 32-bit values; a catalogue 10701000 against a
            // loaded 10601000 marks the card as updatable.
            if (quint32((*found)->version()) > quint32(plugin->version()))
                (*found)->setUpdateAvailable(true);
        } else {
            // A plug-in loaded here but absent from the catalogue still gets a card, marked
            // enabled and installed, with no price and the plug-in's own icon.
            items.insert(guid, QSharedPointer<kuPluginManagerItem>::create(
                                       plugin->pluginName(), plugin->description(), guid, plugin->version(),
                                       psEnabled | psInstalled, 0.0, plugin->icon().toImage()));
        }
    }
}

void kuPluginManager::reject()
{
    // The model's cancelAll runs before the dialog closes, whether by Cancel, Escape or the
    // window's close button.
    if (m_model)
        m_model->cancelAll();
    QDialog::reject();
}
