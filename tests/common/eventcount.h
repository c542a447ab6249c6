#pragma once

// Counts the events of one type that reach the objects it watches. Filters run last
// installed first: events a later filter takes are not counted.

#include <QEvent>
#include <QObject>

#include <initializer_list>

class EventCount : public QObject
{
public:
    explicit EventCount(QEvent::Type type, std::initializer_list<QObject*> watched = {}) : m_type(type)
    {
        for (QObject* object : watched)
            watch(object);
    }
    void watch(QObject* object) { object->installEventFilter(this); }

    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == m_type)
            ++count;
        return false;
    }

private:
    const QEvent::Type m_type;
};
