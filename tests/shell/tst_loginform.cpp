/*
 * Exercises the login dialog kuLoginForm: its fresh look, the input rules of the user name and
 * proxy port fields, focus and Return handling, how proxy settings are saved and applied, and how
 * authorization outcomes, hidden re-logins after a broken session and connection errors decide
 * what the form shows. QtTest runs init before and cleanup after each data row, so every case gets
 * a new form and a new BoxCatcher, whose boxes list holds the message boxes the case raised. Cases
 * that need a controlled kuConnectionManager install one with typedFormOver and keep its returned
 * guard alive to the end of the case. initTestCase points both server host variables at a local
 * server that never answers.
 */
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QNetworkProxy>
#include <QTabWidget>
#include <QTcpServer>
#include <QTemporaryDir>

#include "askingproxy.h"
#include "kuabstractdataconverter.h"
#include "kuapplication.h"
#include "kuconnectionmanager.h"
#include "kuloginform.h"
#include "kumainconn.h"
#include "kusessionloss.h"
#include "logcapture.h"
#include "loginformfixture.h"
#include "pluginconn.h"
#include "recordingconnector.h"
#include "serverclock.h"
#include "sessionbreak.h"

namespace {

// {"error_code": code} as the server sends it, for a code below 128.
QByteArray errorReply(int code)
{
    // The code is appended as a single char after the 12-byte literal and the whole is
    // hex-encoded; that hex text is what hiddenReloginOutcome emits through
    // on_receivedAuthorizedData.
    return QByteArray("\x81\xaa"
                      "error_code",
                      12)
            .append(char(code))
            .toHex();
}

// Makes the plug-in's connections to a server by a name that is no loopback, so that the
// application's proxy carries them.
class ProxiedConnector : public RecordingConnector
{
public:
    using RecordingConnector::RecordingConnector;
    // Every connection the manager asks this connector for gets the same fixed address, and the
    // connection is parented to the parent passed in.
    QPointer<kuAbstractConn> create(QObject* parent) override
    {
        return new kuMainConn(QStringLiteral("https://broker.example.com/base"), parent);
    }
};

} // namespace

// The form is held in a QPointer, so after something else deletes it form.data() is null and the
// repeated delete form.data() calls in newForm, cleanup and the guard do nothing.
class tst_LoginForm : public QObject
{
    Q_OBJECT

    QPointer<kuLoginForm> form;
    // Made in init and reset in cleanup, so the boxes one case raised never count in the next.
    std::unique_ptr<BoxCatcher> catcher;
    // Takes the plug-ins' requests and never answers, so no outcome comes in
    // behind the cases' backs and no server on the usual ports gets a login.
    QTcpServer silentServer;

    template <typename T>
    T* child(const char* name) const
    {
        // Looks the named child up in the current form; after newForm this is a child of the new
        // form, never a cached one.
        return formChild<T>(form, name);
    }
    QLineEdit* edit(const char* name) const { return formEdit(form, name); }
    QPushButton* acceptButton() const { return formAcceptButton(form); }

    // Deleting the current form before asking kuLoginForm::instance() again gives each caller a
    // form built after the old one is gone; while a form lives, instance() returns that same form,
    // as freshForm checks.
    void newForm()
    {
        delete form.data();
        form = kuLoginForm::instance();
        // QVERIFY inside this void helper returns only from newForm, not from the case that called
        // it, so the caller goes on even if it failed.
        QVERIFY(form);
    }

    // A new form with the login and password typed, over a manager that is the process's one
    // while the guard returned lives.
    auto typedFormOver(kuConnectionManager& manager)
    {
        // setInstanceForTests hands back the instance it replaced, which the guard puts back.
        kuConnectionManager* previous = kuConnectionManager::setInstanceForTests(&manager);
        // The form is created only after the swap, so it is built while manager is the process's
        // instance.
        newForm();
        type(edit("editLogin"), QStringLiteral("demo"));
        type(edit("editPassword"), QStringLiteral("secret"));
        // Callers declare the guard after their manager, so it is destroyed first: the form goes
        // and the old instance returns before the local manager is destroyed.
        return qScopeGuard([this, previous] {
            delete form.data();
            kuConnectionManager::setInstanceForTests(previous);
            // Cases such as sessionTakenOverBringsTheFormBack set a fixed server time; resetting
            // it here keeps that time out of later cases.
            setServerTime(QTime::currentTime());
        });
    }

private slots:
    // initTestCase runs once before all cases; init and cleanup run around each case and each data
    // row.
    void initTestCase();
    void init();
    void cleanup();

