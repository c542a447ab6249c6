/*
 * Builds the main window's menu bar through the actions model, where each entry is keyed by a
 * slash-separated path such as "mFile/mSaveWorkspace", and keeps some entries enabled only while
 * what they open can be made. createMenus adds the fixed menus and then the entries of widget
 * plug-ins through loadPluginActions and addPluginActions. It ends by running updateMakerActions
 * and updateWorkspaceSettingActions. The update methods find entries again by the same path
 * strings, so a path renamed in createMenus must also be renamed in the constants and in
 * makerEntries. The workspace slots keep the close entry enabled only while more than one tab is
 * open.
 */
#include "kuclient.h"

#include "kuabstractpluginwidget.h"
#include "kuaccount.h"
#include "kuactionsmenubar.h"
#include "kuactionsmodel.h"
#include "kuclientmakers.h"
#include "kuconnectionmanager.h"
#include "kuiconmanager.h"
#include "kupaperlist.h"
#include "kupluginloader.h"
#include "kupluginmanager.h"
#include "kuplugintable.h"
#include "kutabwidget.h"
#include "kuworkspace.h"

#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QDialog>
#include <QIcon>
#include <QKeySequence>
#include <QMetaMethod>

namespace {
// Looks an icon up by file name through the icon manager; it serves both the fixed entries and
// plug-in entries whose icon name does not start with ':'.
QIcon themedIcon(const QString& name)
{
    return kuIconManager::icon(name);
}

// Shared by createMenus and the update methods: an action is found only by the exact string it was
// added under.
const QString removeWorkspacePath = QStringLiteral("mFile/mRemoveWorkspace");
const QString saveWorkspacePath = QStringLiteral("mFile/mSaveWorkspace");
const QString loadWorkspacePath = QStringLiteral("mFile/mLoadWorkspace");

// Menu entries that open a kind of window: disabled while no maker builds it,
// or, for a window of an instrument, while there is no chooser to pick one.
struct MakerEntry
{
    // Looked up with QLatin1String in updateMakerActions, so it must match the path given to
    // addAction in createMenus; an entry whose action is not found is skipped silently.
    const char* path;
    WinType winType;
    // True when the window first needs a paper chosen, so the entry also needs makePaperListForm
    // among the client makers.
    bool choosesPaper;
};
const MakerEntry makerEntries[] = {
        {"mAdd/mChart", wtChart, true},
        {"mAdd/mOrderBook", wtOrderBook, true},
        {"mAdd/mLastTrades", wtLastTrades, true},
        {"mAdd/mQuotes", wtQuotes, false},
        {"mAccount/mAccountStatus", wtPortfolio, false},
        {"mAccount/mAccountOrders", wtOrders, false},
        {"mAccount/mAccountTrades", wtTrades, false},
};
} // namespace

