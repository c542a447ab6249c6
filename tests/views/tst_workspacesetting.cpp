#include "kuaccessdb.h"
#include "kuapplication.h"
#include "kuclient.h"
#include "kulogging.h"
#include "kumigration.h"
#include "kupendingfile.h"
#include "kuqueuedmessagetoolbar.h"
#include "kuqueuedmessagewidget.h"
#include "kusettingshash.h"
#include "kutableview.h"
#include "kutabwidget.h"
#include "kuworkspace.h"
#include "kuworkspacesavesetting.h"
#include "kuworkspacesetting.h"
#include "kuworkspacesettingmodel.h"
#include "kuworkspacesettingproxymodel.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "../common/diskspace.h"
#include "../common/fulldiskvfs.h"
#include "../common/scopedfolder.h"

namespace {

// While it lives, answers the modal dialogs: the save dialog is filled and
// closed as told, a message box gets 'answer' (or its only button; NoButton: Return) and
// its text is kept. A save dialog still open after its OK, or shown again (it refused the
// path, or the save failed), is cancelled, and the path it shows then is kept.
class ModalAnswers
{
public:
    ModalAnswers(QString path, QString description, bool accept, QMessageBox::StandardButton answer = QMessageBox::Ok)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [=] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible())
                return;
            if (auto* save = qobject_cast<kuWorkspaceSaveSetting*>(modal)) {
                if (save == m_filled) {
                    if (!m_accepting) {
                        stayedOpen = true;
                        pathShownAgain = save->findChild<QLineEdit*>("pathSetting")->text();
                        save->reject();
                    }
                    return;
                }
                m_filled = save;
                save->findChild<QLineEdit*>("pathSetting")->setText(path);
                save->findChild<QPlainTextEdit*>("descriptionText")->setPlainText(description);
                if (!accept) {
                    save->reject();
                    return;
                }
                // Queued: OK may ask a question of its own, which this timer answers.
                m_accepting = true;
                QTimer::singleShot(0, save, [this, save] {
                    m_accepting = false;
                    save->accept();
                });
            } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                texts << box->text().trimmed();
                if (answer == QMessageBox::NoButton) {
                    QTest::keyClick(box, Qt::Key_Return);
                    return;
                }
                QAbstractButton* button = box->button(answer);
                (button ? button : box->buttons().value(0))->click();
            }
        });
        m_timer.start(5);
    }

    QStringList texts;
    bool stayedOpen = false;
    QString pathShownAgain;

private:
    QTimer m_timer;
    QPointer<kuWorkspaceSaveSetting> m_filled;
    bool m_accepting = false;
};

// Rows of table settings as "path | description | active", by path.
QStringList tableRows()
{
    kuAccessDB db;
    const QVariantList values = db.execute("select path, description, active_flag, hash from settings");
    QStringList rows;
    for (int i = 0; i + 3 < values.size(); i += 4) {
        const QString path = values.at(i).toString();
        // Every row is keyed by the one hash form.
        if (values.at(i + 3).toString() != settingsHash(path))
            rows << "bad key: " + path;
        rows << QFileInfo(path).fileName() + " | " + values.at(i + 1).toString() + " | " + values.at(i + 2).toString();
    }
    rows.sort();
    return rows;
}

bool put(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

QString defaultRow(bool active)
{
    return QFileInfo(kuApplication::defaultSettingsFile()).fileName() + " | Настройки по умолчанию | " +
           QString::number(active ? 1 : 0);
}

} // namespace

class tst_WorkspaceSetting : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void append_data();
    void append();
    void replaceRefreshesTheList();
    void saveFails_data();
    void saveFails();
    void latestSaveOutcomeStands();
    void replaceOrRefuse_data();
    void replaceOrRefuse();
    void replaceQuestionBlocksTheSaveDialog();
    void saveDialog_data();
    void saveDialog();
    void load_data();
    void load();
    void remove_data();
    void remove();
    void missingFileRow();
    void interruptedSave_data();
    void interruptedSave();
    void interruptedCloseSave_data();
    void interruptedCloseSave();
    void cleanupTestCase();

private:
    QString pathOf(const QString& name) const { return m_dir.filePath(name); }
    // The texts of the boxes it showed; a question about replacing a file gets answer.
    QStringList appendVia(kuWorkspaceSetting& dialog, const QString& path, const QString& description,
                          QMessageBox::StandardButton answer = QMessageBox::Yes);
    // The proxy row showing that path; invalid when none.
    QModelIndex rowOf(kuWorkspaceSetting& dialog, const QString& path) const;

    QTemporaryDir m_dir;
    QPointer<kuClient> m_client;
};

void tst_WorkspaceSetting::initTestCase()
{
    QVERIFY(updateDatabaseSchema());
    m_client = kuClient::createInstance();
    // As the main window wires it once logged in: the title names the file written or read.
    connect(kuApplication::instance(), &kuApplication::on_saveAppSettings, m_client,
            QOverload<QString>::of(&kuClient::setTitle));
    connect(kuApplication::instance(), &kuApplication::on_loadAppSettings, m_client,
            QOverload<QString>::of(&kuClient::setTitle));
}