    void freshForm();
    void userNameIsUpperCaseAndShort_data();
    void userNameIsUpperCaseAndShort();
    void acceptButtonRules();
    void finishedFieldsMoveTheFocus();
    void returnOnTheUntouchedForm_data();
    void returnOnTheUntouchedForm();
    void proxyPortTakesFiveDigits_data();
    void proxyPortTakesFiveDigits();
    void proxyRecordSavedAndApplied_data();
    void proxyRecordSavedAndApplied();
    void defaultProxyGetsNoCredentials();
    void loginOutcome_data();
    void loginOutcome();
    void hiddenReloginOutcome_data();
    void hiddenReloginOutcome();
    void sessionTakenOverBringsTheFormBack();
    void connectionErrorReEnablesTheButton_data();
    void connectionErrorReEnablesTheButton();
    void languageChangeKeepsTheFields();
    void shownAgainOverTheMainWindow();
};

void tst_LoginForm::initTestCase()
{
    // The connection plug-ins must be installed before the manager is first asked for at 449.
    QVERIFY(installConnectionPlugins());
    // Listening on LocalHost with no port lets the system choose a free one, read back on the next
    // line.
    QVERIFY(silentServer.listen(QHostAddress::LocalHost));
    const QByteArray host = QByteArray("127.0.0.1:") + QByteArray::number(silentServer.serverPort());
    // Both host variables get the same address and are set before the first call to
    // kuConnectionManager::instance().
    qputenv("VELMORAN_MAINLINK_HOST", host);
    qputenv("VELMORAN_SPARELINK_HOST", host);
    QVERIFY(kuConnectionManager::instance());
}

void tst_LoginForm::init()
{
    // The catcher is made before the form, so boxes raised while the form is set up are also
    // caught.
    catcher = std::make_unique<BoxCatcher>();
    newForm();
}

void tst_LoginForm::cleanup()
{
    // proxyRecordSavedAndApplied sets an application proxy, and the dialog may set one on accept;
    // resetting it here keeps it out of later cases.
    QNetworkProxy::setApplicationProxy(QNetworkProxy());
    delete form.data();
    catcher.reset();
}

void tst_LoginForm::freshForm()
{
    QCOMPARE(form->objectName(), QStringLiteral("kuLoginForm"));
    QCOMPARE(form->windowTitle(), QStringLiteral("Авторизация"));
    QCOMPARE(form->windowModality(), Qt::ApplicationModal);
    // The dialog's title bar carries no context help button.
    QVERIFY(!(form->windowFlags() & Qt::WindowContextHelpButtonHint));
    auto* tabs = child<QTabWidget>("tabWidgetLogin");
    QCOMPARE(tabs->currentWidget()->objectName(), QStringLiteral("tabConnect"));
    QCOMPARE(tabs->tabText(0), QStringLiteral("Подключение"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("Прокси-сервер"));
    QVERIFY(!child<QCheckBox>("isEnableProxy")->isChecked());
    auto* servers = child<QComboBox>("comboServers");
    QCOMPARE(servers->count(), 2);
    QCOMPARE(servers->itemText(0), QStringLiteral("Основной сервер"));
    QCOMPARE(servers->itemText(1), QStringLiteral("Резервный сервер"));
    // With both fields empty, OK starts disabled.
    QVERIFY(!acceptButton()->isEnabled());
    // In Russian whatever the locale.
    QCOMPARE(acceptButton()->text(), QStringLiteral("ОК"));
    QCOMPARE(child<QDialogButtonBox>("buttonBox")->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Отмена"));
    // A second call to instance() while the form lives returns the same form, not a new one.
    QCOMPARE(kuLoginForm::instance(), form);
}

void tst_LoginForm::userNameIsUpperCaseAndShort_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("latin") << "demo"
                           << "DEMO";
    QTest::newRow("mixed") << "dEmo_1"
                           << "DEMO_1";
    QTest::newRow("cyrillic") << "иванов"
                              << "ИВАНОВ";
    // The 26 letters are cut to 24 and upper-cased.
    QTest::newRow("longer than 24") << "abcdefghijklmnopqrstuvwxyz"
                                    << "ABCDEFGHIJKLMNOPQRSTUVWX";
}

void tst_LoginForm::userNameIsUpperCaseAndShort()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QLineEdit* login = edit("editLogin");
    type(login, typed);
    QCOMPARE(login->text(), shown);
    // When the typed text already fills the field, another letter would be refused, so the
    // mid-text check only runs for rows that leave room.
    if (shown.size() == login->maxLength())
        return;
    // A letter typed in the middle lands there, not at the end.
    login->setCursorPosition(1);
    type(login, QStringLiteral("x"));
    QCOMPARE(login->text().left(2), shown.left(1) + QLatin1Char('X'));
}

