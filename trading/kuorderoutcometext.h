#pragma once

#include <QCoreApplication>
#include <QJsonObject>
#include <QString>

// What the trader reads when the server refused an order request or its answer never came: what was
// asked (a new order, a change of order № N or a cancel), why, and the paper, side and quantity.
class kuOrderOutcomeText
{
    Q_DECLARE_TR_FUNCTIONS(kuOrderOutcomeText)

public:
    // The request object as sent, with its "type"; refused true with the server's reason, else no answer
    // known, with what is known of it when reason is not empty.
    static QString text(const QJsonObject& order, bool refused, const QString& reason);
};
