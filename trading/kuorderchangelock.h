#pragma once

#include "kuorderchange.h"

#include <QHash>
#include <QList>
#include <QString>

class QAbstractButton;
class QLineEdit;
class QTabWidget;
class QWidget;

// Locks what the entry form may not send as a change: the buttons of another side or kind, the
// account and the paper, the other tabs. Each locked widget and tab shows why as its tool tip, and
// gets its own tool tip back when it is freed.
class kuOrderChangeLock
{
public:
    // An order button and the side (1 buy, -1 sell) and kind it sends.
    struct Button
    {
        QAbstractButton* button;
        int side;
        kuOrderChange::Kind kind;
    };

    // The form's widgets: tabs holds the orders tab first and the stop orders tab second.
    kuOrderChangeLock(const QList<Button>& buttons, QWidget* account, QWidget* chooser, QLineEdit* paper,
                      QTabWidget* tabs);

    // Frees what was locked, then locks for change; a new order (number 0) locks nothing. Only the
    // changed order's own tab is left, and shown.
    void lock(const kuOrderChange& change);
    void unlock();

private:
    void lockWidget(QWidget* widget, const QString& reason);

    QList<Button> m_buttons;
    QWidget* m_account;
    QWidget* m_chooser;
    QLineEdit* m_paper;
    QTabWidget* m_tabs;
    // Tool tips that a change replaced with the reason their widget or tab is locked.
    QHash<QWidget*, QString> m_lockedToolTips;
    QHash<int, QString> m_lockedTabToolTips;
};