void tst_LoginForm::acceptButtonRules()
{
    // Both fields hold text, or the server answers with a technical error.
    QLineEdit* password = edit("editPassword");
    QLineEdit* login = edit("editLogin");
    // A password alone is not enough to enable OK.
    type(password, QStringLiteral("s"));
    QVERIFY(!acceptButton()->isEnabled());
    type(login, QStringLiteral("demo"));
    QVERIFY(acceptButton()->isEnabled());
    // Clearing either field disables OK again, whichever was filled last.
    password->clear();
    QVERIFY(!acceptButton()->isEnabled());
    type(password, QStringLiteral("s"));
    login->clear();
    QVERIFY(!acceptButton()->isEnabled());
    type(login, QStringLiteral("demo"));
    // The password is cleared here so that the next typing is a new edit, made with no server in
    // the list.
    password->clear();

    // Without a server to choose, no password enables it.
    child<QComboBox>("comboServers")->clear();
    type(password, QStringLiteral("secret"));
    QVERIFY(!acceptButton()->isEnabled());
}

void tst_LoginForm::finishedFieldsMoveTheFocus()
{
    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form));
    QLineEdit* login = edit("editLogin");
    login->setFocus(Qt::MouseFocusReason);
    type(login, QStringLiteral("demo"));
    // Return on the finished user name moves the focus on; QTRY waits because the focus change may
    // arrive through the event loop.
    QTest::keyClick(login, Qt::Key_Return);
    QTRY_COMPARE(QApplication::focusWidget(), edit("editPassword"));
    // The password is still empty, so OK stays disabled.
    QVERIFY(!acceptButton()->isEnabled());

    // A finished password hands over to the accept button, so Return then logs in.
    type(edit("editPassword"), QStringLiteral("secret"));
    // editingFinished is emitted directly instead of by a key or a focus change.
    emit edit("editPassword")->editingFinished();
    QTRY_COMPARE(QApplication::focusWidget(), acceptButton());
    // OK is the default button, so a Return on it logs in.
    QVERIFY(acceptButton()->isDefault());
}

void tst_LoginForm::returnOnTheUntouchedForm_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::newRow("as opened, Return") << "" << int(Qt::Key_Return);
    QTest::newRow("as opened, Enter") << "" << int(Qt::Key_Enter);
    QTest::newRow("on Cancel, Return") << "cancel" << int(Qt::Key_Return);
    // The empty focus value means the focus is left where the form put it on opening.
    QTest::newRow("on the user name, Return") << "login" << int(Qt::Key_Return);
}

// Return at start is a reflex: with nothing typed it must not close the form, which ends the program.
void tst_LoginForm::returnOnTheUntouchedForm()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QPushButton* cancel = formChild<QDialogButtonBox>(form, "buttonBox")->button(QDialogButtonBox::Cancel);
    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form));
    // Cancel gets the focus as by Tab, the user name as by a click.
    if (focus == "cancel")
        cancel->setFocus(Qt::TabFocusReason);
    else if (focus == "login")
        edit("editLogin")->setFocus(Qt::MouseFocusReason);
    if (!focus.isEmpty())
        QTRY_VERIFY(QApplication::focusWidget() == cancel || QApplication::focusWidget() == edit("editLogin"));
    QSignalSpy finished(form.data(), &QDialog::finished);
    // The key goes to the focused widget, or to the form itself if nothing has focus.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : form.data();
    QTest::keyClick(target, Qt::Key(key));
    // Lets a close or a box that the key may have queued happen before the checks.
    QCoreApplication::processEvents();
    QVERIFY(form->isVisible());
    QCOMPARE(finished.count(), 0);
    // A Return on the empty form raises no message box either.
    QVERIFY(catcher->boxes.isEmpty());
    // It stays with OK, which logs in once both fields are filled.
    QVERIFY(acceptButton()->isDefault());
    QVERIFY(!cancel->isDefault());
}

