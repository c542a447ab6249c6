/*
 * Turns hex MessagePack replies into lists and error texts, and reports streams that fail to the
 * message bar. readReply wraps a reader and logs unreadable replies through one process-wide
 * kuRepeatedWarnings, which thins out a run of the same warning. decodeList is the common path: an
 * empty body is a failed request, a list comes back as the reader's root, and anything else
 * becomes an error signal with a text from serverErrorText. Stream failures and their withdrawal
 * go through m_streamFailures, keyed by a topic per stream kind.
 */
#include "dcmessagepack.h"

#include "dcmessagepackvalues.h"
#include "dcmessagepackwarnings.h"
#include "kucandlestore.h"
#include "kurepeatedwarnings.h"

#include <QCoreApplication>
#include <QHash>

using namespace dcMessagePackImpl;

namespace dcMessagePackImpl {

kuRepeatedWarnings& repeatedWarnings()
{
    // A function-local static: one instance shared by every caller in the process, built on first
    // use.
    static kuRepeatedWarnings warnings;
    return warnings;
}

void warnUnreadable(const QString& error)
{
    qint64 unlogged = 0;
    // note decides whether this warning is logged. unlogged counts those held back since the last
    // logged one, and moreSince appends that count.
    if (repeatedWarnings().note(QStringLiteral("unreadable"), &unlogged))
        qWarning().noquote() << "Unreadable reply:" << error << kuRepeatedWarnings::moreSince(unlogged);
}

bool readReply(kuMsgPackReader& reader, const QByteArray& hexData, kuMsgPackReader::Build build)
{
    QString error;
    if (reader.readHex(hexData, &error, build))
        return true;
    warnUnreadable(error);
    return false;
}

} // namespace dcMessagePackImpl

dcMessagePack::dcMessagePack(QObject* parent) : kuAbstractDataConverter(parent), candleStore(new kuCandleStore)
{
    registerWinType();
}

dcMessagePack::~dcMessagePack()
{
    // Jobs emit on this object; none may outlive it.
    m_decoder.clear();
    m_decoder.waitForDone();
}

bool dcMessagePack::waitForDone(int msecs)
{
    return m_decoder.waitForDone(msecs);
}

QString dcMessagePack::serverErrorText(int code)
{
    // Built once, on the first call, by an immediately invoked lambda. Initialisation of a local
    // static is thread-safe in C++11.
    static const QHash<int, QString> texts = [] {
        auto tr = [](const char* text) { return QCoreApplication::translate("dcMessagePack", text); };
        QHash<int, QString> t;
        t.insert(1, tr("Обращение к серверу не методом GET."));
        t.insert(2, tr("Нет входных параметров (скрипт на сервере вызван без параметров)."));
        t.insert(3, tr("Нет значений входных параметров скрипта."));
        t.insert(4, tr("Неверные имена параметров при вызове скрипта."));
        t.insert(5, tr("Неверное имя пользователя или пароль."));
        t.insert(6, tr("Счет заблокирован. Пожалуйста, свяжитесь с менеджером Бренхольт."));
        t.insert(7, tr("Сессия закрыта. Если эта ошибка будет повторяться, пожалуйста, свяжитесь с Бренхольт."));
        t.insert(8, tr("Отсутствует информация о денежном счете. Пожалуйста, свяжитесь с менеджером Бренхольт."));
        t.insert(9, tr("Ошибка сетевого доступа."));
        t.insert(10, tr("Вы уже посылали запрос на отмену этого поручения."));
        t.insert(11, tr("Ошибка сериализации данных."));
        t.insert(12, tr("Неверный идентификатор связанного счета. Пожалуйста, свяжитесь с менеджером Бренхольт."));
        t.insert(13, tr("Неверный идентификатор плагина."));
        // Refused changes of an order (the demo server answers them): the order stays as it was.
        t.insert(14, tr("Недостаточно средств."));
        t.insert(15, tr("Поручение уже не активно: исполнено, снято или отклонено."));
        t.insert(16, tr("Количество поручения должно быть больше исполненного."));
        t.insert(17, tr("Изменение не меняет направление и вид поручения: поручение другого направления или вида "
                        "выставьте новым."));
        t.insert(90, tr("Вы не меняли пароль уже более года. Рекомендуем Вам сменить пароль."));
        t.insert(99, tr("Ошибка БД. Пожалуйста, свяжитесь с Бренхольт."));
        // Key 0 doubles as the fallback for any code without its own text.
        t.insert(0, tr("Сервер сообщил об ошибке с неизвестным кодом."));
        return t;
    }();
    // A code with no entry, such as 18 or 42, gets the text of 0.
    return texts.value(code, texts.value(0));
}

