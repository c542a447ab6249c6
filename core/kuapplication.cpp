#include "kuapplication.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>

#include <cmath>
#include <sys/stat.h>
#include <utility>

#include "kuaccessdb.h"
#include "kubuttontexts.h"
#include "kudatabasestart.h"
#include "kudiskwrite.h"
#include "kulogging.h"
#include "kupaths.h"
#include "kupendingfile.h"
#include "kusetaside.h"
#include "kusettingshash.h"

namespace {

QPointer<kuApplication> g_application;
constexpr qint64 maxStartMessagesBytes = 1024 * 1024;

// No credentials of our own: a proxy gets only those the user typed for it.
QJsonObject defaultNetwork()
{
    return QJsonObject{{QStringLiteral("Host"), QStringLiteral("127.0.0.1")},
                       {QStringLiteral("Port"), 1234},
                       {QStringLiteral("User"), QString()},
                       {QStringLiteral("Password"), QString()},
                       {QStringLiteral("Enabled"), false}};
}

// Stored settings files are Qt's binary JSON; the API is deprecated but kept for them.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
QJsonDocument fromBinary(const QByteArray& data)
{
    return QJsonDocument::fromBinaryData(data, QJsonDocument::Validate);
}

QByteArray toBinary(const QJsonObject& root)
{
    return QJsonDocument(root).toBinaryData();
}
QT_WARNING_POP

// Sizes for the user, rounded up so that a size over the limit never reads as the limit.
QString megabytes(qint64 bytes)
{
    const qint64 tenths = qint64(std::ceil(double(bytes) * 10 / (1024 * 1024)));
    return QLocale(QLocale::Russian, QLocale::Russia).toString(double(tenths) / 10, 'f', tenths % 10 == 0 ? 0 : 1);
}

// The row of from goes to to, with its description and content; from's row stays when
// keepOld, and to's is made active when activate.
bool moveSettingsRow(const QString& from, const QString& to, bool keepOld, bool activate)
{
    kuAccessDB db;
    return db.executeNonQuery(QStringLiteral("begin immediate transaction;"
                                             "insert or replace into settings( path, description, hash, "
                                             "content, active_flag) "
                                             "select ?2, description, ?3, content, 0 from settings "
                                             "where hash=?1;"
                                             "delete from settings where hash=?1 and ?4=0;"
                                             "update settings set active_flag=1 where hash=?3 and ?5=1;"
                                             "commit;"),
                              {settingsHash(from), to, settingsHash(to), keepOld ? 1 : 0, activate ? 1 : 0});
}

bool hasTable(kuAccessDB& db, const QString& table)
{
    return !db.execute(QStringLiteral("select 1 from sqlite_master where type='table' and name=?1;"), {table})
                    .isEmpty();
}

// The row of a settings file set aside follows it to its new name, so that the list of saved
// settings shows where its bytes are. The file in use keeps its row as it was (active or not):
// the layout is written there at the close, and that is what the next start reads.
void followSetAside(const QString& from, const QString& to)
{
    kuAccessDB db;
    if (!hasTable(db, QStringLiteral("settings")))
        return;
    const QPointer<kuApplication> app = kuApplication::instance();
    const bool inUse = app && app->settingsFilePath() == from;
    if (!moveSettingsRow(from, to, inUse, false))
        qWarning().noquote() << "The saved settings row of" << from << "could not follow it to" << to;
}

// The settings file in use last before the active one that is still a file; empty when none is.
// Files saved before the order of use was kept (a profile of an earlier version) come after
// those in it, the latest saved first.
QString usedBefore()
{
    kuAccessDB db;
    if (!hasTable(db, QStringLiteral("settings")))
        return QString();
    const QVariantList paths =
            hasTable(db, QStringLiteral("settings_used"))
                    ? db.execute(QStringLiteral("select s.path from settings as s left join settings_used as u "
                                                "on u.hash=s.hash where s.active_flag<>1 "
                                                "order by coalesce(u.used, 0) desc, s.id desc;"))
                    : db.execute(QStringLiteral("select path from settings where active_flag<>1 order by id desc;"));
    for (const QVariant& path : paths) {
        if (QFileInfo(path.toString()).isFile())
            return path.toString();
    }
    return QString();
}

// The start's messages for the message bar kept until a start shows them: one that ends at
// the login form (a cancel, a kill) tells nothing.
QString startMessagesFile()
{
    return kuPaths::configPath() + QStringLiteral("/start-messages.json");
}

QStringList storedStartMessages()
{
    QFile file(startMessagesFile());
    if (!file.open(QIODevice::ReadOnly))
        return QStringList();
    QStringList messages;
    for (const QJsonValue& value : QJsonDocument::fromJson(file.read(maxStartMessagesBytes)).array()) {
        if (value.isString())
            messages << value.toString();
    }
    return messages;
}

// Both name one file: the same inode when it exists (a link or a second name of it
// included), else the same name in the same real folder.
bool sameFile(const QString& a, const QString& b)
{
    struct stat first = {};
    struct stat second = {};
    if (::stat(QFile::encodeName(a).constData(), &first) == 0 && ::stat(QFile::encodeName(b).constData(), &second) == 0)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    const QFileInfo left(a);
    const QFileInfo right(b);
    return left.fileName() == right.fileName() &&
           QFileInfo(left.absolutePath()).canonicalFilePath() == QFileInfo(right.absolutePath()).canonicalFilePath() &&
           !QFileInfo(left.absolutePath()).canonicalFilePath().isEmpty();
}

} // namespace

