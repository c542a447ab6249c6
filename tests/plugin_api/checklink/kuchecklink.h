#pragma once

#include "connectplugininterface.h"

#include <QObject>

// A connection plug-in as an author outside the project might write it, on a TLS stack of its own
// (QSslSocket, no kuHttpTransport), built for the port the connection check runs on and trusting
// the certificate the check writes out, as kuabstractconn.h tells. Only what the check asks:
// the login and the six order requests, each on a socket of its own, never sent again.
class kuCheckLinkPlugin : public QObject, public ConnectPluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ConnectPluginInterface_iid)
    Q_INTERFACES(ConnectPluginInterface)

public:
    QPointer<kuAbstractConn> create(QObject* parent) override;
    QString server() const override;
    int dataType() const override { return 3; }
    quint8 priority() const override { return 0; }
    int type() const override { return pkConnection; }
    QString pluginName() const override { return QStringLiteral("checklink"); }
    QString description() const override { return pluginName(); }
    QString guid() const override { return QStringLiteral("c7").repeated(32); }
    int version() const override { return 1; }
};
