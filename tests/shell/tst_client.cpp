/*
 * Drives one main trading window (kuClient) through its public surface: title, first show and
 * sizing, workspace tabs, the menu tree of its actions model, plug-in menu entries, single and
 * per-instrument windows, the instrument chooser, message bars, resubscription across sessions,
 * the user guide and the close question with its save of the layout. initTestCase installs a
 * RecordingSession, whose manager records every request, and only then creates the client, so all
 * tests share that one client and connection in their declared order. Tests that add a workspace
 * remove it at their end, and tests that leave shared state behind, such as a filled message bar,
 * clear it. cleanupTestCase destroys the client before the session, which puts back the previous
 * manager instance.
 */
#include "clientfixture.h"
#include "containerwidget.h"
#include "dcmessagepack.h"
#include "diskspace.h"
#include "kuabstractpluginwidget.h"
#include "kuaccessdb.h"
#include "kuactionsmenubar.h"
#include "kuactionsmodel.h"
#include "kuapplication.h"
#include "kuclient.h"
#include "kuconnectionmanager.h"
#include "kulightboxwidget.h"
#include "kumigration.h"
#include "kupaperlist.h"
#include "kuqueuedmessagetoolbar.h"
#include "kuqueuedmessagewidget.h"
#include "kusettingshash.h"
#include "kutabwidget.h"
#include "kuversion.h"
#include "kuworkspace.h"
#include "logcapture.h"
#include "recordingconnector.h"
#include "sectioncontent.h"

#include <QAction>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <optional>

// The shell knows the chooser only by name; here it is a dialog that is closed or accepted.
class kuPaperListForm : public QDialog
{
public:
    using QDialog::QDialog;
    // refills counts calls of the refill callback from registerChooser; current is what its choice
    // callback returns, so an accepted choice in choosePaper yields 42.
    int refills = 0;
    int current = 42;
};

namespace {

// A plug-in widget built with null arguments whose menu entries are whatever the test puts in
// entries; runs counts how often the run slot fires.
class PluginWidget : public kuAbstractPluginWidget
{
    Q_OBJECT
public:
    // Null arguments are enough here because only menuEntries and the run slot are used.
    PluginWidget() : kuAbstractPluginWidget(nullptr, nullptr, nullptr) {}
    QJsonObject entries;
    int runs = 0;
    QJsonObject menuEntries() override { return entries; }
public slots:
    // Must be a slot: the "callback" text of an entry is resolved by name, and "run( )" with a
    // space still reaches it.
    void run() { ++runs; }
};

// Stands in for the desktop's viewer of local files.
class FileOpener : public QObject
{
    Q_OBJECT
public:
    // Each URL that QDesktopServices routes here once this object is set as the handler for the
    // file scheme; open has to be a slot because the handler is called by name.
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

// The guide is looked for beside the executable; userGuideOpens creates the file here and removes
// its folder again, and userGuideMissing deletes it.
QString userGuidePath()
{
    return QCoreApplication::applicationDirPath() + "/doc/Velmoran.pdf";
}

// Installs the three chooser callbacks: create a form and hand it back both as itself and as its
// dialog, refill it (counted), and read the chosen id from current; passing empty callbacks
// instead disables the entries for instrument windows.
void registerChooser()
{
    kuClient::setPaperListFormCreator(
            [](QWidget* parent) {
                auto* form = new kuPaperListForm(parent);
                // The pair gives the shell the concrete form for the refill and choice callbacks
                // and the QDialog it can show.
                return std::make_pair(form, static_cast<QDialog*>(form));
            },
            [](kuPaperListForm* form) { ++form->refills; }, [](kuPaperListForm* form) { return form->current; });
}

// Renders the actions model depth first, one line per action: its path, text, " [icon]", its
// shortcut and " (off)" when disabled, or "path -" for a separator; children of a submenu get two
// more spaces, e.g. "  mFile/aQuit Выход [icon] Ctrl+Q". Starting from a null parent lists the
// top-level menus.
QString menuText(kuActionsModel* model, QAction* parent, const QString& indent = QString())
{
    QStringList lines;
    for (QAction* action : model->children(parent)) {
        if (action->isSeparator()) {
            // Separators show only their path, so moving one changes the expected text.
            lines << indent + model->path(action) + " -";
            continue;
        }
        QString line = indent + model->path(action) + " " + action->text();
        if (!action->icon().isNull())
            line += " [icon]";
        if (!action->shortcut().isEmpty())
            line += " " + action->shortcut().toString(QKeySequence::PortableText);
        if (!action->isEnabled())
            line += " (off)";
        lines << line;
        if (action->menu()) {
            // Recursion with a deeper indent; the result of an empty submenu is empty.
            const QString below = menuText(model, action, indent + "  ");
            // A submenu without children adds no blank line to the join.
            if (!below.isEmpty())
                lines << below;
        }
    }
    return lines.join('\n');
}

} // namespace

class tst_Client : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void title_data();
    void title();
    void firstShow();
    void workspaces();
    void menus();
    void pluginEntries();
    void singleWindowSwitchesTab();
    void portfoliosGetTheirOwnNames();
    void paperWindows_data();
    void paperWindows();
    void entriesFollowTheMakers();
    void choosePaper_data();
    void choosePaper();
    void confirmationsReachTheBar();
    void streamFailuresOnEveryBar();
    void resubscription();
    void instrumentListError();
    void userGuideMissing();
    void userGuideOpens_data();
    void userGuideOpens();
    void close_data();
    void close();
    void cleanupTestCase();

private:
    // Actions are addressed by slash paths such as "mFile/mRemoveWorkspace".
    kuActionsModel* model() { return m_client->actionsMenuBar()->model(); }
    // Adds a tab and makes it current, because menu actions and the create calls dock into the
    // current workspace; callers remove the last tab again when done.
    kuWorkSpace* freshWorkspace()
    {
        m_client->slot_addWorkSpace();
        kuTabWidget* tabs = m_client->tabWidget();
        // The new tab is the last one, so count minus one selects it.
        tabs->setCurrentIndex(tabs->count() - 1);
        return m_client->currentWorkSpace();
    }