kuApplication::kuApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setOrganizationName(QStringLiteral("АО \"ИК \"БРЕНХОЛЬТ\""));
    setApplicationName(QStringLiteral("Velmoran"));
    setQuitOnLastWindowClosed(true);
    m_settingsFilePath = kuPaths::defaultSettingsFile();
}

kuApplication::~kuApplication() = default;

QPointer<kuApplication> kuApplication::createInstance(int& argc, char** argv)
{
    if (g_application)
        return g_application;
    g_application = new kuApplication(argc, argv);
    kuButtonTexts::install(g_application);
    // The defaults until loadActiveSettings: the database names the file in use, and it
    // may be read only once the start has checked it.
    g_application->m_appSettings = g_application->applySettings(g_application->m_settingsFilePath, SettingsRead());
    return g_application;
}

QPointer<kuApplication> kuApplication::instance()
{
    return g_application;
}

QString kuApplication::themePath()
{
    if (m_appSettings.isEmpty())
        return QStringLiteral(":/default");
    if (!m_appSettings.contains(QStringLiteral("appstyle")))
        m_appSettings.insert(QStringLiteral("appstyle"), QStringLiteral("default"));
    return QStringLiteral(":/") + m_appSettings.value(QStringLiteral("appstyle")).toString();
}

kuNetworkSettings kuApplication::networkSettings() const
{
    return network;
}

void kuApplication::setNetworkSettings(const kuNetworkSettings& settings)
{
    network = settings;
}

QString kuApplication::settingsFilePath() const
{
    return m_settingsFilePath;
}

QJsonObject kuApplication::appSettings() const
{
    return m_appSettings;
}

QString kuApplication::configPath()
{
    return kuPaths::configPath();
}

QString kuApplication::defaultSettingsFile()
{
    return kuPaths::defaultSettingsFile();
}

QStringList kuApplication::pluginPaths()
{
    return kuPaths::pluginPaths();
}

bool kuApplication::saveSettings(const QJsonObject& application, const QString& filePath, QString* reason)
{
    QByteArray written;
    const std::unique_ptr<kuPendingFile> file = prepareSave(application, filePath, reason, &written);
    if (!file)
        return false;
    // The file's row holds the bytes before they take its place, so that a crash in between
    // leaves a save the next start finishes, not a leftover it sweeps. A path without a row
    // (or a database that refuses) is saved as before.
    kuAccessDB db;
    if (!db.executeNonQuery(QStringLiteral("begin immediate transaction;"
                                           "update settings set content=?2 where hash=?1;"
                                           "commit;"),
                            {settingsHash(filePath), QString::fromLatin1(written.toHex())}))
        qWarning().noquote() << "The row of" << filePath << "does not hold the save being made";
    return finishSave(*file, filePath, reason);
}