dcMessagePack::Reply dcMessagePack::unpackReply(const QByteArray& hexData) const
{
    Reply reply;
    kuMsgPackReader& reader = threadReader();
    // An unreadable reply comes back with readable false and isError false, so callers must test
    // readable first.
    if (!readReply(reader, hexData))
        return reply;
    reply.readable = true;
    reply.value = kuMsgPackReader::toVariant(reader.root());
    // A map is the server's error form. Any other type that is not a list, such as a bare number,
    // is an error with code 0.
    if (reader.root().type == MSGPACK_OBJECT_MAP) {
        reply.isError = true;
        reply.errorCode = toInt(mapValue(reader.root(), errorCodeField));
    } else if (reader.root().type != MSGPACK_OBJECT_ARRAY) {
        reply.isError = true;
    }
    return reply;
}

const msgpack_object& dcMessagePack::decodeList(kuMsgPackReader& reader, WinType winType, const QByteArray& hexData,
                                                int paperID, kuMsgPackReader::Build build)
{
    // An empty body means the request itself failed. It is reported apart from server errors, and
    // on_receviedError is not emitted.
    if (hexData.isEmpty()) {
        reportFailedRequest(winType, paperID);
        return emptyList();
    }
    // Stays 0 for an unreadable reply and for a root that is neither list nor map, so those get
    // the unknown-code text.
    int errorCode = 0;
    if (readReply(reader, hexData, build)) {
        const msgpack_object& root = reader.root();
        // Returned by reference into the reader, valid only until its next read.
        if (root.type == MSGPACK_OBJECT_ARRAY)
            return root;
        if (root.type == MSGPACK_OBJECT_MAP)
            errorCode = toInt(mapValue(root, errorCodeField));
    }
    emit on_receviedError(winType, serverErrorText(errorCode), paperID);
    return emptyList();
}

QString dcMessagePack::streamName(WinType winType)
{
    static const QHash<int, const char*> names{{wtQuotes, QT_TR_NOOP("котировки")},
                                               {wtChart, QT_TR_NOOP("свечи графика")},
                                               {wtOrderBook, QT_TR_NOOP("биржевые заявки")},
                                               {wtLastTrades, QT_TR_NOOP("все сделки")},
                                               {wtPortfolio, QT_TR_NOOP("состояние счета")},
                                               {wtOrders, QT_TR_NOOP("поручения")},
                                               {wtTrades, QT_TR_NOOP("сделки")},
                                               {wtReportData, QT_TR_NOOP("данные отчёта")},
                                               {wtPluginList, QT_TR_NOOP("список расширений")}};
    // A stream kind missing from the table gives null and so an empty name. QT_TR_NOOP only marks
    // the texts, and tr translates them here.
    const char* name = names.value(winType);
    return name ? tr(name) : QString();
}

void dcMessagePack::reportFailedRequest(WinType winType, int paperID)
{
    qWarning().noquote() << "Request of stream" << int(winType) << "failed: no reply body";
    // The instrument list gets its own text, which says it is asked for again. Streams with no
    // name are only logged.
    if (winType == wtInitInfo) {
        tellStreamFailure(winType, paperID,
                          tr("Список инструментов не получен: запрос к серверу не выполнен. Он будет запрошен снова."));
    } else if (const QString name = streamName(winType); !name.isEmpty()) {
        tellStreamFailure(winType, paperID, tr("Запрос к серверу не выполнен: %1.").arg(name));
    }
}

QString dcMessagePack::streamTopic(WinType winType)
{
    // The topic depends on the stream kind alone, not on paperID, so all instruments of one kind
    // share one message: a kind whose value is 3 gives "stream 3".
    return QStringLiteral("stream %1").arg(int(winType));
}

void dcMessagePack::tellStreamFailure(WinType winType, int paperID, const QString& text)
{
    const QString topic = streamTopic(winType);
    // No lifetime: the failure stays on the bar while the stream fails, and is taken back
    // once it answers or a new session starts.
    if (!m_streamFailures.failed(winType, paperID, [&] { emit on_errorMessage(text, 0, topic); }))
        qInfo().noquote() << "Not shown, its reply is of an earlier session:" << text;
}

void dcMessagePack::streamAnswered(WinType winType, int paperID)
{
    if (m_streamFailures.answered(winType, paperID))
        emit on_messageWithdrawn(streamTopic(winType));
}

QVariantList dcMessagePack::decode(WinType winType, const QByteArray& hexData, int paperID)
{
    // Uses this thread's reader and converts at once, before any other read can invalidate the
    // list decodeList refers to.
    return kuMsgPackReader::toVariant(decodeList(threadReader(), winType, hexData, paperID)).toList();
}