    std::unique_ptr<RecordingSession> m_session;
    // A QPointer, so it turns null if the client goes away and the delete in cleanupTestCase then
    // does nothing.
    QPointer<kuClient> m_client;
};

void tst_Client::initTestCase()
{
    // The session goes first: it sets its manager as the instance before the client exists, so the
    // client wires itself to the recording connection.
    m_session = std::make_unique<RecordingSession>();
    // Builds an instrument with the given id, ticker and issuer and the other arguments fixed; ids
    // 5 and 6 are the ones later tests open windows for, and 999 stays unknown.
    auto paper = [](int id, const char* ticker, const char* issuer) {
        return QSharedPointer<kuPaperInfo>::create(id, ticker, issuer, 1, 1, 0.01, 0, 0, 0, true, ticker, "", 1,
                                                   "MOEX");
    };
    kuPaperList::instance()->addPaper(5, paper(5, "ABCD", "Issuer"));
    kuPaperList::instance()->addPaper(6, paper(6, "EFGH", "Other"));
    // Makers for every window type are in place before the client is built; an entry of the Add
    // and Account menus is enabled only while its maker exists (see entriesFollowTheMakers).
    registerStreamWindowMakers({wtQuotes, wtOrders, wtTrades, wtChart, wtOrderBook, wtLastTrades, wtPortfolio});
    m_client = kuClient::createInstance();
    registerChooser();
    // No waiting when the window closes, so the close rows run without delay.
    m_client->setCloseWaitMs(0);
}

void tst_Client::title_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    // A null path and an empty one give the same bare title.
    QTest::newRow("null") << QString() << "Velmoran " VELMORAN_VERSION;
    QTest::newRow("empty") << ""
                           << "Velmoran " VELMORAN_VERSION;
    // A path is appended after " - ".
    QTest::newRow("path") << "D:/layouts/main.vlm"
                          << "Velmoran " VELMORAN_VERSION " - D:/layouts/main.vlm";
}

void tst_Client::title()
{
    QFETCH(QString, path);
    QFETCH(QString, title);
    m_client->setTitle(path);
    QCOMPARE(m_client->windowTitle(), title);
    // Without an argument the bare title comes back, whatever was set before.
    m_client->setTitle();
    QCOMPARE(m_client->windowTitle(), QStringLiteral("Velmoran " VELMORAN_VERSION));
}

// Sized once, wired to the connection and covered until the instrument list is in.
void tst_Client::firstShow()
{
    // Only a direct child counts, so overlays of inner windows are not picked up.
    auto* overlay = m_client->findChild<kuLightBoxWidget*>(QString(), Qt::FindDirectChildrenOnly);
    QVERIFY(overlay);
    QVERIFY(overlay->isHidden());
    m_client->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_client));
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // The first show sizes the window to 60% of the primary screen's available area, rounded:
    // 1920×1040 available gives 1152×624.
    QCOMPARE(m_client->geometry().size(), QSize(qRound(0.6 * available.width()), qRound(0.6 * available.height())));
    // The registry was filled before the show: the layout is put in place and the overlay is down at once.
    QVERIFY(overlay->isHidden());
    QVERIFY(m_client->layoutRestored());

    // A later show keeps the size the user gave, here 500×400, since sizing happens once.
    m_client->resize(500, 400);
    m_client->hide();
    m_client->show();
    QCOMPARE(m_client->size(), QSize(500, 400));

    kuTabWidget* tabs = m_client->tabWidget();
    // The tab bar's status follows the manager's connection signal both ways.
    emit m_session->manager.on_connStatusChange(false);
    QVERIFY(!tabs->status());
    emit m_session->manager.on_connStatusChange(true);
    QVERIFY(tabs->status());
}

