#include "kuworkspacesavesetting.h"

#include "ui_kuworkspacesavesetting.h"

#include "kuapplication.h"
#include "kufiledialog.h"
#include "kufunctions.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>

kuWorkspaceSaveSetting::kuWorkspaceSaveSetting(QWidget* parent) : QDialog(parent), ui(new Ui_kuWorkspaceSaveSetting)
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("kuWorkspaceSaveSetting"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    fileDialogBtn = ui->fileDialogBtn;
    pathSetting = ui->pathSetting;
    descriptionText = ui->descriptionText;
    connect(fileDialogBtn, &QToolButton::clicked, this, &kuWorkspaceSaveSetting::slot_getSaveFile);
    // No file, no save: OK waits for a path, typed or chosen.
    okButton = ui->buttonBox->button(QDialogButtonBox::Ok);
    connect(pathSetting, &QLineEdit::textChanged, this, &kuWorkspaceSaveSetting::updateOkButton);
    updateOkButton();
}

kuWorkspaceSaveSetting::~kuWorkspaceSaveSetting() = default;

// A typed name without a folder goes where the browse dialog starts, not wherever the program was started.
QString kuWorkspaceSaveSetting::filePath() const
{
    const QString typed = pathSetting->text().trimmed();
    if (typed.isEmpty())
        return QString();
    const QString path = QDir::cleanPath(QDir(kuApplication::configPath()).absoluteFilePath(typed));
    // A name without an extension is a settings file all the same, as the browse filter shows them;
    // one that names something on disk is meant as it is.
    const QFileInfo info(path);
    if (!info.suffix().isEmpty() || info.exists() || info.isSymLink())
        return path;
    return path.endsWith(QLatin1Char('.')) ? path + QStringLiteral("vlm") : path + QStringLiteral(".vlm");
}

QString kuWorkspaceSaveSetting::description() const
{
    return descriptionText->toPlainText();
}

void kuWorkspaceSaveSetting::accept()
{
    // A second OK (Return held, a click while the box came up) asks nothing more.
    if (m_asking)
        return;
    const QString path = filePath();
    if (path.isEmpty())
        return;
    const QString own = kuApplication::programFileKind(path);
    if (!own.isEmpty()) {
        showError(tr("%1 — %2. Настройки в него не сохраняются: укажите другой файл.").arg(path, own), this);
        return;
    }
    // A folder is no file to replace: the save says so.
    if (QFileInfo(path).isFile()) {
        m_asking = true;
        const QPointer<kuWorkspaceSaveSetting> self(this);
        const bool replace =
                askYesNo(tr("Файл %1 уже существует. Заменить его сохраняемыми настройками?").arg(path), this, false);
        if (!self)
            return;
        m_asking = false;
        // The question blocks this dialog; should the dialog have been closed or its path changed all
        // the same, "Да" was said for another file: nothing is saved.
        if (!replace || !isVisible() || filePath() != path)
            return;
    }
    QDialog::accept();
}

void kuWorkspaceSaveSetting::slot_getSaveFile()
{
    // The settings folder: the program's own folder may be read-only. Replacing a file is
    // asked about once, when the path is taken, however it was given.
    const QString path =
            kuFileDialog::saveFileName(this, tr("Файл настроек"), kuApplication::configPath(),
                                       tr("Файл настроек (*.vlm);;Все файлы (*)"), QFileDialog::DontConfirmOverwrite);
    if (!path.isEmpty())
        pathSetting->setText(path);
}

void kuWorkspaceSaveSetting::updateOkButton()
{
    if (okButton)
        okButton->setEnabled(!pathSetting->text().trimmed().isEmpty());
}