std::unique_ptr<kuPendingFile> kuApplication::prepareSave(const QJsonObject& application, const QString& filePath,
                                                          QString* reason, QByteArray* written)
{
    const QJsonObject net{{QStringLiteral("Host"), network.proxyHost},
                          {QStringLiteral("Port"), int(network.proxyPort)},
                          {QStringLiteral("User"), network.proxyUser},
                          {QStringLiteral("Password"), network.proxyPassword},
                          {QStringLiteral("Enabled"), network.proxyEnabled}};
    const QJsonObject root{{QStringLiteral("application"), application}, {QStringLiteral("network"), net}};
    auto fail = [reason](const QString& why) {
        if (reason)
            *reason = why;
        return nullptr;
    };
    if (filePath.isEmpty()) {
        qWarning() << "Couldn't open save file.";
        return fail(tr("не указан файл"));
    }

    // Refused before anything is written: a file the next start would not read back is no save.
    const QByteArray data = toBinary(root);
    if (data.isEmpty() || data.size() > maxSettingsBytes) {
        qWarning().noquote() << "Settings not saved to" << filePath << "- the document is"
                             << (data.isEmpty() ? QStringLiteral("too large to encode")
                                                : QStringLiteral("%1 bytes").arg(data.size()))
                             << "- at most" << maxSettingsBytes << "bytes are read back";
        return fail(data.isEmpty() ? tr("рабочее пространство слишком велико")
                                   : tr("рабочее пространство занимает %1 МБ, больше допустимых %2 МБ")
                                             .arg(megabytes(data.size()), megabytes(maxSettingsBytes)));
    }

    const QString own = programFileKind(filePath);
    QString why = own.isEmpty() ? QString() : tr("%1 — %2, настройки в него не записываются").arg(filePath, own);
    // Written aside and renamed later, so a failed write never leaves a cut file behind.
    auto file = std::make_unique<kuPendingFile>(filePath);
    if (why.isEmpty())
        file->write(data, &why);
    if (!why.isEmpty()) {
        qWarning().noquote() << "Settings not saved to" << filePath << "-" << why;
        return fail(why);
    }
    if (written)
        *written = data;
    return file;
}

bool kuApplication::finishSave(kuPendingFile& file, const QString& filePath, QString* reason)
{
    QString why;
    if (!file.commit(&why)) {
        qWarning().noquote() << "Settings not saved to" << filePath << "-" << why;
        if (reason)
            *reason = why;
        return false;
    }
    emit on_saveAppSettings(filePath);
    return true;
}