void tst_Client::workspaces()
{
    kuTabWidget* tabs = m_client->tabWidget();
    // The remove entry is off while only one tab is left.
    QAction* remove = model()->action("mFile/mRemoveWorkspace");
    QVERIFY(remove);
    QCOMPARE(tabs->count(), 1);
    QCOMPARE(tabs->tabName(0), QStringLiteral("Рабочий стол"));
    QVERIFY(!remove->isEnabled());
    // Removing the last workspace is refused; the count stays 1.
    m_client->slot_removeWorkSpace();
    QCOMPARE(tabs->count(), 1);

    // Three appends from one tab give tabs 2 to 4, named by their number.
    for (int i = 0; i < 3; ++i)
        model()->action("mFile/mAppendWorkspace")->trigger();
    QCOMPARE(tabs->count(), 4);
    QCOMPARE(tabs->tabName(1), QStringLiteral("Рабочий стол № 2"));
    QCOMPARE(tabs->tabName(2), QStringLiteral("Рабочий стол № 3"));
    QCOMPARE(tabs->tabName(3), QStringLiteral("Рабочий стол № 4"));
    QVERIFY(remove->isEnabled());

    // Tabs closed and added by the tab bar keep the entry in step too.
    tabs->removeTab(3);
    tabs->removeTab(2);
    QVERIFY(remove->isEnabled());
    tabs->removeTab(1);
    QVERIFY(!remove->isEnabled());
    tabs->newWorkSpace();
    QVERIFY(remove->isEnabled());

    {
        // The confirmation is answered with Ok while answers lives; its scope ends before the
        // count is checked, so its timer stops.
        BoxAnswers answers("Вы уверены, что хотите закрыть рабочую область?", QMessageBox::Ok);
        tabs->setCurrentIndex(1);
        remove->trigger();
        // asked proves the question was shown and not skipped.
        QVERIFY(answers.asked);
    }
    // Tab 1 was current, so that one was removed and only the first is left.
    QCOMPARE(tabs->count(), 1);
    QVERIFY(!remove->isEnabled());
}

void tst_Client::menus()
{
    // The help shortcut is platform dependent, so the expected text takes it from the standard
    // HelpContents key.
    const QString help = QKeySequence(QKeySequence::HelpContents).toString(QKeySequence::PortableText);
    QCOMPARE(menuText(model(), nullptr),
             QStringLiteral("mFile Файл\n"
                            "  mFile/mAppendWorkspace Добавить рабочую область [icon]\n"
                            "  mFile/mRemoveWorkspace Закрыть рабочую область [icon] (off)\n"
                            "  mFile/mRenameWorkspace Переименовать рабочую область [icon]\n"
                            "  mFile/mSepWorkspace -\n"
                            "  mFile/mSaveWorkspace Сохранить настройки (off)\n"
                            "  mFile/mLoadWorkspace Загрузить настройки (off)\n"
                            "  mFile/mSepQuit -\n"
                            "  mFile/aQuit Выход [icon] Ctrl+Q\n"
                            "mAdd Добавить\n"
                            "  mAdd/mChart График [icon]\n"
                            "  mAdd/mOrderBook Биржевые заявки [icon]\n"
                            "  mAdd/mLastTrades Все сделки [icon]\n"
                            "  mAdd/mQuotes Котировки [icon]\n"
                            "mAccount Счет\n"
                            "  mAccount/mAddOrder Ввод поручения Ctrl+T\n"
                            "  mAccount/mAccountStatus Состояние счета\n"
                            "  mAccount/mSepAddOrder -\n"
                            "  mAccount/mAccountOrders Поручения\n"
                            "  mAccount/mAccountTrades Сделки\n"
                            "mPlugins Расширения\n"
                            "  mPlugins/mPluginManager Управление расширениями\n"
                            "  mPlugins/mSepPlugins -\n"
                            "mHelp Помощь\n"
                            "  mHelp/mUserGuide Руководство пользователя ") +
                     help +
                     QStringLiteral("\n"
                                    "  mHelp/mSepHelp -\n"
                                    "  mHelp/mAboutQt О Qt5"));
    // Equal cache keys show that quotes and chart share one icon object.
    QCOMPARE(model()->action("mAdd/mQuotes")->icon().cacheKey(), model()->action("mAdd/mChart")->icon().cacheKey());
    QStringList bar;
    for (QAction* action : m_client->actionsMenuBar()->actions())
        bar << action->text();
    // The menu bar shows only the top-level menus, in the model's order.
    QCOMPARE(bar, (QStringList{"Файл", "Добавить", "Счет", "Расширения", "Помощь"}));
}