void tst_LoginForm::proxyPortTakesFiveDigits_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("acceptable");
    QTest::newRow("four digits") << "3128"
                                 << "3128" << true;
    QTest::newRow("five digits") << "10000"
                                 << "10000" << true;
    QTest::newRow("highest") << "65535"
                             << "65535" << true;
    // "65536" would exceed 65535, so its fifth digit is refused and "6553" stays.
    QTest::newRow("above the range") << "65536"
                                     << "6553" << true;
    // Likewise "99999": the fifth 9 would give more than 65535.
    QTest::newRow("five nines") << "99999"
                                << "9999" << true;
    // The sixth digit is refused however small the number.
    QTest::newRow("six digits") << "123456"
                                << "12345" << true;
    // Letters are dropped and the digits around them kept: "8a0b8" becomes "808".
    QTest::newRow("letters") << "8a0b8"
                             << "808" << true;
    // "0" can be typed but is not acceptable input: a port must be above zero.
    QTest::newRow("zero") << "0"
                          << "0" << false;
    // The minus sign is refused, so only "1" stays.
    QTest::newRow("sign") << "-1"
                          << "1" << true;
}

void tst_LoginForm::proxyPortTakesFiveDigits()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(bool, acceptable);
    QLineEdit* port = edit("editProxyPort");
    // The field may hold a port from the stored settings, so it is emptied before typing.
    port->clear();
    type(port, typed);
    QCOMPARE(port->text(), shown);
    QCOMPARE(port->hasAcceptableInput(), acceptable);
}

void tst_LoginForm::proxyRecordSavedAndApplied_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::newRow("enabled") << true;
    QTest::newRow("disabled") << false;
}

void tst_LoginForm::proxyRecordSavedAndApplied()
{
    QFETCH(bool, enabled);
    kuNetworkSettings stored;
    stored.proxyHost = QStringLiteral("127.0.0.1");
    stored.proxyPort = 3128;
    stored.proxyUser = QStringLiteral("squid");
    stored.proxyPassword = QStringLiteral("proxy-secret");
    stored.proxyEnabled = enabled;
    // Settings are stored before newForm, so the new form shows them in its fields.
    kuApplication::instance()->setNetworkSettings(stored);
    newForm();
    QCOMPARE(edit("editProxyServer")->text(), stored.proxyHost);
    QCOMPARE(edit("editProxyPort")->text(), QStringLiteral("3128"));
    QCOMPARE(edit("editProxyUsername")->text(), stored.proxyUser);
    QCOMPARE(edit("editProxyPassword")->text(), stored.proxyPassword);
    QCOMPARE(child<QCheckBox>("isEnableProxy")->isChecked(), enabled);

    // A port that differs from the stored 3128 shows that the saved record takes the field's
    // value, not the old one.
    edit("editProxyPort")->setText(QStringLiteral("60000"));
    type(edit("editLogin"), QStringLiteral("demo"));
    type(edit("editPassword"), QStringLiteral("login-secret"));
    // A proxy left from an earlier login must go when the box is cleared.
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 9));
    QStringList logLines;
    {
        // The capture only lasts for this block, so the lines are those logged while the click was
        // handled.
        LogCapture log;
        QTest::mouseClick(acceptButton(), Qt::LeftButton);
        logLines = log.lines();
    }

    const kuNetworkSettings saved = kuApplication::instance()->networkSettings();
    QCOMPARE(saved.proxyEnabled, enabled);
    QCOMPARE(saved.proxyHost, stored.proxyHost);
    QCOMPARE(saved.proxyPort, quint16(60000));
    QCOMPARE(saved.proxyUser, stored.proxyUser);
    QCOMPARE(saved.proxyPassword, stored.proxyPassword);
    // The accept button stays disabled after the click, while the login request runs.
    QVERIFY(!acceptButton()->isEnabled());

    const QNetworkProxy proxy = QNetworkProxy::applicationProxy();
    if (enabled) {
        QCOMPARE(proxy.type(), QNetworkProxy::HttpProxy);
        QCOMPARE(proxy.hostName(), stored.proxyHost);
        QCOMPARE(proxy.port(), quint16(60000));
        QCOMPARE(proxy.user(), stored.proxyUser);
        QCOMPARE(proxy.password(), stored.proxyPassword);
        // The log names the proxy as host:port@user.
        QVERIFY(logLines.join('\n').contains(QStringLiteral("127.0.0.1:60000@squid")));
    } else {
        // Qt keeps a reset application proxy as "no proxy".
        QCOMPARE(proxy.type(), QNetworkProxy::NoProxy);
    }
    // Both the proxy password and the login password contain "secret", so no log line may show
    // either.
    for (const QString& line : qAsConst(logLines)) {
        QVERIFY2(!line.contains(QStringLiteral("secret")), qPrintable(line));
    }
}

