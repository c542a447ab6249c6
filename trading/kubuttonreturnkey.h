#pragma once

#include <QObject>

class QAbstractButton;

// Return or Enter on a focused button clicks it, as the space bar does, without making it a default
// button: Return typed in a field of the dialog still sends nothing.
class kuButtonReturnKey : public QObject
{
    Q_OBJECT

public:
    explicit kuButtonReturnKey(QObject* parent) : QObject(parent) {}

    void watch(QAbstractButton* button);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
