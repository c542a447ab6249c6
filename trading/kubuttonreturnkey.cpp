/*
 * An event filter that turns a plain Return or Enter key press on a watched, enabled button into
 * one click. It swallows auto-repeats of those keys and lets any other key or modified press
 * through.
 */
#include "kubuttonreturnkey.h"

#include <QAbstractButton>
#include <QKeyEvent>

void kuButtonReturnKey::watch(QAbstractButton* button)
{
    button->installEventFilter(this);
}

bool kuButtonReturnKey::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // The keypad modifier is masked out so that Enter on the numeric keypad counts as plain.
    const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (!plain || (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter))
        return false;
    // A held key sends one order, not one for each repeat.
    if (key->isAutoRepeat())
        return true;
    auto* button = qobject_cast<QAbstractButton*>(watched);
    // A disabled button, or an object that is no button, gets the event back unhandled.
    if (!button || !button->isEnabled())
        return false;
    button->click();
    return true;
}