// Settings without a "network" block hold no proxy credentials: a proxy the user turns on
// without typing any gets none, and the form says what the proxy wants.
void tst_LoginForm::defaultProxyGetsNoCredentials()
{
    QTemporaryDir dir;
    // The file is named inside an empty temporary directory, so it does not exist and the settings
    // have no network block.
    kuApplication::instance()->loadSettings(dir.filePath(QStringLiteral("missing.vlm")));
    AskingProxy proxy;
    QVERIFY(proxy.isListening());
    // The manager has only the proxied connector, so the login goes out through the application
    // proxy set on accept.
    kuConnectionManager manager(kuConnectionManager::Connectors{QSharedPointer<ProxiedConnector>::create()});
    const auto restore = typedFormOver(manager);
    QVERIFY(edit("editProxyUsername")->text().isEmpty());
    QVERIFY(edit("editProxyPassword")->text().isEmpty());
    child<QCheckBox>("isEnableProxy")->setChecked(true);
    edit("editProxyServer")->setText(QStringLiteral("127.0.0.1"));
    // The form is pointed at the local AskingProxy by its port.
    edit("editProxyPort")->setText(QString::number(proxy.serverPort()));
    QTest::mouseClick(acceptButton(), Qt::LeftButton);
    // The box comes once the proxy has turned the connection down; the wait allows up to 20
    // seconds.
    QTRY_COMPARE_WITH_TIMEOUT(catcher->boxes.size(), 1, 20000);
    QCOMPARE(catcher->boxes.first().text, QStringLiteral("Прокси-сервер 127.0.0.1:%1 требует имя пользователя и "
                                                         "пароль. Укажите их в настройках прокси-сервера.")
                                                  .arg(proxy.serverPort()));
    QCOMPARE(proxy.asked, QByteArrayList{QByteArray()});
}

void tst_LoginForm::loginOutcome_data()
{
    QTest::addColumn<bool>("shown");
    QTest::addColumn<int>("winType");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("priority");
    QTest::addColumn<int>("box"); // -1: none
    QTest::addColumn<bool>("accepted");

    const QString refused = QStringLiteral("Неверное имя пользователя или пароль.");
    const QString network = QStringLiteral("Ошибка сетевого доступа.");
    const int none = -1;
    // The plain success row: no message, priority 0, no box and the form accepted.
    QTest::newRow("accepted") << true << 1000 << "" << 0 << none << true;
    // Priorities 1 to 4 with a message give an information box, and the login is still accepted.
    for (int level = 1; level <= 4; ++level)
        QTest::addRow("notice %d", level)
                << true << 1000 << "Торги начнутся в 10:00" << level << int(QMessageBox::Information) << true;
    // A refusal, priority 5, gives a critical box and no acceptance.
    QTest::newRow("refused") << true << 1000 << refused << 5 << int(QMessageBox::Critical) << false;
    QTest::newRow("no usable reply") << true << 1000 << network << 7 << int(QMessageBox::Critical) << false;
    // A message at a priority not listed above is also shown as a critical error.
    QTest::newRow("other level") << true << 1000 << network << 0 << int(QMessageBox::Critical) << false;
    // These two rows fail the login without any box.
    QTest::newRow("order book error") << true << 10 << refused << 5 << none << false;
    QTest::newRow("empty instrument list error") << true << 1001 << "" << 0 << none << false;
    // A re-login after a broken connection runs with the form hidden.
    QTest::newRow("hidden, accepted") << false << 1000 << "" << 0 << none << true;
    QTest::newRow("hidden, refused") << false << 1000 << refused << 5 << int(QMessageBox::Critical) << false;
}