void kuClient::createMenus()
{
    kuActionsModel* model = actionsMenuBar()->model();
    // Adds an entry and connects its triggered signal to the given slot on this client; an empty
    // icon name gives a null QIcon with no lookup. When the model refuses the path, nothing is
    // connected and nullptr comes back, so callers test the result before setting a shortcut.
    auto action = [this, model](const QString& path, const QString& text, const QString& icon, auto slot) {
        QAction* added = model->addAction(path, text, icon.isEmpty() ? QIcon() : themedIcon(icon));
        if (added)
            connect(added, &QAction::triggered, this, slot);
        return added;
    };

    model->addMenu(QStringLiteral("mFile"), tr("Файл"));
    action(QStringLiteral("mFile/mAppendWorkspace"), tr("Добавить рабочую область"), QStringLiteral("add_new_tab.png"),
           &kuClient::slot_addWorkSpace);
    action(removeWorkspacePath, tr("Закрыть рабочую область"), QStringLiteral("delete_tab.png"),
           &kuClient::slot_removeWorkSpace);
    action(QStringLiteral("mFile/mRenameWorkspace"), tr("Переименовать рабочую область"),
           QStringLiteral("edit_tab.png"), &kuClient::slot_renameWorkspace);
    model->addSeparator(QStringLiteral("mFile/mSepWorkspace"));
    action(saveWorkspacePath, tr("Сохранить настройки"), QString(), &kuClient::slot_saveWorkSpace);
    action(loadWorkspacePath, tr("Загрузить настройки"), QString(), &kuClient::slot_loadWorkSpace);
    model->addSeparator(QStringLiteral("mFile/mSepQuit"));
    // Quit is tied to QWidget::close on the main window; the shortcut text goes through tr and is
    // read as native text.
    if (QAction* quit =
                action(QStringLiteral("mFile/aQuit"), tr("Выход"), QStringLiteral("ku_exit.png"), &QWidget::close))
        quit->setShortcut(QKeySequence(tr("Ctrl+Q"), QKeySequence::NativeText));

    model->addMenu(QStringLiteral("mAdd"), tr("Добавить"));
    action(QStringLiteral("mAdd/mChart"), tr("График"), QStringLiteral("chart.png"), &kuClient::slot_createChart);
    action(QStringLiteral("mAdd/mOrderBook"), tr("Биржевые заявки"), QStringLiteral("orderbook.png"),
           &kuClient::slot_createOrderBook);
    action(QStringLiteral("mAdd/mLastTrades"), tr("Все сделки"), QStringLiteral("all.trades.png"),
           &kuClient::slot_createLastTrades);
    action(QStringLiteral("mAdd/mQuotes"), tr("Котировки"), QStringLiteral("chart.png"), &kuClient::slot_createQuotes);

    model->addMenu(QStringLiteral("mAccount"), tr("Счет"));
    // Connected by hand rather than through action: orderManager() is called first, and the dialog
    // runs modally only if m_orderManagerDialog is set afterwards, so without a dialog the entry
    // does nothing.
    if (QAction* addOrder = model->addAction(QStringLiteral("mAccount/mAddOrder"), tr("Ввод поручения"))) {
        addOrder->setShortcut(QKeySequence(tr("Ctrl+T"), QKeySequence::NativeText));
        connect(addOrder, &QAction::triggered, this, [this] {
            orderManager();
            if (m_orderManagerDialog)
                m_orderManagerDialog->exec();
        });
    }
    action(QStringLiteral("mAccount/mAccountStatus"), tr("Состояние счета"), QString(),
           &kuClient::slot_openWinPositions);
    model->addSeparator(QStringLiteral("mAccount/mSepAddOrder"));
    action(QStringLiteral("mAccount/mAccountOrders"), tr("Поручения"), QString(), &kuClient::slot_openWinOrders);
    action(QStringLiteral("mAccount/mAccountTrades"), tr("Сделки"), QString(), &kuClient::slot_openWinTrades);

    model->addMenu(QStringLiteral("mPlugins"), tr("Расширения"));
    if (QAction* manager = model->addAction(QStringLiteral("mPlugins/mPluginManager"), tr("Управление расширениями")))
        connect(manager, &QAction::triggered, this, [this] { pluginManager()->exec(); });
    model->addSeparator(QStringLiteral("mPlugins/mSepPlugins"));
    loadPluginActions();

    model->addMenu(QStringLiteral("mHelp"), tr("Помощь"));
    if (QAction* guide = action(QStringLiteral("mHelp/mUserGuide"), tr("Руководство пользователя"), QString(),
                                &kuClient::slot_showUserGuide))
        guide->setShortcut(QKeySequence::HelpContents);
    model->addSeparator(QStringLiteral("mHelp/mSepHelp"));
    action(QStringLiteral("mHelp/mAboutQt"), tr("О Qt5"), QString(), &QApplication::aboutQt);

    // Enabling runs only after every entry exists, since the update methods find no action before
    // its path is added.
    updateMakerActions();
    updateWorkspaceSettingActions();
}

void kuClient::updateWorkspaceSettingActions()
{
    // With no menu bar there is no model to look the entries up in.
    if (!m_menuBar)
        return;
    // Without the dialog the entries would lead nowhere.
    const bool available = bool(clientMakers().makeWorkspaceSetting);
    for (const QString& path : {saveWorkspacePath, loadWorkspacePath}) {
        if (QAction* action = m_menuBar->model()->action(path))
            action->setEnabled(available);
    }
}

void kuClient::updateMakerActions()
{
    if (!m_menuBar)
        return;
    kuActionsModel* model = m_menuBar->model();
    // Example: mAdd/mChart is enabled only when a chart maker exists and makePaperListForm is set;
    // mAdd/mQuotes needs only its own maker.
    for (const MakerEntry& entry : makerEntries) {
        if (QAction* action = model->action(QLatin1String(entry.path)))
            action->setEnabled(hasWindowMaker(entry.winType) &&
                               (!entry.choosesPaper || clientMakers().makePaperListForm));
    }
}

void kuClient::updateRemoveWorkspaceAction()
{
    if (!m_menuBar || !m_tabWidget)
        return;
    // Close stays enabled only while at least two workspaces are open, the same limit
    // slot_removeWorkSpace keeps.
    if (QAction* action = m_menuBar->model()->action(removeWorkspacePath))
        action->setEnabled(m_tabWidget->count() > 1);
}

