#include "kuworkspacesetting.h"

#include "ui_kuworkspacesetting.h"

#include "kuaccessdb.h"
#include "kuapplication.h"
#include "kuclient.h"
#include "kudiskwrite.h"
#include "kufunctions.h"
#include "kuobjectheaderitem.h"
#include "kupendingfile.h"
#include "kusettingshash.h"
#include "kutableview.h"
#include "kuworkspacesavesetting.h"
#include "kuworkspacesettingitem.h"
#include "kuworkspacesettingmodel.h"
#include "kuworkspacesettingproxymodel.h"
#include "queryworker.h"

#include <QDebug>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QJsonObject>

#include <cerrno>

namespace {
constexpr int shortNameColumn = 2;
constexpr int infoTimeout = 5000;

// The outcome of the latest save stands for the ones before it.
const QString saveTopic = QStringLiteral("settings saved");

// Runs a statement; false, with the reason for the user, when the database refuses it.
bool runStatement(const QString& sql, const QVariantList& params, QString* reason)
{
    QueryWorker worker(sql, params);
    QString message;
    QObject::connect(&worker, &QueryWorker::executeFailed, [&message](const QString& failure) { message = failure; });
    if (worker.executeNonQuery())
        return true;
    *reason = worker.ranOutOfSpace()
                      ? kuDiskWrite::errorText(ENOSPC)
                      : kuWorkspaceSetting::tr("база данных программы не приняла запись: %1").arg(message);
    return false;
}
} // namespace

kuWorkspaceSetting::kuWorkspaceSetting(QWidget* parent)
    : QDialog(parent), ui(new Ui_kuWorkspaceSetting), m_proxy(new kuWorkspaceSettingProxyModel)
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("kuWorkspaceSetting"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    settingView = ui->settingView;
    btnAddSetting = ui->btnAddSetting;
    btnRemoveSetting = ui->btnRemoveSetting;
    btnLoadSetting = ui->btnLoadSetting;
    setupView();

    connect(btnAddSetting, &QPushButton::clicked, this, &kuWorkspaceSetting::appendSetting);
    connect(btnRemoveSetting, &QPushButton::clicked, this, &kuWorkspaceSetting::slot_removeSetting);
    connect(btnLoadSetting, &QPushButton::clicked, this, &kuWorkspaceSetting::slot_loadSetting);
    connect(settingView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &kuWorkspaceSetting::slot_currentRowChanged);
}

kuWorkspaceSetting::~kuWorkspaceSetting()
{
    // The view lets go of the proxy before it goes.
    settingView->setModel(nullptr);
}

void kuWorkspaceSetting::registerWithClient()
{
    kuClient::setWorkspaceSettingCreator(
            [] {
                auto* dialog = new kuWorkspaceSetting();
                return std::make_pair(dialog, static_cast<QDialog*>(dialog));
            },
            [](kuWorkspaceSetting* dialog) { dialog->appendSetting(); },
            [](kuWorkspaceSetting* dialog) { return dialog->loadedPath(); });
}

void kuWorkspaceSetting::setupView()
{
    settingView->buildColumns(
            {kuObjectHeaderItem::create(tr("Акт."), tr("Какая настройка сейчас загружена")),
             kuObjectHeaderItem::create(tr("Крат. \n наименование"), tr("Краткое наименование сохраненной настройки")),
             kuObjectHeaderItem::create(tr("Файл"), tr("Расположение файла настроек")),
             kuObjectHeaderItem::create(tr("Описание"), tr("Краткое описание сохраненной настройки"))});
    m_model = new kuWorkspaceSettingModel(this);
    m_proxy->setSourceModel(m_model);
    m_proxy->setDynamicSortFilter(true);
    m_proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    m_proxy->setSortCaseSensitivity(Qt::CaseInsensitive);
    settingView->setModel(m_proxy.get());
    settingView->horizontalHeader()->setSectionsMovable(false);
    settingView->sortByColumn(shortNameColumn, Qt::AscendingOrder);
}

QString kuWorkspaceSetting::loadedPath() const
{
    return m_loadedPath;
}

int kuWorkspaceSetting::exec()
{
    reloadRows();
    return QDialog::exec();
}

// Always refilled: a replaced row keeps the count but not its description or mark.
void kuWorkspaceSetting::reloadRows()
{
    kuAccessDB db;
    fillModel(db.execute(QStringLiteral("select d.path, d.description, d.active_flag from settings as d ")));
}

void kuWorkspaceSetting::fillModel(const QVariantList& rows)
{
    QVector<QSharedPointer<kuObjectModelAbstractItem>> items;
    for (int i = 0; i + 2 < rows.size(); i += 3)
        items.append(QSharedPointer<kuWorkspaceSettingItem>::create(rows.at(i).toString(), rows.at(i + 1).toString(),
                                                                    rows.at(i + 2).toInt() > 0));
    settingView->setUpdatesEnabled(false);
    m_proxy->setItems(items);
    settingView->setUpdatesEnabled(true);
}

void kuWorkspaceSetting::slot_currentRowChanged(QModelIndex current, QModelIndex previous)
{
    Q_UNUSED(previous)
    if (current.isValid())
        btnLoadSetting->setEnabled(current.data(kuWorkspaceSettingModel::ExistsRole).toBool());
}