void tst_WorkspaceSetting::init()
{
    kuAccessDB db;
    QVERIFY(db.executeNonQuery("delete from settings where path<>?1;", {kuApplication::defaultSettingsFile()}));
    QVERIFY(db.executeNonQuery("begin immediate transaction;update settings set active_flag=1;commit;"));
    m_client->currentWorkSpace()->messageBar()->messageWidget()->clear();
}

QStringList tst_WorkspaceSetting::appendVia(kuWorkspaceSetting& dialog, const QString& path, const QString& description,
                                            QMessageBox::StandardButton answer)
{
    ModalAnswers answers(path, description, true, answer);
    dialog.appendSetting();
    return answers.texts;
}

QModelIndex tst_WorkspaceSetting::rowOf(kuWorkspaceSetting& dialog, const QString& path) const
{
    const QAbstractItemModel* model = dialog.proxyModel();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 2);
        if (index.data(kuWorkspaceSettingModel::PathRole).toString() == path)
            return index;
    }
    return QModelIndex();
}

void tst_WorkspaceSetting::append_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    QTest::newRow("plain") << "main.vlm"
                           << "Основная";
    QTest::newRow("apostrophes, two lines") << "it's mine.vlm"
                                            << "O'Neil's\nвторая строка";
}

// Written with the layout, recorded as the one active row, shown, and made the file in use.
void tst_WorkspaceSetting::append()
{
    QFETCH(QString, name);
    QFETCH(QString, description);
    const QString path = pathOf(name);
    kuWorkspaceSetting dialog;
    appendVia(dialog, path, description);

    QCOMPARE(tableRows(), (QStringList{defaultRow(false), name + " | " + description + " | 1"}));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    kuAccessDB db;
    QCOMPARE(db.execute("select content from settings where hash=?1", {settingsHash(path)}).value(0).toString(),
             QString::fromLatin1(file.readAll().toHex()));
    QPointer<kuApplication> app = kuApplication::instance();
    QCOMPARE(app->settingsFilePath(), path);
    QVERIFY(app->appSettings().value("application").toObject().contains("tabs"));
    QVERIFY(m_client->windowTitle().endsWith(" - " + path));
    QCOMPARE(m_client->currentWorkSpace()->messageBar()->messageWidget()->currentMessage().text,
             QStringLiteral("Настройки успешно сохранены"));
    const QModelIndex row = rowOf(dialog, path);
    QVERIFY(row.isValid());
    QCOMPARE(row.data(kuWorkspaceSettingModel::DescriptionRole).toString(), description);
    QCOMPARE(row.data().toString(), QFileInfo(path).baseName());
    QVERIFY(row.siblingAtColumn(1).data(kuWorkspaceSettingModel::ActiveRole).toBool());
    QVERIFY(!row.siblingAtColumn(1).data(Qt::DecorationRole).isNull());
    QCOMPARE(dialog.proxyModel()->rowCount(), 2);

    // Cancelling the save dialog writes nothing.
    {
        ModalAnswers answers(pathOf("other.vlm"), "x", false);
        dialog.appendSetting();
    }
    QVERIFY(!QFile::exists(pathOf("other.vlm")));
    QCOMPARE(tableRows().size(), 2);
}

// The same path again replaces its row; the list shows the new description and mark at once.
void tst_WorkspaceSetting::replaceRefreshesTheList()
{
    const QString first = pathOf("a.vlm");
    const QString second = pathOf("b.vlm");
    kuWorkspaceSetting dialog;
    appendVia(dialog, first, "первое");
    appendVia(dialog, second, "второе");
    // Asked once, before anything is written.
    QCOMPARE(appendVia(dialog, first, "заменено"),
             QStringList{"Файл " + first + " уже существует. Заменить его сохраняемыми настройками?"});
    QCOMPARE(tableRows(), (QStringList{defaultRow(false), "a.vlm | заменено | 1", "b.vlm | второе | 0"}));
    QCOMPARE(rowOf(dialog, first).data(kuWorkspaceSettingModel::DescriptionRole).toString(),
             QStringLiteral("заменено"));
    QVERIFY(rowOf(dialog, first).data(kuWorkspaceSettingModel::ActiveRole).toBool());
    QVERIFY(!rowOf(dialog, second).data(kuWorkspaceSettingModel::ActiveRole).toBool());
    QCOMPARE(kuApplication::instance()->settingsFilePath(), first);
}

void tst_WorkspaceSetting::saveFails_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no such folder") << "no such folder/x.vlm"
                                    << "папки " + pathOf("no such folder") + " нет";
    QTest::newRow("a folder") << "" << m_dir.path() + " — это папка, а не файл";
    QTest::newRow("layout over the limit") << "big.vlm"
                                           << "рабочее пространство занимает ";
    QTest::newRow("full disk, over a saved layout") << "full.vlm"
                                                    << "недостаточно места на диске";
    // The file fits, its row (the layout again, as hex) does not.
    QTest::newRow("the database refuses the row") << "refused.vlm"
                                                  << "недостаточно места на диске";
    QTest::newRow("the database refuses the row, over a saved layout") << "refused over.vlm"
                                                                       << "недостаточно места на диске";
}