kuApplication::InterruptedSaves kuApplication::finishInterruptedSaves()
{
    QStringList folders{kuPaths::configPath()};
    // Each known settings file: where its bytes go (a link's target) and its row's key.
    QList<QPair<QString, QString>> rows;
    kuAccessDB db;
    if (hasTable(db, QStringLiteral("settings"))) {
        for (const QVariant& value : db.execute(QStringLiteral("select path from settings;"))) {
            const QFileInfo path(value.toString());
            const QString target = !path.isSymLink()                     ? path.filePath()
                                   : path.canonicalFilePath().isEmpty() ? path.symLinkTarget()
                                                                        : path.canonicalFilePath();
            rows.append({target, settingsHash(value.toString())});
            folders << path.absolutePath() << QFileInfo(target).absolutePath();
        }
    }
    if (const QPointer<kuApplication> app = instance())
        folders << QFileInfo(app->settingsFilePath()).absolutePath();

    InterruptedSaves saves;
    QStringList warnings;
    const auto finish = [&rows, &saves, &warnings, &db](const QString& leftover, const QString& target,
                                                        kuPendingFile::Since since, bool noted) {
        bool named = false;
        bool described = false;
        QFile file(leftover);
        const bool opened = file.open(QIODevice::ReadOnly);
        const QByteArray bytes = opened ? file.read(maxSettingsBytes + 1) : QByteArray();
        for (const auto& row : qAsConst(rows)) {
            if (described || !sameFile(row.first, target))
                continue;
            named = true;
            const QVariantList content =
                    db.execute(QStringLiteral("select content from settings where hash=?1;"), {row.second});
            described = !bytes.isEmpty() && QByteArray::fromHex(content.value(0).toString().toLatin1()) == bytes;
        }
        // A settings document the profile's note names as a write of its target is the user's
        // save whether a row names it or not: the database may have been set aside or deleted
        // since. A file neither names is no save of the user's; an empty one holds nothing to keep.
        const bool settings = noted && bytes.size() <= maxSettingsBytes && fromBinary(bytes).isObject();
        if ((!named && !settings) || (opened && bytes.isEmpty() && file.size() == 0))
            return false;
        file.close();

        const QFileInfo now(target);
        const bool free = !now.exists() && !now.isSymLink();
        QString reason;
        // The row is stored once the file is whole: a file with the row's bytes is that save's.
        // It goes in place only over what was there when it began: never over the user's later copy.
        if (described &&
            (since == kuPendingFile::Since::Unchanged || (since == kuPendingFile::Since::Unknown && free))) {
            if (kuPendingFile::putInPlace(leftover, target, &reason)) {
                qWarning().noquote() << "The save of" << target << "that stopped after its row was stored is finished";
                saves.finished
                        << tr("Прерванное сохранение настроек в файл %1 завершено при запуске программы.").arg(target);
                return true;
            }
        }

        QString error;
        const QString aside =
                kuSetAside::setAside(leftover, kuSetAside::freeName(target, QStringList(), QStringLiteral("unsaved")),
                                     QStringList(), &error);
        const QString kept = aside.isEmpty() ? leftover : aside;
        if (described)
            saves.kept.insert(target, kept);
        QString why;
        if (!described) {
            why = named ? QStringLiteral("its file does not hold what its row holds")
                        : QStringLiteral("no row describes it");
            // What stands at the target is told as it is: nothing, a folder or a file.
            const QString there = free       ? tr("Файла %1 нет").arg(target)
                                  : now.isDir() ? tr("На месте файла %1 находится папка, она оставлена как есть")
                                                          .arg(target)
                                                : tr("Файл %1 оставлен как есть").arg(target);
            warnings << tr("Сохранение настроек в файл %1 было прервано, и программа не может подтвердить, что его "
                           "файл записан целиком и не изменён. %2, незавершённое сохранение находится в файле %3.")
                                .arg(target, there, kept);
        } else if (!reason.isEmpty()) {
            why = QStringLiteral("it cannot be put in place: ") + reason;
            warnings << tr("Сохранение настроек в файл %1 было прервано, и завершить его не удалось: %2.\n"
                           "Сохранённые настройки находятся в файле %3.")
                                .arg(target, reason, kept);
        } else if (since == kuPendingFile::Since::Unknown) {
            why = QStringLiteral("whether the file changed since is not known");
            warnings << tr("Сохранение настроек в файл %1 было прервано. Изменялся ли файл с тех пор, проверить "
                           "нельзя, поэтому программа его не заменила. Сохранённые настройки находятся в файле %2.")
                                .arg(target, kept);
        } else {
            why = QStringLiteral("the file changed since");
            const QString change = now.isDir() ? tr("на месте файла теперь папка, она оставлена как есть")
                                   : free ? tr("файла с тех пор нет")
                                          : tr("файл с тех пор изменён, программа его не заменила");
            warnings << tr("Сохранение настроек в файл %1 было прервано, а %2. Сохранённые настройки находятся в "
                           "файле %3.")
                                .arg(target, change, kept);
        }
        qCritical().noquote() << "The save of" << target
                              << "that a crash stopped is not finished (" + why + "); its file is kept as" +
                                         (aside.isEmpty() ? QStringLiteral(" it was (not renamed: ") + error + "):"
                                                          : QString())
                              << kept;
        return true;
    };
    kuPendingFile::sweepLeftovers(folders, finish);
    saves.warning = warnings.join(QStringLiteral("\n\n"));
    if (!saves.finished.isEmpty()) {
        QStringList messages = storedStartMessages();
        for (const QString& text : qAsConst(saves.finished)) {
            if (!messages.contains(text))
                messages << text;
        }
        QString reason;
        if (!kuDiskWrite::writeWhole(startMessagesFile(),
                                     QJsonDocument(QJsonArray::fromStringList(messages)).toJson(QJsonDocument::Compact),
                                     &reason))
            qWarning().noquote() << "The saves finished at this start are told only if it shows the workspace:"
                                 << reason;
    }
    return saves;
}

QString kuApplication::programFileKind(const QString& filePath)
{
    const QString database = kuAccessDB::databasePath();
    if (sameFile(filePath, database))
        return tr("файл базы данных программы");
    for (const QString& suffix : databaseCompanions()) {
        if (sameFile(filePath, database + suffix))
            return tr("файл журнала базы данных программы");
    }
    if (isLogFile(filePath))
        return tr("файл журнала работы программы");
    return QString();
}

