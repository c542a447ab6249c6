/*
 * Wraps Qt's file dialog with a proxy model that writes the last-modified column as a Russian
 * short date, runs a modal save dialog, and remembers the folder of the last picture saved.
 * savePictureName picks its start folder through pictureFolder and stores the chosen folder in a
 * static string that lasts as long as the program runs.
 */
#include "kufiledialog.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QPointer>
#include <QStandardPaths>

namespace {

// The files as Qt's model has them, their dates written in Russian.
class RussianDates : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        // The model's fourth column is the date of the last change.
        if (role == Qt::DisplayRole && index.column() == 3) {
            // Dates come only from a QFileSystemModel source; any other source, or an invalid
            // date, keeps the source model's own text.
            if (const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel())) {
                const QDateTime changed = files->lastModified(mapToSource(index));
                if (changed.isValid())
                    return QLocale(QLocale::Russian, QLocale::Russia).toString(changed, QLocale::ShortFormat);
            }
        }
        return QIdentityProxyModel::data(index, role);
    }
};

QString& lastPictureFolder()
{
    static QString folder;
    return folder;
}

} // namespace

namespace kuFileDialog {

QFileDialog* create(QWidget* parent, const QString& caption, const QString& directory, const QString& filter)
{
    auto* dialog = new QFileDialog(parent, caption, directory, filter);
    // The proxy is parented to the dialog, so it is deleted along with it.
    dialog->setProxyModel(new RussianDates(dialog));
    return dialog;
}

QString saveFileName(QWidget* parent, const QString& caption, const QString& directory, const QString& filter,
                     QFileDialog::Options options)
{
    // Held in a QPointer so that a dialog deleted with its parent during exec reads as null
    // afterwards.
    QPointer<QFileDialog> dialog = create(parent, caption, directory, filter);
    dialog->setOptions(options);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    if (parent)
        dialog->setWindowModality(Qt::WindowModal);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    // The parent may have gone while the dialog ran.
    if (!dialog)
        return QString();
    // value(0) gives an empty string if no file is selected.
    const QString path = accepted ? dialog->selectedFiles().value(0) : QString();
    // Deleted here rather than left to the parent, so repeated saves do not pile up dialogs under
    // it.
    delete dialog.data();
    return path;
}

QString pictureFolder()
{
    for (const QString& folder :
         {lastPictureFolder(), QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)}) {
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return folder;
    }
    return QDir::homePath();
}

QString savePictureName(QWidget* parent, const QString& caption, const QString& start, const QString& filter,
                        QFileDialog::Options options)
{
    const QString path = saveFileName(parent, caption, start.isEmpty() ? pictureFolder() : start, filter, options);
    // Only an accepted name moves the remembered folder; a cancel keeps the previous one.
    if (!path.isEmpty())
        lastPictureFolder() = QFileInfo(path).absolutePath();
    return path;
}

} // namespace kuFileDialog