// Keys are paths; no callback makes a menu; a callback the widget lacks leaves a dead entry.
void tst_Client::pluginEntries()
{
    // mTool has no callback and becomes a submenu; aRun names run with a space inside the
    // parentheses; aBad names a slot PluginWidget lacks; aEmpty has nothing and makes no entry.
    PluginWidget widget;
    widget.entries = QJsonObject{
            {"mPlugins/mTool", QJsonObject{{"description", "Инструменты"}, {"icon", "chart.png"}}},
            {"mPlugins/mTool/aRun", QJsonObject{{"callback", "run( )"}, {"description", "Запуск"}}},
            {"mPlugins/aBad", QJsonObject{{"callback", "missing()"}, {"description", "Пусто"}}},
            {"mPlugins/aEmpty", QJsonObject{}},
    };
    // The log must mention the callback that could not be found.
    LogCapture log;
    m_client->addPluginActions(&widget);
    QVERIFY(log.contains("missing()"));

    QAction* tool = model()->action("mPlugins/mTool");
    QVERIFY(tool && tool->menu());
    QCOMPARE(tool->text(), QStringLiteral("Инструменты"));
    QVERIFY(!tool->icon().isNull());
    QAction* run = model()->action("mPlugins/mTool/aRun");
    // An entry with a callback is a plain action, not a menu.
    QVERIFY(run && !run->menu());
    QCOMPARE(run->text(), QStringLiteral("Запуск"));
    run->trigger();
    QCOMPARE(widget.runs, 1);
    QAction* bad = model()->action("mPlugins/aBad");
    QVERIFY(bad);
    // The dead entry exists but triggering it runs nothing, so runs stays 1.
    bad->trigger();
    QCOMPARE(widget.runs, 1);
    QVERIFY(!model()->action("mPlugins/aEmpty"));
    // Removing the added entries leaves the Plugins menu as it was for later tests.
    QVERIFY(model()->removeAction("mPlugins/mTool"));
    QVERIFY(model()->removeAction("mPlugins/aBad"));
}

// Asked again while docked in tab 2 with tab 1 current: tab 2 comes to the front, no second dock.
void tst_Client::singleWindowSwitchesTab()
{
    kuTabWidget* tabs = m_client->tabWidget();
    // first is the initial tab; second becomes current, so the quotes dock there.
    kuWorkSpace* first = m_client->workSpace(0);
    kuWorkSpace* second = freshWorkspace();
    model()->action("mAdd/mQuotes")->trigger();
    QVERIFY(second->containsWindow("kuQuotes"));
    kuWindowBase* quotes = m_client->quotesWindow();
    QCOMPARE(quotes->windowTitle(), QStringLiteral("Котировки"));
    // A docked window has a parent widget.
    QCOMPARE(quotes->parentWidget() != nullptr, true);

    tabs->setCurrentIndex(0);
    model()->action("mAdd/mQuotes")->trigger();
    // Asking from tab 0 brings tab 1 forward instead of docking a second quotes window in tab 0.
    QCOMPARE(tabs->currentIndex(), 1);
    QVERIFY(!first->containsWindow("kuQuotes"));
    QCOMPARE(second->container()->contents().size(), 1);
    // The same window object is kept, not rebuilt.
    QCOMPARE(m_client->quotesWindow(), quotes);

    model()->action("mAccount/mAccountOrders")->trigger();
    model()->action("mAccount/mAccountTrades")->trigger();
    QVERIFY(second->containsWindow("kuOrders"));
    QVERIFY(second->containsWindow("kuTrades"));
    QCOMPARE(m_client->ordersWindow()->windowTitle(), QStringLiteral("Поручения"));
    QCOMPARE(m_client->tradesWindow()->windowTitle(), QStringLiteral("Сделки"));
    tabs->removeTab(1);
    // The workspace is destroyed later, not inside removeTab, hence the polling check.
    QTRY_VERIFY(!m_client->workSpace(1));
}

void tst_Client::portfoliosGetTheirOwnNames()
{
    kuWorkSpace* ws = freshWorkspace();
    // Unlike quotes, the account status may open twice in one workspace.
    model()->action("mAccount/mAccountStatus")->trigger();
    model()->action("mAccount/mAccountStatus")->trigger();
    const auto contents = ws->container()->contents();
    QCOMPARE(contents.size(), 2);
    QVERIFY(contents.at(0)->uniqueName() != contents.at(1)->uniqueName());
    for (const auto& sc : contents) {
        // Each unique name parses as a non-null QUuid, and the two differ.
        QVERIFY(!QUuid(sc->uniqueName()).isNull());
        QCOMPARE(sc->contentWidget()->windowTitle(), QStringLiteral("Состояние счета"));
    }
    m_client->tabWidget()->removeTab(m_client->tabWidget()->count() - 1);
}

void tst_Client::paperWindows_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("paper");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    // Titles differ by type: a chart shows "График" and the issuer, an order book or last trades
    // "ticker - issuer".
    QTest::newRow("chart") << int(wtChart) << 5 << QString() << "График Issuer";
    QTest::newRow("order book") << int(wtOrderBook) << 5 << QString() << "ABCD - Issuer";
    QTest::newRow("last trades") << int(wtLastTrades) << 6 << QString() << "EFGH - Other";
    QTest::newRow("given name kept") << int(wtChart) << 5 << "{b3c1b6a4-0000-4000-8000-000000000001}"
                                     << "График Issuer";
    // An unknown instrument makes no window; the empty title marks that row.
    QTest::newRow("unknown instrument") << int(wtOrderBook) << 999 << QString() << QString();
}

