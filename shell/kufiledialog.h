#pragma once

#include <QFileDialog>
#include <QString>

class QWidget;

// Qt's file dialog as the program shows it. Qt's list of files writes the files' dates in the
// system's locale, English under C ("13 Dec 2026"): here they are Russian, as the rest of the
// program is whatever the locale.
namespace kuFileDialog {

// A dialog of Qt's, not yet shown, that writes its dates so.
QFileDialog* create(QWidget* parent, const QString& caption, const QString& directory, const QString& filter);

// As QFileDialog::getSaveFileName with that dialog, modal to the parent's window; empty when
// the user cancels.
QString saveFileName(QWidget* parent, const QString& caption, const QString& directory, const QString& filter,
                     QFileDialog::Options options = QFileDialog::Options());

// Where a picture is offered to be saved first: the folder the last one went to while the program
// runs, else the user's pictures folder, else the home folder; never the folder the program was
// started from (/usr/bin when installed).
QString pictureFolder();

// As saveFileName, opening at start (a name chosen before) or else in pictureFolder(); the folder
// of the name chosen is where the next picture is offered to go.
QString savePictureName(QWidget* parent, const QString& caption, const QString& start, const QString& filter,
                        QFileDialog::Options options = QFileDialog::Options());

} // namespace kuFileDialog
