/*
 * Gives the standard buttons of dialogs fixed Russian texts from one table by acting as a Qt
 * translator. translate answers only Qt's "QPlatformTheme" context, matching the exact source text
 * Qt asks for, while text() looks up the same table by button value. install keeps one instance
 * owned by the application and moves it to the front of the translators.
 */
#include "kubuttontexts.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QPointer>

#include <cstring>

namespace {

struct ButtonText
{
    QDialogButtonBox::StandardButton button;
    const char* qtText; // as Qt asks for it
    const char* text;
};

// Without mnemonics, as the message boxes have always shown them.
const ButtonText buttonTexts[] = {
        {QDialogButtonBox::Ok, "OK", "ОК"},
        {QDialogButtonBox::Save, "Save", "Сохранить"},
        {QDialogButtonBox::SaveAll, "Save All", "Сохранить все"},
        {QDialogButtonBox::Open, "Open", "Открыть"},
        {QDialogButtonBox::Yes, "&Yes", "Да"},
        {QDialogButtonBox::YesToAll, "Yes to &All", "Да для всех"},
        {QDialogButtonBox::No, "&No", "Нет"},
        {QDialogButtonBox::NoToAll, "N&o to All", "Нет для всех"},
        {QDialogButtonBox::Abort, "Abort", "Прервать"},
        {QDialogButtonBox::Retry, "Retry", "Повторить"},
        {QDialogButtonBox::Ignore, "Ignore", "Пропустить"},
        {QDialogButtonBox::Close, "Close", "Закрыть"},
        {QDialogButtonBox::Cancel, "Cancel", "Отмена"},
        {QDialogButtonBox::Discard, "Discard", "Не сохранять"},
        {QDialogButtonBox::Help, "Help", "Справка"},
        {QDialogButtonBox::Apply, "Apply", "Применить"},
        {QDialogButtonBox::Reset, "Reset", "Сбросить"},
        {QDialogButtonBox::RestoreDefaults, "Restore Defaults", "По умолчанию"},
};

} // namespace

QString kuButtonTexts::translate(const char* context, const char* sourceText, const char*, int) const
{
    // The context in which Qt names the standard buttons.
    if (!context || !sourceText || std::strcmp(context, "QPlatformTheme") != 0)
        return QString();
    for (const ButtonText& entry : buttonTexts) {
        // Byte-exact match, so "Yes" without its "&" would not be found; disambiguation and n play
        // no part.
        if (std::strcmp(sourceText, entry.qtText) == 0)
            return QString::fromUtf8(entry.text);
    }
    return QString();
}

bool kuButtonTexts::isEmpty() const
{
    // Always false: nothing is loaded from a file, so the base class would report it empty.
    return false;
}

QString kuButtonTexts::text(int standardButton)
{
    for (const ButtonText& entry : buttonTexts) {
        // Any value missing from the table, or a combination of flags, falls through to the empty
        // string.
        if (entry.button == standardButton)
            return QString::fromUtf8(entry.text);
    }
    return QString();
}

void kuButtonTexts::install(QCoreApplication* app)
{
    if (!app)
        return;
    static QPointer<kuButtonTexts> texts;
    // A fresh instance when the old one was deleted (the QPointer clears) or belongs to another
    // application; otherwise it is removed first.
    if (!texts || texts->parent() != app)
        texts = new kuButtonTexts(app);
    else
        QCoreApplication::removeTranslator(texts);
    // Qt asks the translator installed last first, so reinstalling puts this one ahead of all
    // others.
    QCoreApplication::installTranslator(texts);
}