void tst_Client::paperWindows()
{
    QFETCH(int, type);
    QFETCH(int, paper);
    QFETCH(QString, name);
    QFETCH(QString, title);
    kuWorkSpace* ws = freshWorkspace();
    // Counted before, so the unknown row can prove no hidden window was created either.
    const int windows = m_client->findChildren<kuWindowBase*>().size();
    if (type == wtChart)
        m_client->addChartWindow(ws, paper, name, QJsonObject());
    else if (type == wtOrderBook)
        m_client->addOrderBookWindow(ws, paper, name, QJsonObject());
    else
        m_client->addLastTradesWindow(ws, paper, name, QJsonObject());
    const auto contents = ws->container()->contents();
    if (title.isEmpty()) {
        QVERIFY(contents.isEmpty());
        QCOMPARE(m_client->findChildren<kuWindowBase*>().size(), windows);
    } else {
        QCOMPARE(contents.size(), 1);
        auto* window = qobject_cast<kuWindowBase*>(contents.first()->contentWidget());
        QCOMPARE(window->windowTitle(), title);
        QCOMPARE(window->paperID(), paper);
        QCOMPARE(window->winType(), WinType(type));
        // A given name is kept as the section's unique name; otherwise none is checked.
        if (!name.isEmpty())
            QCOMPARE(contents.first()->uniqueName(), name);
    }
    m_client->tabWidget()->removeTab(m_client->tabWidget()->count() - 1);
}

void tst_Client::entriesFollowTheMakers()
{
    QAction* orderBook = model()->action("mAdd/mOrderBook");
    QVERIFY(orderBook->isEnabled());
    // An empty maker removes the type: its entry turns off and createOrderBook adds nothing.
    kuClient::setWindowMaker(wtOrderBook, {});
    QVERIFY(!orderBook->isEnabled());
    QVERIFY(!kuClient::hasWindowMaker(wtOrderBook));
    kuWorkSpace* ws = m_client->currentWorkSpace();
    const int contents = ws->container()->contents().size();
    m_client->createOrderBook(5);
    QCOMPARE(ws->container()->contents().size(), contents);
    // Registering the maker again turns the entry back on.
    registerStreamWindowMakers({wtOrderBook});
    QVERIFY(orderBook->isEnabled());

    // A window of an instrument needs the chooser too.
    kuClient::setPaperListFormCreator({}, {}, {});
    QVERIFY(!model()->action("mAdd/mChart")->isEnabled());
    // Quotes need no instrument, so only chart-like entries depend on the chooser.
    QVERIFY(model()->action("mAdd/mQuotes")->isEnabled());
    registerChooser();
    QVERIFY(model()->action("mAdd/mChart")->isEnabled());
}

void tst_Client::choosePaper_data()
{
    QTest::addColumn<bool>("accept");
    QTest::addColumn<int>("chosen");
    QTest::newRow("closed") << false << 0;
    QTest::newRow("accepted") << true << 42;
}

void tst_Client::choosePaper()
{
    QFETCH(bool, accept);
    QFETCH(int, chosen);
    // The form is made once with the client as parent and then reused.
    kuPaperListForm* form = m_client->paperListForm();
    QVERIFY(form);
    QCOMPARE(m_client->paperListForm(), form);
    QCOMPARE(form->parentWidget(), m_client.data());
    const int refills = form->refills;
    // Queued on the form, it fires only once control is back in the event loop while choosePaper
    // waits, and closes or accepts the dialog.
    QTimer::singleShot(0, form, [form, accept] { accept ? form->accept() : form->reject(); });
    // Closing yields 0; accepting yields the form's current, 42.
    QCOMPARE(m_client->choosePaper(), chosen);
    // Each choice refills the form exactly once before showing it.
    QCOMPARE(form->refills, refills + 1);
}

// Wired once, by the main window: one message per confirmation and per failed request.
void tst_Client::confirmationsReachTheBar()
{
    kuQueuedMessageWidget* messages = m_client->currentWorkSpace()->messageBar()->messageWidget();
    const int before = messages->count();
    // A converter message lands on the current workspace's bar with its timeout and an icon.
    emit m_session->converter.on_infoMessage("Поручение на покупку ABCD в количестве 1. Успешно отправлено.", 5000);
    QCOMPARE(messages->count(), before + 1);
    QCOMPARE(messages->currentMessage().timeout, 5000);
    QVERIFY(!messages->currentMessage().pixmap.isNull());
    // Empty texts are dropped, so the count stays one above the start.
    m_client->showInfoMessage(QString(), 5000);
    m_client->showErrorMessage(QString(), 5000);
    QCOMPARE(messages->count(), before + 1);
    emit m_session->converter.on_errorMessage("Запрос к серверу не выполнен: сделки.", 10000);
    QCOMPARE(messages->count(), before + 2);
    // Unseen news on a bar is told again at the close: none is left for the close test.
    messages->clear();
}

