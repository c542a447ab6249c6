#pragma once

#include <QNetworkReply>
#include <QObject>
#include <QTimer>

// Aborts a reply that has not finished in time. The timer is the reply's own and goes with
// it: a single-shot timer would stay registered, and wake its thread, until it ran out.
inline void kuAbortAfter(QNetworkReply* reply, int timeoutMs)
{
    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, reply, &QNetworkReply::abort);
    timer->start(timeoutMs);
}