void tst_LoginForm::loginOutcome()
{
    QFETCH(bool, shown);
    QFETCH(int, winType);
    QFETCH(QString, message);
    QFETCH(int, priority);
    QFETCH(int, box);
    QFETCH(bool, accepted);

    // A hidden form stands for a re-login after a broken connection.
    form->setVisible(shown);
    type(edit("editLogin"), QStringLiteral("demo"));
    type(edit("editPassword"), QStringLiteral("secret"));
    acceptButton()->setEnabled(false); // as while the request runs
    QSignalSpy acceptance(form.data(), &QDialog::accepted);

    // The slot is called directly instead of waiting for a server reply.
    form->slot_onAuthorized(WinType(winType), message, priority);

    QCOMPARE(catcher->boxes.size(), box == -1 ? 0 : 1);
    if (box != -1) {
        QCOMPARE(int(catcher->boxes.first().icon), box);
        QCOMPARE(catcher->boxes.first().text, message);
    }
    QCOMPARE(acceptance.count(), accepted ? 1 : 0);
    QCOMPARE(form->result(), 0); // the signal only: no event loop is left
    // The form's expected visibility follows from the row. A refusal shows it even if it was
    // hidden: "hidden, refused" ends visible. With neither acceptance nor a critical box, as in
    // "order book error", it stays as it was, so a shown form stays shown. An accepted form is
    // hidden.
    const bool refusal = box == QMessageBox::Critical;
    const bool untouched = !accepted && !refusal;
    QCOMPARE(form->isVisible(), refusal || (untouched && shown));
    // Only a refusal clears the password; every other outcome keeps it.
    QCOMPARE(edit("editPassword")->text(), refusal ? QString() : QStringLiteral("secret"));
    // A refusal cleared the password: Return must not send an empty one.
    QCOMPARE(acceptButton()->isEnabled(), accepted);
    // The user name is never cleared and stays upper-cased.
    QCOMPARE(edit("editLogin")->text(), QStringLiteral("DEMO"));
}

void tst_LoginForm::hiddenReloginOutcome_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("sinceBreakMs");
    QTest::addColumn<QString>("box"); // empty: tried again, hidden

    // One minute after the break, well below the 600000 ms limit set in hiddenReloginOutcome.
    const int early = 60000;
    // The windows stopped at the break, 50 s before the hand-over: a refusal says so too.
    const QString givenUp =
            QStringLiteral("Соединение с сервером не восстановлено с 20:07. Данные в окнах — на это время.");
    const QList<QPair<int, QString>> refusals{
            {5, "Неверное имя пользователя или пароль."},
            {6, "Счет заблокирован. Пожалуйста, свяжитесь с менеджером Бренхольт."},
            {8, "Отсутствует информация о денежном счете. Пожалуйста, свяжитесь с менеджером Бренхольт."},
            {12, "Неверный идентификатор связанного счета. Пожалуйста, свяжитесь с менеджером Бренхольт."}};
    for (const auto& refusal : refusals) {
        // For a refusal the box gives the refusal text first, then the given-up notice on the next
        // line.
        QTest::addRow("refused, code %d", refusal.first)
                << errorReply(refusal.first) << early << refusal.second + '\n' + givenUp;
    }
    // The server's own trouble, as while it restarts, may pass.
    for (int code : {7, 9, 11, 99, 0})
        QTest::addRow("server trouble, code %d", code) << errorReply(code) << early << QString();
    QTest::newRow("no reply") << QByteArray() << early << QString();
    // The ten minutes count from the break.
    QTest::newRow("code 99, 9:59 after the break") << errorReply(99) << 599999 << QString();
    // The form that comes back says why the last try failed.
    QTest::newRow("code 99, 10:00 after the break")
            << errorReply(99) << 600000 << givenUp + "\nОшибка БД. Пожалуйста, свяжитесь с Бренхольт.";
    QTest::newRow("no reply, 10:00 after the break")
            << QByteArray() << 600000 << givenUp + "\nОшибка сетевого доступа.";
    // A refusal at the limit keeps the refusal-first order of the early rows.
    QTest::newRow("refused, 10:00 after the break")
            << errorReply(5) << 600000 << "Неверное имя пользователя или пароль.\n" + givenUp;
}