// A stream's failure stands once, on the workspace shown when it came: a newer word on the
// stream takes its place wherever it is, and its withdrawal takes it off every bar.
void tst_Client::streamFailuresOnEveryBar()
{
    kuWorkSpace* first = freshWorkspace();
    kuQueuedMessageWidget* firstBar = first->messageBar()->messageWidget();
    const QString topic = QStringLiteral("stream 83");
    // Two different topics stand side by side on the first bar.
    emit m_session->converter.on_errorMessage("Запрос к серверу не выполнен: сделки.", 10000, topic);
    emit m_session->converter.on_errorMessage("Запрос к серверу не выполнен: поручения.", 10000, "stream 82");
    QCOMPARE(firstBar->count(), 2);

    kuQueuedMessageWidget* secondBar = freshWorkspace()->messageBar()->messageWidget();
    // With the second workspace current, a newer word on "stream 83" leaves the first bar and
    // shows on the second.
    emit m_session->converter.on_errorMessage("Сервер не выдал сделки: Ошибка БД.", 10000, topic);
    QCOMPARE(firstBar->count(), 1);
    QCOMPARE(firstBar->currentMessage().topic, QStringLiteral("stream 82"));
    QCOMPARE(secondBar->count(), 1);
    QCOMPARE(secondBar->currentMessage().text, QStringLiteral("Сервер не выдал сделки: Ошибка БД."));

    // Withdrawing a topic clears it from whichever bar holds it.
    emit m_session->converter.on_messageWithdrawn(topic);
    emit m_session->converter.on_messageWithdrawn("stream 82");
    QCOMPARE(firstBar->count(), 0);
    QCOMPARE(secondBar->count(), 0);
}

// Open windows subscribe again: nothing goes out for a live stream on the same
// session; on a new session each open window asks anew, a closed one never.
void tst_Client::resubscription()
{
    kuWorkSpace* ws = freshWorkspace();
    RecordingConn* conn = m_session->conn();
    conn->session = "first";
    // take hands back the recorded requests and empties the record, so only the two order books
    // are compared.
    conn->take();
    m_client->createOrderBook(5);
    m_client->createOrderBook(6);
    QCOMPARE(conn->take(), (QStringList{"getOrderBook 5", "getOrderBook 6"}));
    // The snapshots hide the windows' overlays through StreamWindow::snapshot.
    emit m_session->converter.on_snapshotOrderBook(5, QJsonArray());
    emit m_session->converter.on_snapshotOrderBook(6, QJsonArray());

    ads::SectionContent::RefPtr six;
    for (const auto& sc : ws->container()->contents()) {
        if (qobject_cast<kuWindowBase*>(sc->contentWidget())->paperID() == 6)
            six = sc;
    }
    QVERIFY(six);
    const QString name = six->uniqueName();
    QPointer<QWidget> closed = six->contentWidget();
    // Closing the section for instrument 6 sends one unsubscribe for it.
    ws->container()->hideSectionContent(six);
    // The test's own reference to the section is dropped before waiting for the widget to go.
    six.clear();
    QCOMPARE(conn->take(), QStringList{"unsubscribe 10 6"});
    QTRY_VERIFY(!closed);
    QVERIFY(!ws->containsWindow(name));

    // The same session name on reconnect means the streams are live: nothing is resent.
    emit m_session->manager.on_connStatusChange(true);
    QCOMPARE(conn->count("getOrderBook"), 0);
    conn->session = "second";
    // A new session makes only the still-open window, instrument 5, ask again.
    emit m_session->manager.on_connStatusChange(true);
    QCOMPARE(conn->requests.filter("getOrderBook"), QStringList{"getOrderBook 5"});
    // Leaves the connection marked as down for later tests.
    emit m_session->manager.on_connStatusChange(false);
    m_client->tabWidget()->removeTab(m_client->tabWidget()->count() - 1);
}

// Only the instrument list's error closes the main window, through the close question.
void tst_Client::instrumentListError()
{
    {
        // The close question is answered with Cancel and any other box with its first button, its
        // text kept in others.
        BoxAnswers answers("Сохранить рабочее пространство?", QMessageBox::Cancel);
        // An order book's error shows no box.
        m_client->slot_showError(wtOrderBook, "Нет стакана", 5);
        QVERIFY(answers.others.isEmpty());
        // The instrument list's error shows its text in a box and then puts the close question.
        m_client->slot_showError(wtInitInfo, "Нет списка инструментов", -100);
        QCOMPARE(answers.others, QStringList{"Нет списка инструментов"});
        QVERIFY(answers.asked);
    }
    // Cancel keeps the window open.
    QVERIFY(m_client->isVisible());
}

