#pragma once

#include <QTranslator>

class QCoreApplication;

// Russian texts on the standard buttons of every dialog and message box, whatever the
// locale and whichever of Qt's translations it found: Qt takes these texts from the
// application's translators, and this one is asked first.
class kuButtonTexts : public QTranslator
{
    Q_OBJECT

public:
    using QTranslator::QTranslator;

    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override;

    // The text of a standard button (QDialogButtonBox's and QMessageBox's share their
    // values); empty for any other value.
    static QString text(int standardButton);

    // Puts the application's one instance ahead of the translators installed so far; called
    // again after installing others, it keeps its place.
    static void install(QCoreApplication* app);
};
