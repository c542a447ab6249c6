/*
 * kuOrderChangeLock disables the entry form's widgets and tabs that a change of an existing order
 * may not use. Each gets kuOrderChange's refusal text as its tool tip, and its previous tool tip
 * is saved. lock always runs unlock first, so the saved tool tips are the widgets' own rather than
 * an earlier reason. The paper field is made read-only instead of disabled, and tabs are tracked
 * by index in a separate map.
 */
#include "kuorderchangelock.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTabWidget>

kuOrderChangeLock::kuOrderChangeLock(const QList<Button>& buttons, QWidget* account, QWidget* chooser, QLineEdit* paper,
                                     QTabWidget* tabs)
    : m_buttons(buttons), m_account(account), m_chooser(chooser), m_paper(paper), m_tabs(tabs)
{}

void kuOrderChangeLock::lockWidget(QWidget* widget, const QString& reason)
{
    // Only the first tool tip is saved, so locking a widget twice does not record the reason as
    // its own.
    if (!m_lockedToolTips.contains(widget))
        m_lockedToolTips.insert(widget, widget->toolTip());
    widget->setToolTip(reason);
    widget->setEnabled(false);
}

void kuOrderChangeLock::unlock()
{
    for (auto it = m_lockedToolTips.cbegin(); it != m_lockedToolTips.cend(); ++it) {
        it.key()->setToolTip(it.value());
        it.key()->setEnabled(true);
    }
    m_lockedToolTips.clear();
    // The paper field is made writable again and its clear button comes back on every unlock,
    // whether or not it was locked.
    m_paper->setReadOnly(false);
    m_paper->setClearButtonEnabled(true);
    for (auto it = m_lockedTabToolTips.cbegin(); it != m_lockedTabToolTips.cend(); ++it) {
        m_tabs->setTabToolTip(it.key(), it.value());
        m_tabs->setTabEnabled(it.key(), true);
    }
    m_lockedTabToolTips.clear();
}

void kuOrderChangeLock::lock(const kuOrderChange& change)
{
    unlock();
    if (change.orderID() == 0)
        return;
    // Only the changed order's own button and tab act: another side or kind is a new order.
    for (const Button& b : m_buttons) {
        if (const QString refusal = change.refusal(b.side, b.kind); !refusal.isEmpty())
            lockWidget(b.button, refusal);
    }
    // So is another account or instrument.
    const QString samePaper = change.otherPaperRefusal();
    lockWidget(m_account, samePaper);
    lockWidget(m_chooser, samePaper);
    // The paper's tool tip is saved in the widget map, so the loop in unlock restores it.
    m_lockedToolTips.insert(m_paper, m_paper->toolTip());
    m_paper->setReadOnly(true);
    // Its clear button would still empty it.
    m_paper->setClearButtonEnabled(false);
    m_paper->setToolTip(samePaper);

    // Stop orders keep tab 1, limit and market orders keep tab 0, and unknown kinds keep none
    // (-1), so every tab is disabled for them.
    const int ownTab = change.kind() == kuOrderChange::StopKind      ? 1
                       : change.kind() == kuOrderChange::UnknownKind ? -1
                                                                     : 0;
    // Example: for a limit buy order this is refusal(1, StopKind), the kind-change text shown on
    // the stop tab. For an unknown kind it is the unknown-order text.
    const QString otherKind =
            change.refusal(change.side(), change.kind() == kuOrderChange::StopKind ? kuOrderChange::LimitKind
                                                                                   : kuOrderChange::StopKind);
    for (int i = 0; i < m_tabs->count(); ++i) {
        if (i == ownTab)
            continue;
        m_lockedTabToolTips.insert(i, m_tabs->tabToolTip(i));
        m_tabs->setTabToolTip(i, otherKind);
        m_tabs->setTabEnabled(i, false);
    }
    if (ownTab >= 0)
        m_tabs->setCurrentIndex(ownTab);
}