// Nothing is written or recorded, the message says why and stays until it is closed, the
// title and a file that was there stay as they were, and the save dialog comes back with
// the path as typed. The close with Yes then writes the file in use, which the title names.
void tst_WorkspaceSetting::saveFails()
{
    QFETCH(QString, target);
    QFETCH(QString, reason);
    const QString inUse = kuApplication::instance()->settingsFilePath();
    const QString title = m_client->windowTitle();
    const QString path = target.isEmpty() ? m_dir.path() : pathOf(target);
    const bool existing = target == "full.vlm" || target == "refused over.vlm";
    const bool refused = target.startsWith("refused");
    if (existing) {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        QVERIFY(old.write("the layout saved before") > 0);
    }
    kuTabWidget* tabs = m_client->tabWidget();
    const QString name = tabs->tabName(0);
    if (target == "big.vlm")
        tabs->setTabName(0, QString(int(kuApplication::maxSettingsBytes), QLatin1Char('x')));
    kuWorkspaceSetting dialog;
    {
        std::optional<SpaceLeft> space;
        std::optional<FullDiskVfs> database;
        if (target == "full.vlm")
            space.emplace(100);
        if (refused) {
            database.emplace();
            FullDiskVfs::full = true;
        }
        ModalAnswers answers(path, "x", true);
        dialog.appendSetting();
        QVERIFY(answers.stayedOpen);
        QCOMPARE(answers.pathShownAgain, path);
    }
    tabs->setTabName(0, name);
    QCOMPARE(tableRows(), QStringList{defaultRow(true)});
    QCOMPARE(m_client->windowTitle(), title);
    const kuQueuedMessage shown = m_client->currentWorkSpace()->messageBar()->messageWidget()->currentMessage();
    const QString message = shown.text;
    QVERIFY2(message.startsWith("Не удалось сохранить настройки в файл " + path + ": " + reason), qPrintable(message));
    QCOMPARE(shown.timeout, 0);
    QCOMPARE(kuApplication::instance()->settingsFilePath(), inUse);
    QCOMPARE(QFileInfo(path).isDir(), target.isEmpty());
    QFile file(path);
    if (existing) {
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("the layout saved before"));
        QCOMPARE(QDir(m_dir.path()).entryList({target + "*"}, QDir::Files), QStringList{target});
    } else if (!target.isEmpty()) {
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList({target + "*"}, QDir::Files), QStringList());
    }
    file.close();
    if (refused) {
        QFile::remove(inUse);
        m_client->setCloseWaitMs(0);
        m_client->setLayoutRestored(true);
        m_client->show();
        {
            ModalAnswers answers(QString(), QString(), false, QMessageBox::Yes);
            m_client->close();
            QCOMPARE(answers.texts, QStringList{"Сохранить рабочее пространство?"});
        }
        m_client->setLayoutRestored(false);
        QJsonObject root;
        QVERIFY(kuApplication::readSettingsFile(inUse, &root));
        QVERIFY(root.value("application").toObject().contains("tabs"));
        QCOMPARE(QFileInfo::exists(path), existing);
        if (existing) {
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("the layout saved before"));
            file.close();
        }
    }
    if (existing)
        QVERIFY(file.remove());
}

// The bar tells the outcome of the latest save: a second failure names the second file in
// place of the first, a success takes the place of the failure.
void tst_WorkspaceSetting::latestSaveOutcomeStands()
{
    kuQueuedMessageWidget* bar = m_client->currentWorkSpace()->messageBar()->messageWidget();
    kuWorkspaceSetting dialog;
    auto failed = [this](const char* name) {
        return QStringLiteral("Не удалось сохранить настройки в файл %1: папки %2 нет")
                .arg(pathOf(QStringLiteral("no such folder/") + name), pathOf("no such folder"));
    };
    appendVia(dialog, pathOf("no such folder/a.vlm"), "x");
    QCOMPARE(bar->count(), 1);
    QVERIFY2(bar->currentMessage().text.startsWith(failed("a.vlm")), qPrintable(bar->currentMessage().text));
    appendVia(dialog, pathOf("no such folder/b.vlm"), "x");
    QCOMPARE(bar->count(), 1);
    QVERIFY2(bar->currentMessage().text.startsWith(failed("b.vlm")), qPrintable(bar->currentMessage().text));
    appendVia(dialog, pathOf("saved at last.vlm"), "x");
    QCOMPARE(bar->count(), 1);
    QCOMPARE(bar->currentMessage().text, QStringLiteral("Настройки успешно сохранены"));
    QCOMPARE(bar->currentMessage().timeout, 5000);
}

void tst_WorkspaceSetting::replaceOrRefuse_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("said");
    QTest::newRow("a saved layout, replaced")
            << "saved.vlm" << int(QMessageBox::Yes) << "Файл %1 уже существует. Заменить его сохраняемыми настройками?";
    QTest::newRow("a saved layout, kept")
            << "saved.vlm" << int(QMessageBox::No) << "Файл %1 уже существует. Заменить его сохраняемыми настройками?";
    QTest::newRow("the database") << "Velmoran.db" << int(QMessageBox::Yes)
                                  << "%1 — файл базы данных программы. Настройки в него не сохраняются: "
                                     "укажите другой файл.";
    QTest::newRow("the database's journal")
            << "Velmoran.db-wal" << int(QMessageBox::Yes)
            << "%1 — файл журнала базы данных программы. Настройки в него не сохраняются: укажите другой файл.";
    QTest::newRow("a log file") << "log" << int(QMessageBox::Yes)
                                << "%1 — файл журнала работы программы. Настройки в него не сохраняются: "
                                   "укажите другой файл.";
    QTest::newRow("a link to the log") << "log link" << int(QMessageBox::Yes)
                                       << "%1 — файл журнала работы программы. Настройки в него не сохраняются: "
                                          "укажите другой файл.";
}

