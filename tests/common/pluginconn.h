#pragma once

#include "recordingconnector.h"

// A recording connection with the plug-in's own signals that the connection manager looks
// for: why the session is given up, how its polls go.
class PluginConn : public RecordingConn
{
    Q_OBJECT
public:
    using RecordingConn::RecordingConn;
signals:
    void on_sessionLost(int why);
    void on_pollHealth(bool healthy);
};

// Makes PluginConn connections, kept in 'made' as a RecordingConnector's.
class PluginConnector : public RecordingConnector
{
public:
    using RecordingConnector::RecordingConnector;
    QPointer<kuAbstractConn> create(QObject* parent) override
    {
        auto* conn = new PluginConn(parent);
        conn->setObjectName(pluginName());
        made << conn;
        return conn;
    }
};
