#pragma once

#include <QObject>

#include <functional>

// Stands in for the login form: the connection manager asks it by name to log in again.
class Relogin : public QObject
{
    Q_OBJECT
public:
    std::function<void()> action;
    int calls = 0;
public slots:
    void onAcceptButtonPressed()
    {
        ++calls;
        if (action)
            action();
    }
};