// A file that is there is written over only when the user says so, and the program's own
// files never: the dialog says why and stays open for another name.
void tst_WorkspaceSetting::replaceOrRefuse()
{
    QFETCH(QString, target);
    QFETCH(int, answer);
    QFETCH(QString, said);
    kuWorkspaceSetting dialog;
    QString path = target.startsWith("Velmoran.db") ? kuApplication::configPath() + "/" + target : pathOf(target);
    // Refused by its name in a log folder, whether today's file is there yet or not.
    std::optional<ScopedFolder> logs;
    if (target.startsWith("log")) {
        QVERIFY(logs.emplace(userLogFolder()).ok());
        path = logFilePath(userLogFolder(), QDate::currentDate());
    }
    if (target == "log link") {
        QFile log(path);
        QVERIFY(log.open(QIODevice::WriteOnly));
        QVERIFY(log.write("2025-05-12 10:00:00.000 [1] info Velmoran - started\n") > 0);
        log.close();
        QVERIFY(QFile::link(path, pathOf("loglink.vlm")));
        path = pathOf("loglink.vlm");
    }
    if (target == "saved.vlm")
        appendVia(dialog, path, "сохранённая");
    const QStringList rows = tableRows();
    const QString title = m_client->windowTitle();
    QFile file(path);
    const bool existed = file.exists();
    const QByteArray before = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    file.close();

    ModalAnswers answers(path, "новая", true, QMessageBox::StandardButton(answer));
    dialog.appendSetting();
    QCOMPARE(answers.texts, QStringList{said.arg(path)});
    const bool replaced = target == "saved.vlm" && answer == QMessageBox::Yes;
    QCOMPARE(answers.stayedOpen, !replaced);
    QCOMPARE(file.exists(), existed);
    if (replaced) {
        QCOMPARE(tableRows(), (QStringList{defaultRow(false), "saved.vlm | новая | 1"}));
        QVERIFY(kuApplication::readSettingsFile(path, nullptr));
        return;
    }
    QCOMPARE(tableRows(), rows);
    QCOMPARE(m_client->windowTitle(), title);
    if (existed) {
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
    }
    if (target == "log link")
        QVERIFY(QFile::remove(path));
    QCOMPARE(databaseVersion(), kuSchemaVersion);
}

// The replace question belongs to the save dialog: modal to it, so neither another OK nor a click on
// the dialog gets through while it is open; and a "Да" said while the path changed all the same saves
// nothing, neither to the file asked about nor to the one now shown.
void tst_WorkspaceSetting::replaceQuestionBlocksTheSaveDialog()
{
    kuWorkspaceSetting dialog;
    const QString path = pathOf("saved.vlm");
    appendVia(dialog, path, "сохранённая");
    const QStringList rows = tableRows();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    QPointer<kuWorkspaceSaveSetting> save;
    QStringList questions;
    bool ownedBySave = false;
    Qt::WindowModality modality = Qt::NonModal;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* shown = qobject_cast<kuWorkspaceSaveSetting*>(modal)) {
            if (shown == save) {
                shown->reject(); // refused, and shown again: done
                return;
            }
            save = shown;
            shown->findChild<QLineEdit*>("pathSetting")->setText(path);
            QTimer::singleShot(0, shown, [shown] { shown->accept(); });
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            questions << box->text().trimmed();
            ownedBySave = box->parentWidget() == save;
            modality = box->windowModality();
            if (questions.size() == 1) {
                QPushButton* ok = save->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
                QTest::mouseClick(save->windowHandle(), Qt::LeftButton, {}, ok->mapTo(save, ok->rect().center()));
                save->accept();
                save->findChild<QLineEdit*>("pathSetting")->setText(pathOf("other.vlm"));
            }
            box->button(QMessageBox::Yes)->click();
        }
    });
    timer.start(5);
    dialog.appendSetting();
    QCOMPARE(questions, QStringList{"Файл " + path + " уже существует. Заменить его сохраняемыми настройками?"});
    QVERIFY(ownedBySave);
    QCOMPARE(modality, Qt::WindowModal);
    QVERIFY(!QFile::exists(pathOf("other.vlm")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    QCOMPARE(tableRows(), rows);
}

// The path is typed or chosen, and OK waits for one; a bare name goes to the settings folder.
void tst_WorkspaceSetting::saveDialog_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("path");
    QTest::newRow("nothing") << QString() << QString();
    QTest::newRow("blanks") << "   " << QString();
    QTest::newRow("full path") << pathOf("typed.vlm") << pathOf("typed.vlm");
    QTest::newRow("bare name") << " mine.vlm " << kuApplication::configPath() + "/mine.vlm";
    // A settings file all the same: the extension the browse filter shows is added.
    QTest::newRow("no extension") << "mine" << kuApplication::configPath() + "/mine.vlm";
    QTest::newRow("full path, no extension") << pathOf("typed") << pathOf("typed.vlm");
    QTest::newRow("ends with a dot") << pathOf("typed.") << pathOf("typed.vlm");
    QTest::newRow("another extension") << pathOf("typed.json") << pathOf("typed.json");
    // What is there is meant as it is: a folder is refused as one when saving.
    QTest::newRow("a folder") << m_dir.path() << m_dir.path();
}