// A lost session on a single plug-in: the form logs in again hidden, and the reply decides.
void tst_LoginForm::hiddenReloginOutcome()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, sinceBreakMs);
    QFETCH(QString, box);

    const auto connector = QSharedPointer<RecordingConnector>::create(QStringLiteral("Основной сервер"));
    kuConnectionManager manager(kuConnectionManager::Connectors{connector});
    // The manager reads time from this variable through the clock set below, so each case sets the
    // time since the break by hand.
    qint64 now = 0;
    manager.setClock([&now] { return now; });
    // The third argument, 600000 ms, is the limit the data rows count against.
    manager.setReloginTimings(1, 1, 600000);
    const auto restore = typedFormOver(manager);

    // The break happens at time 0, so sinceBreakMs is also the time since the break.
    breakSession(manager, now);
    // The second connection is the hidden re-login after the first one broke.
    QTRY_COMPARE(connector->made.size(), 2);
    RecordingConn* second = connector->made.last();
    QCOMPARE(second->count("authorize"), 1);
    // The re-login sends the user name upper-cased and the password typed in the form.
    QVERIFY(second->requests.first().startsWith(QStringLiteral("authorize DEMO secret ")));
    QVERIFY(!form->isVisible());

    // The clock is moved on before the reply, so the reply is judged at the time the row gives.
    now = sinceBreakMs;
    emit second->on_receivedAuthorizedData(reply);
    if (box.isEmpty()) {
        QVERIFY(catcher->boxes.isEmpty());
        QVERIFY(!form->isVisible());
        QVERIFY(manager.isRestoring());
        // A third connection means the manager tried again, and it sent one authorize request.
        QTRY_COMPARE(connector->made.size(), 3);
        QCOMPARE(connector->made.last()->count("authorize"), 1);
        return;
    }
    QCOMPARE(catcher->boxes.size(), 1);
    QCOMPARE(catcher->boxes.first().icon, QMessageBox::Critical);
    QCOMPARE(catcher->boxes.first().text, box);
    QVERIFY(form->isVisible());
    // After giving up, the manager is no longer restoring, has no re-login scheduled and made no
    // third connection.
    QVERIFY(!manager.isRestoring());
    QVERIFY(!manager.isReloginScheduled());
    QCOMPARE(connector->made.size(), 2);
}