kuApplication::SettingsRead kuApplication::readSettings(const QString& filePath)
{
    SettingsRead read;
    const QFileInfo info(filePath);
    if (!info.exists() && !info.isSymLink())
        return read;
    read.state = SettingsRead::Damaged;
    // Only a regular file of a sane size: a FIFO would block the start, a device never end.
    if (!info.isFile()) {
        read.reason = QStringLiteral("not a regular file");
        return read;
    }
    if (info.size() > maxSettingsBytes) {
        read.reason = QStringLiteral("larger than %1 bytes").arg(maxSettingsBytes);
        return read;
    }
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        read.reason = QStringLiteral("cannot be read: %1").arg(file.errorString());
        return read;
    }
    const QByteArray data = file.read(maxSettingsBytes + 1);
    if (data.size() > maxSettingsBytes) {
        read.reason = QStringLiteral("larger than %1 bytes").arg(maxSettingsBytes);
        return read;
    }
    read.opened = true;
    if (data.isEmpty()) {
        read.reason = file.error() == QFileDevice::NoError
                              ? QStringLiteral("empty")
                              : QStringLiteral("cannot be read: %1").arg(file.errorString());
        return read;
    }
    const QJsonDocument document = fromBinary(data);
    if (!document.isObject()) {
        read.reason = QStringLiteral("not a settings document (%1 bytes)").arg(data.size());
        return read;
    }
    read.state = SettingsRead::Read;
    read.root = document.object();
    return read;
}

QJsonObject kuApplication::loadSettings(const QString& filePath)
{
    const SettingsRead read = readSettings(filePath);
    if (read.state == SettingsRead::Damaged && !read.opened)
        qWarning().noquote() << "Settings file ignored (" + read.reason + "):" << filePath;
    if (read.opened)
        m_settingsFilePath = filePath;
    return applySettings(filePath, read);
}

QJsonObject kuApplication::applySettings(const QString& filePath, const SettingsRead& read)
{
    QJsonObject root = read.root;
    if (!root.contains(QStringLiteral("network")))
        root.insert(QStringLiteral("network"), defaultNetwork());

    const QJsonObject net = root.value(QStringLiteral("network")).toObject();
    network.proxyEnabled = net.value(QStringLiteral("Enabled")).toBool();
    network.proxyHost = net.value(QStringLiteral("Host")).toString();
    // The file may hold any number; the port keeps its low 16 bits.
    network.proxyPort = quint16(net.value(QStringLiteral("Port")).toInt());
    network.proxyUser = net.value(QStringLiteral("User")).toString();
    network.proxyPassword = net.value(QStringLiteral("Password")).toString();

    emit on_loadAppSettings(filePath);
    return root;
}

void kuApplication::setAppSettings(const QJsonObject& root)
{
    m_appSettings = root;
}

bool kuApplication::readSettingsFile(const QString& filePath, QJsonObject* root)
{
    const SettingsRead read = readSettings(filePath);
    if (read.state != SettingsRead::Read || !read.root.value(QStringLiteral("application")).isObject())
        return false;
    if (root)
        *root = read.root;
    return true;
}

bool kuApplication::readLayoutFile(const QString& filePath, QJsonObject* root, QString* message)
{
    const SettingsRead read = readSettings(filePath);
    if (read.state == SettingsRead::Read && read.root.value(QStringLiteral("application")).isObject()) {
        if (root)
            *root = read.root;
        return true;
    }
    const QString text = read.state == SettingsRead::Damaged
                                 ? setAsideSettingsFile(filePath, read.reason) + QLatin1Char('\n') +
                                           tr("Рабочее пространство не изменено.")
                                 : tr("Не удалось загрузить настройки из файла %1").arg(filePath);
    if (message)
        *message = text;
    return false;
}

QString kuApplication::setAsideSettingsFile(const QString& filePath, const QString& reason, bool* moved)
{
    QString error;
    const QString aside = kuSetAside::setAside(filePath, QString(), QStringList(), &error);
    if (moved)
        *moved = !aside.isEmpty();
    if (aside.isEmpty()) {
        qCritical().noquote() << "Settings file" << filePath
                              << "is damaged (" + reason + ") and stays where it is:" << error;
        return tr("Файл настроек %1 повреждён или недоступен для чтения, переименовать его не удалось. "
                  "Программа не будет его перезаписывать.")
                .arg(filePath);
    }
    qWarning().noquote() << "Settings file" << filePath << "is damaged (" + reason + "); set aside as" << aside;
    followSetAside(filePath, aside);
    return tr("Файл настроек %1 повреждён или недоступен для чтения. Он сохранён под именем %2.").arg(filePath, aside);
}