void tst_WorkspaceSetting::saveDialog()
{
    QFETCH(QString, typed);
    QFETCH(QString, path);
    kuWorkspaceSaveSetting dialog;
    auto* edit = dialog.findChild<QLineEdit*>("pathSetting");
    QPushButton* ok = dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok);
    QVERIFY(!ok->isEnabled());
    QVERIFY(!edit->isReadOnly());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    edit->setFocus();
    QTest::keyClicks(edit, typed);
    QCOMPARE(edit->text(), typed);
    QCOMPARE(dialog.filePath(), path);
    QCOMPARE(ok->isEnabled(), !path.isEmpty());
    QTest::mouseClick(ok, Qt::LeftButton);
    QCOMPARE(dialog.result(), path.isEmpty() ? int(QDialog::Rejected) : int(QDialog::Accepted));
    QCOMPARE(dialog.isVisible(), path.isEmpty());
}

void tst_WorkspaceSetting::load_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("error");
    const int ok = QMessageBox::Ok;
    QTest::newRow("loaded") << "none" << ok << QString();
    // Return answers the question with Ok: the user asked to load it.
    QTest::newRow("loaded with Return") << "none" << int(QMessageBox::NoButton) << QString();
    QTest::newRow("declined") << "none" << int(QMessageBox::Cancel) << QString();
    QTest::newRow("file gone") << "remove file" << ok << "Не удалось загрузить настройки из файла ";
    QTest::newRow("file damaged") << "damage file" << ok << "Файл настроек ";
    QTest::newRow("row gone") << "remove row" << ok << "Не удалось выбрать настройку ";
}

// Only a readable settings file whose row really became the active one is handed back.
void tst_WorkspaceSetting::load()
{
    QFETCH(QString, change);
    QFETCH(int, answer);
    QFETCH(QString, error);
    const QString path = pathOf("it's the one.vlm");
    const QString other = pathOf("other.vlm");
    kuWorkspaceSetting dialog;
    appendVia(dialog, path, "загружаемая");
    appendVia(dialog, other, "активная");
    const QModelIndex row = rowOf(dialog, path);
    QVERIFY(row.isValid());
    dialog.view()->setCurrentIndex(row);

    if (change == "remove file") {
        QVERIFY(QFile::remove(path));
    } else if (change == "damage file") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not binary json");
    } else if (change == "remove row") {
        kuAccessDB db;
        QVERIFY(db.executeNonQuery("delete from settings where hash=?1", {settingsHash(path)}));
    }

    const bool loads = error.isEmpty() && answer != QMessageBox::Cancel;
    {
        ModalAnswers answers(QString(), QString(), true, QMessageBox::StandardButton(answer));
        dialog.slot_loadSetting();
        QCOMPARE(answers.texts.value(0), QStringLiteral("Будет загружена выбранная настройка. Продолжить?"));
        QCOMPARE(answers.texts.size(), error.isEmpty() ? 1 : 2);
        if (!error.isEmpty())
            QVERIFY(answers.texts.last().startsWith(error + path));
        if (change == "damage file") {
            // Set aside beside itself, the bytes kept; the message names both files.
            const QStringList aside = QDir(m_dir.path()).entryList({"it's the one.damaged-*.vlm"});
            QCOMPARE(aside.size(), 1);
            QVERIFY(answers.texts.last().contains(pathOf(aside.first())));
            QFile kept(pathOf(aside.first()));
            QVERIFY(kept.open(QIODevice::ReadOnly));
            QCOMPARE(kept.readAll(), QByteArray("not binary json"));
            QVERIFY(!QFile::exists(path));
            // The list follows: no row for the name that is gone, the row under the new one.
            QVERIFY(!rowOf(dialog, path).isValid());
            const QModelIndex moved = rowOf(dialog, pathOf(aside.first()));
            QVERIFY(moved.isValid());
            QVERIFY(moved.data(kuWorkspaceSettingModel::ExistsRole).toBool());
            QCOMPARE(moved.data(kuWorkspaceSettingModel::DescriptionRole).toString(), QStringLiteral("загружаемая"));
            QVERIFY(!moved.data(kuWorkspaceSettingModel::ActiveRole).toBool());
        }
    }
    QCOMPARE(dialog.result(), loads ? int(QDialog::Accepted) : int(QDialog::Rejected));
    QCOMPARE(dialog.loadedPath(), loads ? path : QString());
    kuAccessDB db;
    QCOMPARE(db.execute("select path from settings where active_flag=1"), QVariantList{loads ? path : other});
}

void tst_WorkspaceSetting::remove_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("confirmed") << int(QMessageBox::Ok);
    QTest::newRow("declined") << int(QMessageBox::Cancel);
}

