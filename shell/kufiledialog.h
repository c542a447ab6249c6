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

} // namespace kuFileDialog