void kuWorkspaceSetting::slot_loadSetting()
{
    const QModelIndex index = settingView->currentIndex();
    if (!index.isValid())
        return;
    const QString path = index.data(kuWorkspaceSettingModel::PathRole).toString();
    // The user asked to load it: Return goes on.
    if (!askQuestion(tr("Будет загружена выбранная настройка. Продолжить?"), this, true))
        return;
    // Checked now, not when the list was read: the file may have gone or be damaged.
    QString problem;
    if (!kuApplication::readLayoutFile(path, nullptr, &problem)) {
        showError(problem, this);
        reloadRows();
        return;
    }
    const QString key = settingsHash(path);
    kuAccessDB db;
    // The table's trigger clears the other rows' flags.
    const bool updated = db.executeNonQuery(
            QStringLiteral("begin immediate transaction;update settings set active_flag=1 where hash=?1;commit;"),
            {key});
    const QVariantList active =
            db.execute(QStringLiteral("select count(*) from settings where hash=?1 and active_flag=1;"), {key});
    if (!updated || active.value(0).toInt() != 1) {
        showError(tr("Не удалось выбрать настройку %1").arg(path), this);
        reloadRows();
        return;
    }
    m_loadedPath = path;
    accept();
}

void kuWorkspaceSetting::slot_removeSetting()
{
    const QModelIndex index = settingView->currentIndex();
    if (!index.isValid())
        return;
    const QString path = index.data(kuWorkspaceSettingModel::PathRole).toString();
    if (!askQuestion(tr("Вы уверены, что хотите удалить выбранные настройки?"), this))
        return;
    kuAccessDB db;
    if (db.executeNonQuery(QStringLiteral("begin immediate transaction;delete from settings where hash=?1;commit;"),
                           {settingsHash(path)}))
        reloadRows();
}

void kuWorkspaceSetting::appendSetting()
{
    // Above this list, or above the main window when the save came from its menu with the list unseen.
    const std::unique_ptr<kuWorkspaceSaveSetting> save(new kuWorkspaceSaveSetting(boxOwner(this)));
    // A failed save asks again with what was typed, until it is saved or cancelled.
    while (save->exec() == QDialog::Accepted) {
        if (saveSetting(save->filePath(), save->description()))
            return;
    }
}

bool kuWorkspaceSetting::saveSetting(const QString& path, const QString& description)
{
    const QPointer<kuClient> client = kuClient::instance();
    const QPointer<kuApplication> app = kuApplication::instance();
    QString reason;
    QByteArray content;
    // The file is written aside first and takes its place only once its row is in: a save
    // either finishes whole or leaves the file, the list, the title and the file in use as they were.
    std::unique_ptr<kuPendingFile> file =
            app ? app->prepareSave(client ? client->saveState() : QJsonObject(), path, &reason, &content) : nullptr;
    const QString key = settingsHash(path);
    QVariantList previous;
    QVariantList active;
    if (file) {
        kuAccessDB db;
        previous = db.execute(QStringLiteral("select path, description, content from settings where hash=?1;"), {key});
        active = db.execute(QStringLiteral("select hash from settings where active_flag=1 limit 1;"));
    }
    // An inserted row does not fire the trigger that clears the others: the update does.
    if (file && !runStatement(QStringLiteral("begin immediate transaction;"
                                             "insert or replace into settings( path, description, hash, content, "
                                             "active_flag) values( ?1, ?2, ?3, ?4, 0);"
                                             "update settings set active_flag=1 where hash=?3;"
                                             "commit;"),
                              {path, description, key, QString::fromLatin1(content.toHex())}, &reason)) {
        qWarning().noquote() << "Settings not saved to" << path << "- the database refused its row:" << reason;
        file.reset();
    }
    if (file && !app->finishSave(*file, path, &reason)) {
        file.reset();
        // The rows as they were: the one this path had, if any, and the active mark.
        QString undone;
        if (!runStatement(QStringLiteral("begin immediate transaction;"
                                         "delete from settings where hash=?1;"
                                         "insert into settings( path, description, hash, content, active_flag) "
                                         "select ?2, ?3, ?1, ?4, 0 where ?5=1;"
                                         "update settings set active_flag=1 where hash=?6;"
                                         "commit;"),
                          {key, previous.value(0), previous.value(1), previous.value(2), previous.isEmpty() ? 0 : 1,
                           active.value(0)},
                          &undone))
            qCritical().noquote() << "The row of" << path << "stays for a file that was not saved:" << undone;
    }
    if (!file) {
        // Stays until the user closes it: it tells why the save asks again.
        if (client)
            client->showErrorMessage(reason.isEmpty()
                                             ? tr("Не удалось сохранить настройки в файл %1").arg(path)
                                             : tr("Не удалось сохранить настройки в файл %1: %2").arg(path, reason),
                                     0, saveTopic);
        return false;
    }
    // The saved file is the one in use now: the next close with Yes writes there, the next start reads it.
    app->setAppSettings(app->loadSettings(path));
    if (client) {
        client->setTitle(app->settingsFilePath());
        client->showInfoMessage(tr("Настройки успешно сохранены"), infoTimeout, saveTopic);
    }
    reloadRows();
    return true;
}