// Only the current row goes; the file stays on disk.
void tst_WorkspaceSetting::remove()
{
    QFETCH(int, answer);
    const QString path = pathOf("gone's.vlm");
    kuWorkspaceSetting dialog;
    appendVia(dialog, path, "удаляемая");
    appendVia(dialog, pathOf("kept.vlm"), "остается");
    {
        // No current row: nothing is asked.
        ModalAnswers answers(QString(), QString(), true, QMessageBox::StandardButton(answer));
        dialog.view()->setCurrentIndex(QModelIndex());
        dialog.slot_removeSetting();
        QVERIFY(answers.texts.isEmpty());
        dialog.view()->setCurrentIndex(rowOf(dialog, path));
        dialog.slot_removeSetting();
        QCOMPARE(answers.texts, QStringList{"Вы уверены, что хотите удалить выбранные настройки?"});
    }
    const bool removed = answer == QMessageBox::Ok;
    QCOMPARE(tableRows().size(), removed ? 2 : 3);
    QCOMPARE(rowOf(dialog, path).isValid(), !removed);
    QVERIFY(QFile::exists(path));
}

// A row whose file is gone shows dark red and cannot be loaded.
void tst_WorkspaceSetting::missingFileRow()
{
    const QString path = pathOf("vanished.vlm");
    kuWorkspaceSetting dialog;
    appendVia(dialog, path, "пропавшая");
    appendVia(dialog, pathOf("present.vlm"), "есть");
    QVERIFY(QFile::remove(path));
    dialog.reloadRows();
    auto* load = dialog.findChild<QPushButton*>("btnLoadSetting");
    dialog.view()->setCurrentIndex(rowOf(dialog, pathOf("present.vlm")));
    QVERIFY(load->isEnabled());
    const QModelIndex gone = rowOf(dialog, path);
    QCOMPARE(gone.data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::darkRed));
    QVERIFY(!gone.data(kuWorkspaceSettingModel::ExistsRole).toBool());
    dialog.view()->setCurrentIndex(gone);
    QVERIFY(!load->isEnabled());
    QCOMPARE(rowOf(dialog, pathOf("present.vlm")).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::black));
}

void tst_WorkspaceSetting::interruptedSave_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("since"); // what happened before the next start
    QTest::addColumn<QString>("outcome");
    QTest::newRow("killed before its row") << int(kuPendingFile::Written) << "" << "kept, no row";
    QTest::newRow("killed between its row and the rename") << int(kuPendingFile::Renaming) << "" << "finished";
    QTest::newRow("killed once in place") << int(kuPendingFile::Renamed) << "" << "in place";
    QTest::newRow("killed after its row, a file put at its name since")
            << int(kuPendingFile::Renaming) << "file" << "the user's file";
    QTest::newRow("killed after its row, a folder put at its name since")
            << int(kuPendingFile::Renaming) << "folder" << "the save kept";
    QTest::newRow("killed after its row, its written file changed since")
            << int(kuPendingFile::Renaming) << "leftover" << "the file before";
    QTest::newRow("killed after its row, the database new since (set aside or deleted)")
            << int(kuPendingFile::Renaming) << "new database" << "kept, no row";
}