void tst_Client::userGuideMissing()
{
    const QString path = userGuidePath();
    QFile::remove(path);
    LogCapture log;
    // A null question matches no box, so every box goes to others.
    BoxAnswers answers(QString(), QMessageBox::Ok);
    model()->action("mHelp/mUserGuide")->trigger();
    // The missing file is named in the box with its local path and logged as a file URL.
    QCOMPARE(answers.others, QStringList{"Файл документации не найден: " + path});
    QCOMPARE(log.lines({QtCriticalMsg}), QStringList{"FILE NOT FOUND: " + QUrl::fromLocalFile(path).toString()});
    QVERIFY(!log.lines().join(' ').contains("////"));
}

void tst_Client::userGuideOpens_data()
{
    // "none": no xdg-open on PATH, the desktop services of Qt open the file; else the
    // exit code of a stand-in xdg-open (3: it found no program for the file).
    QTest::addColumn<QString>("xdgOpen");
    QTest::addColumn<bool>("viewer");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("logged");
    const QString cannot = "Не удалось открыть файл документации: " + userGuidePath();
    const QString error = cannot + "\nПроверьте, что в системе есть программа для просмотра PDF.";
    const QString logged = "CANNOT OPEN: " + QUrl::fromLocalFile(userGuidePath()).toString();
    QTest::newRow("viewer") << "none" << true << QString() << QString();
    // Whatever viewers there are, what is missing is the program that opens files.
    QTest::newRow("no xdg-open")
            << "none" << false
            << cannot + "\nВ системе нет программы xdg-open, которая открывает файлы (пакет xdg-utils)." << logged;
    QTest::newRow("xdg-open finds a viewer") << "0" << false << QString() << QString();
    QTest::newRow("xdg-open finds none") << "3" << false << error << logged;
}

// With the guide beside the program F1 hands exactly that file to the desktop; only
// a desktop that cannot show it gets a message, and not the one of a missing file.
void tst_Client::userGuideOpens()
{
    QFETCH(QString, xdgOpen);
    QFETCH(bool, viewer);
    QFETCH(QString, error);
    QFETCH(QString, logged);
    const QString path = userGuidePath();
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("%PDF-1.4\n");
    file.close();
    const auto removeFile = qScopeGuard([path] { QDir(QFileInfo(path).absolutePath()).removeRecursively(); });
    FileOpener opener;
    if (viewer)
        QDesktopServices::setUrlHandler("file", &opener, "open");
    const auto removeHandler = qScopeGuard([] { QDesktopServices::unsetUrlHandler("file"); });
    // PATH holds only the stand-in xdg-open, which notes the file it was given.
    QTemporaryDir bin;
    const QString opened = bin.filePath("opened");
    if (xdgOpen != "none") {
        QFile script(bin.filePath("xdg-open"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        // Written aside and moved: the file appears whole, never empty while the test reads it.
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1.part' && /bin/mv '%1.part' '%1'\nexit %2\n")
                             .arg(opened, xdgOpen)
                             .toUtf8());
        script.close();
        // Without the owner's execute bit the shell could not run the script.
        QVERIFY(script.setPermissions(script.permissions() | QFile::ExeOwner));
    }
    const QByteArray savedPath = qgetenv("PATH");
    // The script calls /bin/mv by its full path since PATH holds only this directory.
    qputenv("PATH", QFile::encodeName(bin.path()));
    const auto restorePath = qScopeGuard([savedPath] { qputenv("PATH", savedPath); });

    LogCapture log;
    BoxAnswers answers(QString(), QMessageBox::Ok);
    m_client->show();
    m_client->activateWindow();
    // F1 reaches the shortcut only when the window is active.
    QVERIFY(QTest::qWaitForWindowActive(m_client));
    QCOMPARE(model()->action("mHelp/mUserGuide")->shortcut(), QKeySequence(Qt::Key_F1));
    QTest::keyClick(m_client, Qt::Key_F1);
    if (!error.isEmpty())
        QTRY_COMPARE(answers.others.size(), 1);
    if (xdgOpen != "none") {
        QTRY_VERIFY(QFileInfo::exists(opened));
        QFile given(opened);
        QVERIFY(given.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromLocal8Bit(given.readAll()), path);
        // Its exit is waited for: no late box.
        QTRY_VERIFY(m_client->findChildren<QProcess*>().isEmpty());
    }
    QCOMPARE(opener.urls, viewer ? QList<QUrl>{QUrl::fromLocalFile(path)} : QList<QUrl>{});
    QCOMPARE(answers.others, error.isEmpty() ? QStringList() : QStringList{error});
    QCOMPARE(log.lines({QtCriticalMsg}), logged.isEmpty() ? QStringList() : QStringList{logged});
}

void tst_Client::close_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("restored");
    // What the settings file in use is: "sound", "folder" (no write goes there) or
    // "damaged" (found so at the start and not set aside).
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<bool>("written");
    QTest::addColumn<QString>("error");
    const int yes = QMessageBox::Yes;
    // Cancel keeps the window; No closes without writing; Yes writes only when the layout was
    // restored.
    QTest::newRow("cancel") << int(QMessageBox::Cancel) << true << "sound" << false << false << QString();
    QTest::newRow("no") << int(QMessageBox::No) << true << "sound" << true << false << QString();
    QTest::newRow("yes, never restored") << yes << false << "sound" << true << false << QString();
    QTest::newRow("yes") << yes << true << "sound" << true << true << QString();
    QTest::newRow("yes, write fails") << yes << true << "folder" << false << false
                                      << "Не удалось сохранить рабочее пространство в файл ";
    // The write fails part way: the old file stays whole.
    QTest::newRow("yes, full disk") << yes << true << "full" << false << false
                                    << "Не удалось сохранить рабочее пространство в файл %1: недостаточно места на "
                                       "диске";
    QTest::newRow("yes, damaged file kept") << yes << true << "damaged" << true << false << QString();
}

