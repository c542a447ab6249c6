#pragma once

#include <QApplication>
#include <QHash>
#include <QJsonObject>
#include <QPointer>
#include <QStringList>

#include <memory>

#include "kunetworksettings.h"

class kuPendingFile;

// The program's application object: owns the settings file in use and knows
// the program's folders. One per process, reached through instance().
class kuApplication : public QApplication
{
    Q_OBJECT
public:
    // Starts with the default settings and leaves the database alone: loadActiveSettings
    // reads the settings file in use once the start has checked the database.
    static QPointer<kuApplication> createInstance(int& argc, char** argv);
    static QPointer<kuApplication> instance();

    ~kuApplication() override;

    QString themePath();

    kuNetworkSettings networkSettings() const;
    void setNetworkSettings(const kuNetworkSettings& settings);

    QString settingsFilePath() const;
    QJsonObject appSettings() const;

    // Forwards to kuPaths, kept for the callers that name them here.
    static QString configPath();
    static QString defaultSettingsFile();
    static QStringList pluginPaths();

    // What reading a settings file found; reading changes nothing.
    struct SettingsRead
    {
        enum State
        {
            Missing,
            Read,
            // There, but not a regular file of at most maxSettingsBytes that opens and
            // holds a binary JSON object.
            Damaged
        };
        State state = Missing;
        QJsonObject root;
        // Its bytes were read, whether they decoded or not.
        bool opened = false;
        QString reason;
    };
    static SettingsRead readSettings(const QString& filePath);

    // Writes the file whole or not at all; a document over maxSettingsBytes is refused, as
    // reading would refuse it. Otherwise false with the reason for the user in reason. The
    // path's row, where it has one, holds the bytes before the file is put in place.
    bool saveSettings(const QJsonObject& application, const QString& filePath, QString* reason = nullptr);
    // saveSettings in two steps, for a save that goes with other changes: prepareSave writes
    // the file aside (written gets its bytes) or gives null with the reason; finishSave puts
    // it in place of filePath. Until then filePath is as it was, and dropping the pending
    // file leaves it so.
    std::unique_ptr<kuPendingFile> prepareSave(const QJsonObject& application, const QString& filePath,
                                               QString* reason = nullptr, QByteArray* written = nullptr);
    bool finishSave(kuPendingFile& file, const QString& filePath, QString* reason = nullptr);
    // What the start did with the saves a crash cut short.
    struct InterruptedSaves
    {
        // For the message bar: each save finished, with its file.
        QStringList finished;
        // The saves kept aside: their target, and the file that holds the bytes its row holds.
        QHash<QString, QString> kept;
        // For the user at once: what was kept aside and why; empty when nothing was.
        QString warning;
    };
    // Before the settings in use are read: a save a crash cut short once its row was stored
    // is finished (the written file the row describes put in place) when its target is as
    // it was when the save began. Otherwise, or when it cannot be finished, it is renamed
    // beside its target under a name of its own and named; so is every leftover of a save
    // to a file that has a row, whatever it holds, and every settings document the profile's
    // note names as a write of its target, with a row or none. Other leftovers of a save go,
    // wherever they were written. A save finished is kept for the message bar until a start
    // shows it (takeStartMessages).
    static InterruptedSaves finishInterruptedSaves();
    // What the file at filePath is to the program when it is one of its own (the database,
    // its journal files, a log file), in the user's words; empty for any other file.
    // Settings are never written there.
    static QString programFileKind(const QString& filePath);
    // Reads a regular file of at most maxSettingsBytes; anything else gives the defaults.
    QJsonObject loadSettings(const QString& filePath);
    // Makes a document read by loadSettings the one in use (appSettings, themePath).
    void setAppSettings(const QJsonObject& root);
    // Reads a settings file that must exist and hold an "application" object;
    // false (root untouched) for a missing, unreadable, oversized or damaged file.
    static bool readSettingsFile(const QString& filePath, QJsonObject* root);
    // readSettingsFile for a file the user picks: otherwise false with the text for the
    // user, a damaged file set aside first (setAsideSettingsFile).
    static bool readLayoutFile(const QString& filePath, QJsonObject* root, QString* message);
    // Renames a settings file that could not be read or decoded beside itself, its bytes
    // kept, and logs it; the text for the user names both files. moved tells whether it went.
    static QString setAsideSettingsFile(const QString& filePath, const QString& reason, bool* moved = nullptr);
    // The largest settings file that is written and read back.
    static constexpr qint64 maxSettingsBytes = 4 * 1024 * 1024;
    // Reads the settings file the database marks as active. One that is gone while its row
    // holds a save, or a folder in its place, is not read: the save of it the start kept aside
    // is opened, else the file in use before it, and the row of what is opened is made active.
    // The text for the user, empty when there is nothing to tell; saves.finished waits for
    // the message bar (takeStartMessages).
    QString loadActiveSettings(const InterruptedSaves& saves = InterruptedSaves());
    // The start's messages for the message bar, once: shown when the layout is in place.
    // With them those of an earlier start that never showed its workspace.
    QStringList takeStartMessages();
    // Once logging runs: the settings file loadActiveSettings found damaged is set aside;
    // the text for the user, empty when the file was sound (or missing).
    QString setAsideDamagedSettings();
    // False while the file in use is a damaged one still at its path: the layout in
    // place did not come from it and must not replace it.
    bool mayOverwriteSettingsFile() const;

signals:
    void on_saveAppSettings(QString filePath);
    void on_loadAppSettings(QString filePath);

private:
    kuApplication(int& argc, char** argv);

    QJsonObject applySettings(const QString& filePath, const SettingsRead& read);

    kuNetworkSettings network;
    QJsonObject m_appSettings;
    QString m_settingsFilePath;
    // Why loadActiveSettings could not read the file in use; empty when it could.
    QString m_damagedReason;
    // A damaged settings file that stays at its path.
    QString m_keptDamagedPath;
    QStringList m_startMessages;
};