// A save to a new name killed at any step is, at the next start, made whole, in use and told
// on the bar once its row was stored. Nothing is lost when it cannot be finished: a file or
// folder put at its name since stays as it is, and the written file is kept under a name the
// user is told, never deleted, as is one no row describes (killed before its row, or the
// database new since); what is opened is the user's file, the save kept, or (its written
// file no longer the save) the file in use before.
void tst_WorkspaceSetting::interruptedSave()
{
    QFETCH(int, step);
    QFETCH(QString, since);
    QFETCH(QString, outcome);
    const QString path = pathOf("interrupted.vlm");
    const QString before = kuApplication::defaultSettingsFile();
    const QPointer<kuApplication> app = kuApplication::instance();
    // The file in use before the save.
    QVERIFY(app->saveSettings(QJsonObject{{"before", true}}, before));
    const pid_t child = ::fork();
    if (child == 0) {
        kuPendingFile::setStepHookForTesting([step](kuPendingFile::Step at, const QString&) {
            if (at == step)
                ::raise(SIGKILL);
        });
        kuWorkspaceSetting dialog;
        appendVia(dialog, path, "прервано");
        ::_exit(0);
    }
    int status = 0;
    QVERIFY(child > 0 && ::waitpid(child, &status, 0) == child);
    QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    const QStringList leftovers = QDir(m_dir.path()).entryList({"*.velmoran-*"}, QDir::Files | QDir::Hidden);
    QCOMPARE(leftovers.size(), step == kuPendingFile::Renamed ? 0 : 1);
    const QString leftover = pathOf(leftovers.value(0));
    if (since == "folder")
        QVERIFY(QDir().mkpath(path + "/inside"));
    if (since == "file")
        QVERIFY(app->saveSettings(QJsonObject{{"user", true}}, pathOf("user.vlm")) &&
                put(path, contentOf(pathOf("user.vlm"))));
    if (since == "leftover")
        QVERIFY(put(leftover, "changed since"));
    // As a new database has it: the default row alone, in use.
    if (since == "new database")
        QVERIFY(kuAccessDB().executeNonQuery("begin immediate transaction;delete from settings where hash=?1;"
                                             "update settings set active_flag=1;commit;",
                                             {settingsHash(path)}));
    const QByteArray written = contentOf(leftover);
    const auto cleanup = qScopeGuard([&] {
        QDir(path).removeRecursively();
        for (const QString& name : QDir(m_dir.path()).entryList({"interrupted*"}, QDir::Files | QDir::Hidden))
            QFile::remove(pathOf(name));
    });

    // What the save's row holds: the bytes it wrote.
    kuAccessDB db;
    const QByteArray row = QByteArray::fromHex(
            db.execute("select content from settings where hash=?1", {settingsHash(path)}).value(0).toString().toLatin1());

    // The next start.
    const kuApplication::InterruptedSaves saves = kuApplication::finishInterruptedSaves();
    const QString notice = app->loadActiveSettings(saves);
    QCOMPARE(QDir(m_dir.path()).entryList({"*.velmoran-*"}, QDir::Files | QDir::Hidden), QStringList());
    QCOMPARE(QDir(m_dir.path()).entryList({"interrupted*damaged*"}, QDir::AllEntries), QStringList());
    QVERIFY(app->setAsideDamagedSettings().isEmpty());
    const QStringList kept = QDir(m_dir.path()).entryList({"interrupted.unsaved-*.vlm"}, QDir::Files);
    if (outcome == "finished" || outcome == "in place") {
        QCOMPARE(saves.warning, QString());
        QCOMPARE(notice, QString());
        QCOMPARE(kept, QStringList());
        QCOMPARE(tableRows(), (QStringList{defaultRow(false), "interrupted.vlm | прервано | 1"}));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), row);
        QCOMPARE(app->settingsFilePath(), path);
        QVERIFY(app->appSettings().value("application").toObject().contains("tabs"));
        // Told on the bar once the layout is in place, with its file.
        const QStringList told{"Прерванное сохранение настроек в файл " + path + " завершено при запуске программы."};
        QCOMPARE(saves.finished, outcome == "finished" ? told : QStringList());
        m_client->restoreState();
        QCOMPARE(m_client->currentWorkSpace()->messageBar()->messageWidget()->currentMessage().text,
                 outcome == "finished" ? told.first() : QString());
        QCOMPARE(app->takeStartMessages(), QStringList());
        return;
    }

    // Kept under a name of its own and named, with what it held.
    QCOMPARE(kept.size(), 1);
    const QString keptPath = pathOf(kept.first());
    QFile keptFile(keptPath);
    QVERIFY(keptFile.open(QIODevice::ReadOnly));
    QCOMPARE(keptFile.readAll(), written);
    QVERIFY(written.startsWith(since == "leftover" ? QByteArray("changed since") : QByteArray("qbjs")));
    QVERIFY2(saves.warning.startsWith("Сохранение настроек в файл " + path + " было прервано"),
             qPrintable(saves.warning));
    QVERIFY2(saves.warning.contains(keptPath), qPrintable(saves.warning));
    QCOMPARE(saves.finished, QStringList());
    if (outcome == "kept, no row") {
        // Nothing is at its name: that is what is said.
        QCOMPARE(saves.warning, "Сохранение настроек в файл " + path +
                                        " было прервано, и программа не может подтвердить, что его файл записан "
                                        "целиком и не изменён. Файла " +
                                        path + " нет, незавершённое сохранение находится в файле " + keptPath + ".");
        QVERIFY(saves.kept.isEmpty());
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(notice, QString());
        QCOMPARE(app->settingsFilePath(), before);
        QVERIFY(app->appSettings().value("application").toObject().value("before").toBool());
        QCOMPARE(tableRows(), QStringList{defaultRow(true)});
    } else if (outcome == "the user's file") {
        QVERIFY2(saves.warning.contains("файл с тех пор изменён, программа его не заменила"), qPrintable(saves.warning));
        QCOMPARE(contentOf(path), contentOf(pathOf("user.vlm")));
        QCOMPARE(notice, QString());
        QCOMPARE(app->settingsFilePath(), path);
        QVERIFY(app->appSettings().value("application").toObject().value("user").toBool());
        QCOMPARE(tableRows(), (QStringList{defaultRow(false), "interrupted.vlm | прервано | 1"}));
    } else if (outcome == "the save kept") {
        QVERIFY2(saves.warning.contains("на месте файла теперь папка, она оставлена как есть"), qPrintable(saves.warning));
        QVERIFY(QFileInfo(path + "/inside").isDir());
        QCOMPARE(notice, "На месте файла настроек " + path + " находится папка, она оставлена как есть. " +
                                 "Открыты настройки его прерванного сохранения: " + keptPath + ".");
        QCOMPARE(app->settingsFilePath(), keptPath);
        QVERIFY(app->appSettings().value("application").toObject().contains("tabs"));
        QCOMPARE(tableRows(), (QStringList{defaultRow(false), kept.first() + " | прервано | 1"}));
    } else {
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(notice, "Файл настроек " + path + " не найден. Открыты настройки, которые использовались до него: " +
                                 before + ".");
        QCOMPARE(app->settingsFilePath(), before);
        QVERIFY(app->appSettings().value("application").toObject().value("before").toBool());
        QCOMPARE(tableRows(), (QStringList{defaultRow(true), "interrupted.vlm | прервано | 0"}));
    }
}