// A session that another login of the user closes a second time is not retaken: the form
// comes back with why and since when the windows' data are old, for a login by hand on the
// server the user chose, not on the one the re-login went round to.
void tst_LoginForm::sessionTakenOverBringsTheFormBack()
{
    const auto connector = QSharedPointer<PluginConnector>::create(QStringLiteral("Основной сервер"), 10);
    const auto spare = QSharedPointer<PluginConnector>::create(QStringLiteral("Резервный сервер"), 5);
    kuConnectionManager manager(kuConnectionManager::Connectors{connector, spare});
    const auto restore = typedFormOver(manager);
    auto* servers = child<QComboBox>("comboServers");
    QCOMPARE(servers->currentText(), QStringLiteral("Основной сервер"));
    // Each round gives the connection a new session name, brings it up, then takes it down with
    // the session lost to another login.
    for (int session = 1; session <= 2; ++session) {
        auto* conn = qobject_cast<PluginConn*>(manager.connection().data());
        QVERIFY(conn);
        conn->session = QStringLiteral("S%1").arg(session);
        emit conn->on_connStatusChange(true);
        emit conn->on_pollHealth(true);
        // The server time is 11:05 in the first round and 12:05 in the second; the box at the end
        // uses the last one.
        setServerTime(QTime(10 + session, 5, 0));
        emit conn->on_pollHealth(false);
        emit conn->on_connStatusChange(false);
        emit conn->on_sessionLost(slOtherLogin);
        emit conn->on_brokenConnection();
        // Only after the first loss is the session taken back, hidden, through the spare server.
        if (session == 1) {
            // The first time the session is taken back, hidden, on the other server.
            QTRY_COMPARE(spare->made.size(), 1);
            QCOMPARE(spare->made.last()->count("authorize"), 1);
            QVERIFY(!form->isVisible());
        }
    }
    // After the second loss the form comes back with one critical box and an empty password.
    QTRY_VERIFY(form->isVisible());
    QCOMPARE(catcher->boxes.size(), 1);
    QCOMPARE(catcher->boxes.first().icon, QMessageBox::Critical);
    QCOMPARE(catcher->boxes.first().text,
             QStringLiteral("Сессия закрыта: этот пользователь вошел с другого терминала.\n"
                            "Данные в окнах — на 12:05."));
    QCOMPARE(edit("editPassword")->text(), QString());
    // Neither connector made another connection, and the chosen server in the combo box is still
    // the main one.
    QCOMPARE(connector->made.size(), 1);
    QCOMPARE(spare->made.size(), 1);
    QVERIFY(!manager.isRestoring());
    QCOMPARE(servers->currentText(), QStringLiteral("Основной сервер"));
    QCOMPARE(manager.connection()->objectName(), QStringLiteral("Основной сервер"));
}

void tst_LoginForm::connectionErrorReEnablesTheButton_data()
{
    QTest::addColumn<QString>("message");
    QTest::newRow("with text") << "Не удалось подключиться к выбранному серверу. Пожалуйста, выберите другой сервер...";
    QTest::newRow("empty") << "";
}

void tst_LoginForm::connectionErrorReEnablesTheButton()
{
    QFETCH(QString, message);
    form->show();
    type(edit("editLogin"), QStringLiteral("demo"));
    type(edit("editPassword"), QStringLiteral("secret"));
    acceptButton()->setEnabled(false);
    // The signal is emitted on the process's manager, which the form is listening to.
    emit kuConnectionManager::instance()->connectError(message);
    // An empty message raises no box, but in both rows OK is enabled again and the form stays up.
    QCOMPARE(catcher->boxes.size(), message.isEmpty() ? 0 : 1);
    if (!message.isEmpty()) {
        QCOMPARE(catcher->boxes.first().icon, QMessageBox::Critical);
        QCOMPARE(catcher->boxes.first().text, message);
    }
    QVERIFY(acceptButton()->isEnabled());
    QVERIFY(form->isVisible());
}

// Shown again over a main window that is already up, it comes to the front.
void tst_LoginForm::shownAgainOverTheMainWindow()
{
    QMainWindow main;
    main.show();
    main.activateWindow();
    // Window activation goes through the window system, so QTRY waits for it.
    QTRY_COMPARE(QApplication::activeWindow(), &main);
    form->show();
    QTRY_COMPARE(QApplication::activeWindow(), form.data());
    // The first round only brings the form up; the case checks that, after being hidden and with
    // the main window active again, the form comes to the front once more.
    form->hide();
    main.activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), &main);
    form->show();
    QTRY_COMPARE(QApplication::activeWindow(), form.data());
}

void tst_LoginForm::languageChangeKeepsTheFields()
{
    QLineEdit* port = edit("editProxyPort");
    port->setText(QStringLiteral("3128"));
    type(edit("editLogin"), QStringLiteral("demo"));
    // The label and the window title are blanked so that a retranslation shows in them.
    child<QLabel>("labelUsername")->setText(QString());
    form->setWindowTitle(QString());

    // sendEvent delivers the event at once, so the checks below see its effect.
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(form, &change);

    QCOMPARE(child<QLabel>("labelUsername")->text(), QStringLiteral("Пользователь:"));
    QCOMPARE(form->windowTitle(), QStringLiteral("Авторизация"));
    // Retranslation restores the texts but leaves what the user typed in the fields.
    QCOMPARE(port->text(), QStringLiteral("3128"));
    QCOMPARE(edit("editLogin")->text(), QStringLiteral("DEMO"));
}

LOGINFORM_TEST_MAIN(tst_LoginForm)

#include "tst_loginform.moc"