void tst_Client::close()
{
    QFETCH(int, answer);
    QFETCH(bool, restored);
    QFETCH(QString, file);
    QFETCH(bool, closed);
    QFETCH(bool, written);
    QFETCH(QString, error);

    // A throwaway directory holds the settings file, which the app saves and loads so that it
    // becomes the file in use.
    QTemporaryDir dir;
    const QString path = dir.filePath("layout.vlm");
    QPointer<kuApplication> app = kuApplication::instance();
    QVERIFY(app->saveSettings(QJsonObject{{"marker", 1}}, path));
    app->loadSettings(path);
    QCOMPARE(app->settingsFilePath(), path);
    const bool writable = file != "folder";
    // A directory put in place of the file makes every write there fail.
    if (!writable) {
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkdir(path));
    }
    LogCapture log;
    if (file == "damaged") {
        // The database row marks this path as the active settings; then the file is overwritten
        // with a cut content, so loading finds it damaged and it must not be overwritten.
        QVERIFY(updateDatabaseSchema());
        kuAccessDB db;
        QVERIFY(db.executeNonQuery("insert or replace into settings(path, hash) values(?1, ?2);"
                                   "update settings set active_flag=1 where hash=?2;",
                                   {path, settingsHash(path)}));
        QFile damaged(path);
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write("qbjs, cut");
        damaged.close();
        app->loadActiveSettings();
        QCOMPARE(app->settingsFilePath(), path);
        QVERIFY(!app->mayOverwriteSettingsFile());
    }
    QFile saved(path);
    // The old bytes are kept to prove a failed or refused write leaves the file as it was.
    const QByteArray before = saved.open(QIODevice::ReadOnly) ? saved.readAll() : QByteArray();
    saved.close();

    m_client->show();
    // A layout that was never restored is not saved, even on Yes.
    m_client->setLayoutRestored(restored);
    RecordingConn* conn = m_session->conn();
    conn->take();
    // The title is kept to show a cancelled close changes nothing.
    const QString title = m_client->windowTitle();
    {
        std::optional<SpaceLeft> space;
        // Only the full-disk row keeps a SpaceLeft alive through the close.
        if (file == "full")
            space.emplace(100);
        BoxAnswers answers("Сохранить рабочее пространство?", QMessageBox::StandardButton(answer));
        m_client->close();
        QVERIFY(answers.asked);
        // Sorted button texts prove the question offers exactly Yes, No and Cancel.
        QCOMPARE(answers.buttons, (QStringList{"Да", "Нет", "Отмена"}));
        QCOMPARE(answers.others.size(), error.isEmpty() ? 0 : 1);
        // The full-disk message is compared whole with the path filled in; the folder message only
        // by its start, as the rest varies.
        if (error.contains("%1"))
            QCOMPARE(answers.others.first(), error.arg(path));
        else if (!error.isEmpty())
            QVERIFY(answers.others.first().startsWith(error + path));
    }
    if (!closed)
        QCOMPARE(m_client->windowTitle(), title);
    QCOMPARE(m_client->isVisible(), !closed);
    // A close sends one unAuthorize; a cancelled or failed one sends nothing.
    QCOMPARE(conn->take(), closed ? QStringList{"unAuthorize Unknown"} : QStringList());
    if (written) {
        // A written file holds the layout under "application", with its tabs and geometry.
        const QJsonObject layout = app->loadSettings(path).value("application").toObject();
        QVERIFY(layout.contains("tabs"));
        QVERIFY(layout.contains("geometry"));
    } else if (writable) {
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), before);
    }
    // Only a damaged file in use is reported as not saved, and then without a box.
    QCOMPARE(log.contains("Layout not saved"), file == "damaged");
    // The manager's signals are unblocked again in case the close blocked them, so later rows and
    // tests see them.
    m_session->manager.blockAllSignals(false);
    m_client->setLayoutRestored(false);
}

void tst_Client::cleanupTestCase()
{
    // Deleting the client has to clear the singleton; the session goes after it and restores the
    // previous manager.
    delete m_client.data();
    QVERIFY(!kuClient::instance());
    m_session.reset();
}

int main(int argc, char** argv)
{
    return runClientTest<tst_Client>(argc, argv);
}

#include "tst_client.moc"