void tst_WorkspaceSetting::interruptedCloseSave_data()
{
    QTest::addColumn<QString>("since");
    QTest::newRow("the file as it was") << "nothing";
    QTest::newRow("a backup copied over it since") << "copied over";
    QTest::newRow("its note damaged in what it recorded of the file") << "note damaged";
}

// The save on leaving the program writes the file in use, whose row the list already has:
// killed before the rename, the next start opens what it wrote and tells so on the bar, not
// the layout before; a start that ends before the workspace shows leaves that to the next.
// Unless the user copied another file over it since, or whether the file changed cannot be
// told: the file stays and opens, and the save is kept under a name the user is told.
void tst_WorkspaceSetting::interruptedCloseSave()
{
    QFETCH(QString, since);
    const bool copiedOver = since == "copied over";
    const QPointer<kuApplication> app = kuApplication::instance();
    const QString path = kuApplication::defaultSettingsFile();
    const QString backup = pathOf("backup.vlm");
    QVERIFY(app->saveSettings(QJsonObject{{"before", true}}, path));
    QVERIFY(app->saveSettings(QJsonObject{{"backup", true}}, backup));
    const pid_t child = ::fork();
    if (child == 0) {
        kuPendingFile::setStepHookForTesting([](kuPendingFile::Step at, const QString&) {
            if (at == kuPendingFile::Renaming)
                ::raise(SIGKILL);
        });
        app->saveSettings(m_client->saveState(), path);
        ::_exit(0);
    }
    int status = 0;
    QVERIFY(child > 0 && ::waitpid(child, &status, 0) == child);
    QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    const QDir folder(QFileInfo(path).path());
    QCOMPARE(folder.entryList({"*.velmoran-*"}, QDir::Files | QDir::Hidden).size(), 1);
    QFile copy(backup);
    QVERIFY(copy.open(QIODevice::ReadOnly));
    const QByteArray copied = copy.readAll();
    // As cp does: the same file, its bytes written over.
    if (copiedOver)
        QVERIFY(put(path, copied));
    if (since == "note damaged") {
        const QDir notes(kuApplication::configPath() + "/pending-writes");
        const QStringList names = notes.entryList({"*.write"}, QDir::Files);
        QCOMPARE(names.size(), 1);
        const QByteArray note = contentOf(notes.filePath(names.first()));
        QVERIFY(note.contains('\0'));
        // Cut inside the digest it recorded.
        QVERIFY(put(notes.filePath(names.first()), note.left(note.size() - 40)));
    }
    const auto cleanup = qScopeGuard([&] {
        for (const QString& name : folder.entryList({"Velmoran_v2.unsaved-*"}, QDir::Files))
            QFile::remove(folder.filePath(name));
    });

    // The next start.
    const kuApplication::InterruptedSaves saves = kuApplication::finishInterruptedSaves();
    QCOMPARE(app->loadActiveSettings(saves), QString());
    QCOMPARE(folder.entryList({"*.velmoran-*"}, QDir::Files | QDir::Hidden), QStringList());
    QCOMPARE(app->settingsFilePath(), path);
    const QJsonObject opened = app->appSettings().value("application").toObject();
    const QStringList kept = folder.entryList({"Velmoran_v2.unsaved-*.vlm"}, QDir::Files);
    if (since == "nothing") {
        QCOMPARE(saves.warning, QString());
        QCOMPARE(kept, QStringList());
        QVERIFY(!opened.contains("before"));
        QVERIFY(opened.contains("tabs"));
        const QStringList told{"Прерванное сохранение настроек в файл " + path + " завершено при запуске программы."};
        // That start ends at the login form (cancelled, or killed): the next one that shows the
        // workspace tells it, once.
        app->loadActiveSettings(kuApplication::finishInterruptedSaves());
        QCOMPARE(app->takeStartMessages(), told);
        app->loadActiveSettings(kuApplication::finishInterruptedSaves());
        QCOMPARE(app->takeStartMessages(), QStringList());
        return;
    }
    QCOMPARE(app->takeStartMessages(), QStringList());
    QVERIFY(opened.value(copiedOver ? "backup" : "before").toBool());
    QCOMPARE(kept.size(), 1);
    kuAccessDB db;
    QCOMPARE(contentOf(folder.filePath(kept.first())),
             QByteArray::fromHex(
                     db.execute("select content from settings where hash=?1", {settingsHash(path)}).value(0).toString().toLatin1()));
    QCOMPARE(saves.warning, "Сохранение настроек в файл " + path +
                                    (copiedOver ? QString(" было прервано, а файл с тех пор изменён, программа его не "
                                                          "заменила. ")
                                                : QString(" было прервано. Изменялся ли файл с тех пор, проверить "
                                                          "нельзя, поэтому программа его не заменила. ")) +
                                    "Сохранённые настройки находятся в файле " + folder.filePath(kept.first()) + ".");
}

void tst_WorkspaceSetting::cleanupTestCase()
{
    delete m_client.data();
}

int main(int argc, char** argv)
{
    QDir(kuApplication::configPath()).removeRecursively();
    QPointer<kuApplication> app = kuApplication::createInstance(argc, argv);
    app->setQuitOnLastWindowClosed(false);
    int rc = 0;
    {
        tst_WorkspaceSetting test;
        rc = QTest::qExec(&test, argc, argv);
    }
    delete app.data();
    return rc;
}

#include "tst_workspacesetting.moc"