// Creates one window for each widget plug-in that is enabled and not yet loaded, keeps the window
// and its guid, and adds the window's menu entries.
void kuClient::loadPluginActions()
{
    // Plug-ins the table does not list yet (never seen by the plug-in manager) are enabled.
    const QHash<QString, bool> enabled = kuPluginTable().enabledPlugins();
    for (const auto& plugin : loadPlugins<WidgetPluginInterface>(pkWidget)) {
        const QString guid = plugin->guid();
        // Guids already in m_pluginGuids are skipped, so a second call adds no duplicate windows
        // or entries.
        if (!enabled.value(guid, true) || m_pluginGuids.contains(guid))
            continue;
        const QSharedPointer<kuAbstractPluginWidget> window =
                plugin->createWindow(kuPaperList::instance().data(), kuAccount::instance().data(),
                                     kuConnectionManager::instance().data(), this);
        // A plug-in that makes no window is not recorded, so its guid stays free for a later call.
        if (!window)
            continue;
        m_pluginGuids << guid;
        // The shared pointer kept in m_pluginWindows holds the window alive, while the menu
        // actions connect to its raw pointer.
        m_pluginWindows << window;
        addPluginActions(window.data());
    }
}

void kuClient::addPluginActions(kuAbstractPluginWidget* widget)
{
    if (!widget)
        return;
    kuActionsModel* model = actionsMenuBar()->model();
    // Maps each model path to an object with callback, description and icon: an entry without a
    // callback becomes a submenu, and one with a callback becomes an action wired to the widget's
    // method of that signature.
    const QJsonObject entries = widget->menuEntries();
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
        const QJsonObject entry = it.value().toObject();
        // A value that is not an object, or an empty object, reads as empty and adds nothing.
        if (entry.isEmpty())
            continue;
        const QString callback = entry.value(QStringLiteral("callback")).toString();
        const QString text = entry.value(QStringLiteral("description")).toString();
        const QString iconName = entry.value(QStringLiteral("icon")).toString();
        // A plug-in may name a file of its own resources in place of a theme's.
        const QIcon icon = iconName.isEmpty()                      ? QIcon()
                           : iconName.startsWith(QLatin1Char(':')) ? QIcon(iconName)
                                                                   : themedIcon(iconName);
        if (callback.isEmpty()) {
            if (!model->addMenu(it.key(), text, icon))
                qWarning().noquote() << "Plug-in menu not added:" << it.key();
            continue;
        }
        QAction* action = model->addAction(it.key(), text, icon);
        if (!action) {
            qWarning().noquote() << "Plug-in menu entry not added:" << it.key();
            continue;
        }
        // Normalising puts the signature in the form indexOfMethod compares against, so
        // differences in spacing or const placement still find the method.
        const QByteArray signature = QMetaObject::normalizedSignature(callback.toLatin1().constData());
        const int method = widget->metaObject()->indexOfMethod(signature.constData());
        // An unknown callback leaves the action in the menu, shown but not connected.
        if (method < 0) {
            qWarning().noquote() << "Plug-in entry" << it.key() << "calls no method:" << signature;
            continue;
        }
        // Connected by meta-methods because the callback is known only as a string; triggered
        // carries a bool, so the method may take that bool or nothing.
        connect(action, QMetaMethod::fromSignal(&QAction::triggered), widget, widget->metaObject()->method(method));
    }
}

// ---- workspace entries of the File menu ----

void kuClient::slot_addWorkSpace()
{
    kuTabWidget* tabs = tabWidget();
    // The number comes from the tab count before adding: with two tabs open, the new one is named
    // number 3.
    tabs->addWorkSpace(new kuWorkSpace(tabs), tr("Рабочий стол № %1").arg(tabs->count() + 1));
    // A new tab can make a second one, so the close entry is checked again.
    updateRemoveWorkspaceAction();
}

void kuClient::slot_removeWorkSpace()
{
    // Does nothing when the menu bar or its close entry is missing.
    if (!m_menuBar || !m_menuBar->model()->action(removeWorkspacePath))
        return;
    // The last workspace stays: open commands need one.
    if (tabWidget()->count() > 1)
        tabWidget()->removeWorkSpace(tabWidget()->currentIndex());
    updateRemoveWorkspaceAction();
}

void kuClient::slot_renameWorkspace()
{
    tabWidget()->renameWorkspace(tabWidget()->currentIndex());
}
