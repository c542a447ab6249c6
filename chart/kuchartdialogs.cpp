/*
 * Sends each of the chart's modal dialogs through a replaceable hook. Every call runs the stored
 * function if one is set, and otherwise opens the real dialog. All the hooks sit in one shared
 * static record that is created on first use. The setters replace a hook in that record, so a
 * replacement holds for every later call until it is set again.
 */
#include "kuchartdialogs.h"

#include "kufiledialog.h"
#include "kufunctions.h"

#include <QDialog>

namespace {

struct Hooks
{
    kuChartDialogs::Exec exec;
    kuChartDialogs::SaveFileName saveFileName;
    kuChartDialogs::ColorPick color;
    kuChartDialogs::Warning warning;
    kuChartDialogs::Question question;
};

// Built on its first call and shared by every method below.
Hooks& hooks()
{
    static Hooks h;
    return h;
}

} // namespace

int kuChartDialogs::exec(QDialog* dialog)
{
    // A null dialog yields Rejected without reaching the hook.
    if (!dialog)
        return QDialog::Rejected;
    return hooks().exec ? hooks().exec(dialog) : dialog->exec();
}

QString kuChartDialogs::saveFileName(QWidget* parent, const QString& caption, const QString& filter,
                                     const QString& start)
{
    // The hook is given no start name: only the real dialog receives start.
    if (hooks().saveFileName)
        return hooks().saveFileName(parent, caption, filter);
    // The caller asks about replacing a file, for the name it will write.
    return kuFileDialog::savePictureName(parent, caption, start, filter, QFileDialog::DontConfirmOverwrite);
}

QColor kuChartDialogs::color(const QColor& initial, const QString& title, QColorDialog::ColorDialogOptions options)
{
    if (hooks().color)
        return hooks().color(initial, title, options);
    return QColorDialog::getColor(initial, nullptr, title, options);
}

void kuChartDialogs::warning(const QString& text)
{
    if (hooks().warning)
        hooks().warning(text);
    else
        showWarning(text);
}

bool kuChartDialogs::question(QWidget* parent, const QString& text)
{
    if (hooks().question)
        return hooks().question(parent, text);
    return askYesNo(text, parent, false);
}

void kuChartDialogs::setExec(Exec run)
{
    hooks().exec = std::move(run);
}

void kuChartDialogs::setSaveFileName(SaveFileName ask)
{
    hooks().saveFileName = std::move(ask);
}

void kuChartDialogs::setColor(ColorPick pick)
{
    hooks().color = std::move(pick);
}

void kuChartDialogs::setWarning(Warning show)
{
    hooks().warning = std::move(show);
}

void kuChartDialogs::setQuestion(Question ask)
{
    hooks().question = std::move(ask);
}
