#include "dcmessagepack.h"

#include "dcmessagepackvalues.h"
#include "kuaccount.h"
#include "kunottaken.h"

#include <QSet>

using namespace dcMessagePackImpl;

namespace {

const QString errorCodeKey = QStringLiteral("error_code");

// Wrong name or password, a blocked account, no money account, a wrong linked
// account: the same login would be refused again. Any other code is the server's.
bool refusesTheUser(int code)
{
    return code == 5 || code == 6 || code == 8 || code == 12;
}

} // namespace

void dcMessagePack::slot_authorizedData(QByteArray hexData)
{
    const QString networkError = serverErrorText(9);
    if (hexData.isEmpty()) {
        emit on_receviedError(wtAuthorization, networkError, llNoReply);
        emit on_statusAuthorization(QVariantList());
        return;
    }
    const Reply reply = unpackReply(hexData);
    QVariantMap map = reply.readable ? reply.value.toMap() : QVariantMap();
    // The server's answer, a redirect, may pass: the login is tried again as after its own trouble.
    const int notTaken = map.size() == 1 ? map.value(kuNotTaken::key).toInt() : 0;
    if (notTaken > 0) {
        emit on_receviedError(wtAuthorization, notTakenText(notTaken), llServerTrouble);
        emit on_statusAuthorization(QVariantList());
        return;
    }
    if (map.contains(errorCodeKey)) {
        const int code = map.value(errorCodeKey).toInt();
        emit on_receviedError(wtAuthorization, serverErrorText(code),
                              refusesTheUser(code) ? llRefused : llServerTrouble);
        emit on_statusAuthorization(QVariantList());
        return;
    }
    const QVariantList session = map.take(QStringLiteral("session")).toList();
    // The session must be a text: nil, a map or a number is no session at all.
    const QVariant id = session.value(0);
    const bool isText = id.userType() == QMetaType::QByteArray || id.userType() == QMetaType::QString;
    if (!isText || id.toByteArray().isEmpty()) {
        emit on_receviedError(wtAuthorization, networkError, llNoReply);
        emit on_statusAuthorization(QVariantList());
        return;
    }

    const auto accounts = kuAccount::instance();
    accounts->clear();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const QVariantList values = it.value().toList();
        if (values.size() < 3) {
            qWarning() << "Login reply: account" << it.key() << "has" << values.size() << "values, skipped";
            continue;
        }
        QSet<int> exchanges;
        for (int i = 3; i < values.size(); ++i)
            exchanges.insert(values.at(i).toInt());
        accounts->addAccount(koi8Text(values.at(0)), values.at(2).toInt() > 0, values.at(1).toInt(), exchanges);
    }

    // A new session: what failed in the one before is no news, and a failure still on its
    // way from it is not told. Taken back behind the messages already on their way.
    m_streamFailures.newSession([this](const QVector<int>& kinds) {
        if (kinds.isEmpty())
            return;
        QMetaObject::invokeMethod(
                this,
                [this, kinds] {
                    for (int kind : kinds)
                        emit on_messageWithdrawn(streamTopic(static_cast<WinType>(kind)));
                },
                Qt::QueuedConnection);
    });
    emit on_sessionStarted(m_streamFailures.session());
    emit on_receviedError(wtAuthorization, QString(), llAccepted);
    emit on_statusAuthorization(session);
    disconnect(this, &kuAbstractDataConverter::on_statusAuthorization, nullptr, nullptr);
}