QString kuApplication::loadActiveSettings(const InterruptedSaves& saves)
{
    // Those of an earlier start that ended before the workspace came are told with this one's.
    m_startMessages = storedStartMessages();
    for (const QString& text : saves.finished) {
        if (!m_startMessages.contains(text))
            m_startMessages << text;
    }
    kuAccessDB db;
    // Before the first migration there is no table yet: that is the default file, not an error.
    const QVariantList result =
            hasTable(db, QStringLiteral("settings"))
                    ? db.execute(QStringLiteral("select d.path, d.content from settings as d where d.active_flag=1 "
                                                "limit 1"))
                    : QVariantList();
    // Even a file that cannot be read stays the one in use: it is set aside, never written over.
    m_settingsFilePath = result.isEmpty() ? kuPaths::defaultSettingsFile() : result.first().toString();

    // A file saved once and gone, or a folder in its place (never a damaged file to rename):
    // what was saved for it, or what was in use before it, is opened instead.
    QString notice;
    const QString active = m_settingsFilePath;
    const QFileInfo info(active);
    const bool folder = info.isDir();
    QString keptSave;
    for (auto it = saves.kept.cbegin(); it != saves.kept.cend() && keptSave.isEmpty(); ++it) {
        if (sameFile(it.key(), active))
            keptSave = it.value();
    }
    const bool gone =
            !info.exists() && !info.isSymLink() && (!result.value(1).toString().isEmpty() || !keptSave.isEmpty());
    if (folder || gone) {
        const QString what =
                folder ? tr("На месте файла настроек %1 находится папка, она оставлена как есть.").arg(active)
                       : tr("Файл настроек %1 не найден.").arg(active);
        const QString before = keptSave.isEmpty() ? usedBefore() : QString();
        if (!keptSave.isEmpty() && moveSettingsRow(active, keptSave, false, true)) {
            m_settingsFilePath = keptSave;
            notice = what + QLatin1Char(' ') + tr("Открыты настройки его прерванного сохранения: %1.").arg(keptSave);
        } else if (!before.isEmpty() &&
                   db.executeNonQuery(QStringLiteral("begin immediate transaction;"
                                                     "update settings set active_flag=1 where hash=?1;commit;"),
                                      {settingsHash(before)})) {
            m_settingsFilePath = before;
            notice = what + QLatin1Char(' ') + tr("Открыты настройки, которые использовались до него: %1.").arg(before);
        } else {
            notice = what + QLatin1Char(' ') + tr("Рабочее пространство открыто пустым.");
        }
        qWarning().noquote() << "Settings file" << active << (folder ? "is a folder;" : "is gone;")
                             << (m_settingsFilePath == active ? QStringLiteral("nothing else to open")
                                                              : m_settingsFilePath + QStringLiteral(" opened instead"));
    }

    const SettingsRead read =
            m_settingsFilePath == active && folder ? SettingsRead() : readSettings(m_settingsFilePath);
    m_damagedReason = read.state == SettingsRead::Damaged ? read.reason : QString();
    m_keptDamagedPath = read.state == SettingsRead::Damaged ? m_settingsFilePath : QString();
    m_appSettings = applySettings(m_settingsFilePath, read);
    return notice;
}

QStringList kuApplication::takeStartMessages()
{
    if (!m_startMessages.isEmpty())
        QFile::remove(startMessagesFile());
    return std::exchange(m_startMessages, QStringList());
}

QString kuApplication::setAsideDamagedSettings()
{
    if (m_damagedReason.isEmpty())
        return QString();
    bool moved = false;
    const QString text = setAsideSettingsFile(m_settingsFilePath, std::exchange(m_damagedReason, QString()), &moved);
    if (moved)
        m_keptDamagedPath.clear();
    return text + QLatin1Char('\n') + tr("Рабочее пространство открыто пустым.");
}

bool kuApplication::mayOverwriteSettingsFile() const
{
    return m_keptDamagedPath.isEmpty() || m_settingsFilePath != m_keptDamagedPath;
}
