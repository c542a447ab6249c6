/*
 * Parses the command line of a local demo trading server, configures a kuDemoServer from it and
 * runs the Qt event loop until SIGINT or SIGTERM. Any refused command line ends with one line on
 * standard error and exit status 2. Numeric values go through wholeNumber, and the fault options
 * "--status" and "--hostile" go through faultRule, which splits "VALUE@SCRIPT:TIMES". Every
 * setting is applied to the server before start. Unix signals become single bytes written by
 * onSignal to a socket pair, and a QSocketNotifier reads them inside the event loop to stop
 * listening, listen again, drop one poll or quit.
 */
#include "kudemologline.h"
#include "kudemoserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <csignal>
#include <cstdio>
#include <limits>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Socket pair between the signal handler and the event loop: onSignal writes to index 1 and the
// notifier reads index 0. Both stay -1 until main creates the pair, which it does before any
// handler is installed.
int signalPipe[2] = {-1, -1};

void onSignal(int number)
{
    // The signal number is sent as one byte, and the reader compares it with SIGUSR1, SIGHUP and
    // SIGUSR2. A failed write is ignored, so that signal is then lost.
    const char byte = char(number);
    // Only async-signal-safe work here; the event loop does the rest.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

// Used as the application name, in every refusal, in place of the invoked path in the help text,
// in the version line and as the default data folder name.
const char program[] = "velmoran-demo-server";

// A refused command line: one line naming what is wrong, as the terminal words it; exit status 2.
int refuse(const QString& what)
{
    std::fprintf(stderr, "%s: %s (see %s --help)\n", program, qPrintable(what), program);
    return 2;
}

// A whole number in digits alone, from least to most: no sign, no blanks, no other base.
bool wholeNumber(const QString& text, quint64 least, quint64 most, quint64* value)
{
    // The largest quint64 has 20 digits, so anything longer is refused before conversion. A
    // 20-digit value with leading zeros still passes.
    if (text.isEmpty() || text.size() > 20)
        return false;
    // Only ASCII digits are accepted, so a sign, blanks or a base prefix never reach toULongLong.
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    bool ok = false;
    // A 20-digit value above the quint64 maximum, such as 99999999999999999999, makes ok false
    // here.
    const quint64 number = text.toULongLong(&ok);
    // The output is written only on success, so the caller's fallback survives a refused text. For
    // example, "0" with least 1 is refused and *value keeps its prior content.
    if (!ok || number < least || number > most)
        return false;
    *value = number;
    return true;
}

// Quotes the text as typed, so the user sees exactly the value that was refused.
QString wantsNumber(const QString& option, quint64 least, quint64 most, const QString& text)
{
    return QStringLiteral("option '--%1' wants a whole number from %2 to %3, not '%4'")
            .arg(option)
            .arg(least)
            .arg(most)
            .arg(text);
}

// One day in milliseconds, the upper bound for --tick-ms, --delay and --slow-ms. It fits in an
// int, which those options are converted to.
constexpr quint64 dayMs = 86400000;
// Counts are stored in FaultRule::times, an int, so the bound is the int maximum.
constexpr quint64 largestTimes = std::numeric_limits<int>::max();

// A fault option's "VALUE", "VALUE@SCRIPT" or "VALUE@SCRIPT:TIMES": the script alone, the
// fault ending after that many of its requests. A refusal names what is wrong.
struct FaultRule
{
    QString value;
    QString script;
    // Stays -1 when no ":TIMES" is given, and is passed on to the server unchanged.
    int times = -1;
    // Empty when the text is accepted. Callers check it before using any other field.
    QString refusal;
};

// Traces: "503" gives value "503", no script and times -1. "503@kuGetOrders:2" gives script
// "kuGetOrders" and times 2. "503@" and "503@a@b" are refused for the script, and "503@x:" or
// "503@x:1:2" are refused for the count. The value itself is checked by the caller.
FaultRule faultRule(const QString& option, const QString& text)
{
    FaultRule rule;
    rule.value = text.section(QLatin1Char('@'), 0, 0);
    if (!text.contains(QLatin1Char('@')))
        return rule;
    const QString target = text.section(QLatin1Char('@'), 1);
    // The script ends at the first colon; everything after that colon is the count text.
    rule.script = target.section(QLatin1Char(':'), 0, 0);
    if (rule.script.isEmpty() || rule.script.contains(QLatin1Char('@'))) {
        rule.refusal = QStringLiteral("option '--%1' wants a request name after '@', not '%2'").arg(option, text);
        return rule;
    }
    if (target.contains(QLatin1Char(':'))) {
        quint64 times = 0;
        if (!wholeNumber(target.section(QLatin1Char(':'), 1), 1, largestTimes, &times))
            rule.refusal = QStringLiteral("option '--%1' wants a number of requests from 1 to %2 after ':', not '%3'")
                                   .arg(option)
                                   .arg(largestTimes)
                                   .arg(text);
        // On a refused count this stores 0, but callers return on the refusal first.
        rule.times = int(times);
    }
    return rule;
}

// The argument as typed that holds the option the parser did not know: the parser gives the
// name alone, and "-xy" (two short options) or "--x" would otherwise be told wrongly. Values
// of the options that take one are passed over, as the parser passes them over.
QString typedOption(const QStringList& arguments, const QString& unknown, const QList<QCommandLineOption>& options)
{
    // An option takes a value exactly when it was declared with a value name. A name that no
    // option has counts as taking none.
    const auto takesValue = [&options](const QString& name) {
        for (const QCommandLineOption& option : options) {
            if (option.names().contains(name))
                return !option.valueName().isEmpty();
        }
        return false;
    };
    bool valueNext = false;
    // Index 0 is the program itself.
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // This argument is the value of the option just before it, even if it starts with a dash.
        if (valueNext) {
            valueNext = false;
            continue;
        }
        // After "--" the parser reads no options, so the search stops.
        if (argument == QLatin1String("--"))
            break;
        if (argument.startsWith(QLatin1String("--"))) {
            // "--user=a:b" gives the name "user".
            const QString name = argument.mid(2).section(QLatin1Char('='), 0, 0);
            if (name == unknown)
                return argument;
            // "--port 5" makes the next argument a value, while "--port=5" carries its own.
            valueNext = takesValue(name) && !argument.contains(QLatin1Char('='));
        } else if (argument.startsWith(QLatin1Char('-')) && argument.size() > 1) {
            // Short options run together: a letter that takes a value takes the rest, or the next argument.
            for (int at = 1; at < argument.size(); ++at) {
                const QString name(argument.at(at));
                if (name == unknown)
                    return argument;
                if (takesValue(name)) {
                    // In "-px" with p taking a value, "x" is that value; only a value-taking
                    // letter at the end makes the next argument its value.
                    valueNext = at + 1 == argument.size();
                    break;
                }
            }
        }
    }
    // Falls back to rebuilding the option from its name: one letter gets a single dash, longer
    // names get two.
    return (unknown.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + unknown;
}

} // namespace

int main(int argc, char* argv[])
{
    // Created before parsing, because the arguments are read from the application.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QString::fromLatin1(program));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELMORAN_VERSION));
    kuDemoLogLine::install();

    QCommandLineParser parser;
    parser.setApplicationDescription(
            QStringLiteral("Local stand-in for a broker's trading server, for trying the Velmoran terminal: HTTPS on\n"
                           "127.0.0.1 only, one simulated market (instruments, order books, last trades, candles) and\n"
                           "accounts with positions, orders, trades and money. Log in as DEMO with the password demo.\n"
                           "SIGUSR1 stops listening and SIGUSR2 listens again; SIGHUP closes the connection of the\n"
                           "next poll unanswered; SIGINT and SIGTERM stop the server.\n"
                           "A value that is not a whole number in its option's range is refused (exit status 2)."));
    // Qt's --help-all would list Qt's own options, which this program does not take.
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Show this help and exit."));
    // Help and version are declared by hand and left out of the known list, so typedOption gets
    // them appended.
    parser.addOption(helpOption);
    const QCommandLineOption versionOption({QStringLiteral("v"), QStringLiteral("version")},
                                           QStringLiteral("Show the version and exit."));
    parser.addOption(versionOption);
    const QCommandLineOption portOption(
            QStringLiteral("port"),
            QStringLiteral("Port to listen on, 127.0.0.1 only, 0 to 65535 (0: a free one, logged); repeat for "
                           "more (default %1 and %2, where this build's connection plug-ins look).")
                    .arg(VELMORAN_DEMO_PRIMARY_PORT)
                    .arg(VELMORAN_DEMO_SPARE_PORT),
            QStringLiteral("port"));
    const QCommandLineOption seedOption(QStringLiteral("seed"),
                                        QStringLiteral("Seed of the simulated market, 0 to %1 (default 1).")
                                                .arg(std::numeric_limits<quint64>::max()),
                                        QStringLiteral("number"));
    const QCommandLineOption dataOption(QStringLiteral("data-dir"),
                                        QStringLiteral("Folder of the generated certificate."), QStringLiteral("dir"));
    const QCommandLineOption userOption(QStringLiteral("user"), QStringLiteral("Add a user; repeatable."),
                                        QStringLiteral("login:password"));
    const QCommandLineOption timeoutOption(
            QStringLiteral("session-timeout"),
            QStringLiteral("Idle seconds before a session closes, 1 to 31536000 (default 1800)."),
            QStringLiteral("seconds"));
    const QCommandLineOption oneSessionOption(
            QStringLiteral("one-session"),
            QStringLiteral("Keep one session per user, as many brokers do: a new login closes the user's older "
                           "session, whose requests are then answered \"session closed\" (code 7) with the reason "
                           "\"another_login\"."));
    const QCommandLineOption tickOption(
            QStringLiteral("tick-ms"),
            QStringLiteral("Milliseconds between market steps, 1 to %1 (default 250).").arg(dayMs),
            QStringLiteral("ms"));
    const QCommandLineOption delayOption(
            QStringLiteral("delay"), QStringLiteral("Delay every reply by this many milliseconds, 0 to %1.").arg(dayMs),
            QStringLiteral("ms"));
    const QCommandLineOption statusOption(
            QStringLiteral("status"),
            QStringLiteral("Answer every request with this HTTP status (100 to 599) and an empty body, or "
                           "CODE@SCRIPT only that one (kuGetOrders), CODE@SCRIPT:TIMES only its next TIMES "
                           "requests; repeatable. A redirect (3xx) sends the client back to the same target."),
            QStringLiteral("code[@script[:times]]"));
    const QCommandLineOption dropOption(QStringLiteral("drop"),
                                        QStringLiteral("Close every connection without answering."));
    const QCommandLineOption refuseOption(
            QStringLiteral("refuse-logins"),
            QStringLiteral("Refuse every login with this server error code, 1 to %1 (5: wrong name or password).")
                    .arg(std::numeric_limits<int>::max()),
            QStringLiteral("code"));
    const QCommandLineOption pluginOption(
            QStringLiteral("plugin-dir"),
            QStringLiteral("Folder of plug-ins offered for download (<name>.json beside each library)."),
            QStringLiteral("dir"));
    const QCommandLineOption hostileOption(
            QStringLiteral("hostile"),
            QStringLiteral("Answer badly: MODE for every request or MODE@SCRIPT for one (kuGetInitInfo), "
                           "MODE@SCRIPT:TIMES for its next TIMES requests; repeatable. Modes: %1.")
                    .arg(kuDemoHostile::names()),
            QStringLiteral("mode[@script[:times]]"));
    const QCommandLineOption hostileBytesOption(
            QStringLiteral("hostile-bytes"),
            QStringLiteral("Size of an oversized reply in hex digits (default 8 MiB) and inflated size of a gzip "
                           "bomb in bytes (default 256 MiB), 1 to 1073741824."),
            QStringLiteral("bytes"));
    const QCommandLineOption slowOption(
            QStringLiteral("slow-ms"),
            QStringLiteral("How long a slow body takes to arrive, 0 to %1 (default 7000).").arg(dayMs),
            QStringLiteral("ms"));
    // The market's options first, then the faults, as the manual page has them.
    const QList<QCommandLineOption> known{portOption,    seedOption,         dataOption, userOption,
                                          timeoutOption, oneSessionOption,   tickOption, pluginOption,
                                          delayOption,   statusOption,       dropOption, refuseOption,
                                          hostileOption, hostileBytesOption, slowOption};
    // The known options are handed to typedOption too, so both agree on which options take values.
    parser.addOptions(known);
    // Usage and version go to standard output with exit 0; a bad command line is one line and exit 2.
    if (!parser.parse(app.arguments())) {
        // Worded as the terminal words its refusals, not as Qt's parser does.
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty()) {
            // Only the first unknown option is reported.
            return refuse(QStringLiteral("unknown option '%1'")
                                  .arg(typedOption(app.arguments(), unknown.constFirst(),
                                                   known + QList<QCommandLineOption>{helpOption, versionOption})));
        }
        // Matches the parser's missing-value message and captures the option as the user typed it,
        // for example "--port".
        static const QRegularExpression missing(QStringLiteral("^Missing value after '(.+)'\\.?$"));
        const QRegularExpressionMatch match = missing.match(parser.errorText());
        if (match.hasMatch())
            return refuse(QStringLiteral("option '%1' needs a value").arg(match.captured(1)));
        // Any other parser error is passed on with its final full stop removed, to fit the
        // one-line refusal form.
        QString error = parser.errorText();
        if (error.endsWith(QLatin1Char('.')))
            error.chop(1);
        return refuse(error);
    }
    if (parser.isSet(helpOption)) {
        // The program as it is called, not the path the installed command starts it from.
        QString help = parser.helpText();
        // The first argument is the path the program was started from. It is replaced by the
        // program name only if the help text begins with it.
        const QString usage = QStringLiteral("Usage: ") + app.arguments().constFirst();
        if (help.startsWith(usage))
            help.replace(0, usage.size(), QStringLiteral("Usage: ") + QLatin1String(program));
        std::fputs(qPrintable(help), stdout);
        return 0;
    }
    if (parser.isSet(versionOption)) {
        std::printf("%s %s\n", program, qPrintable(QCoreApplication::applicationVersion()));
        return 0;
    }
    // Every value of a numeric option is read, the last one used: a bad one never passes unseen.
    QString refusal;
    // Each value of a repeated option is checked. The value keeps the last accepted one, and the
    // first refusal is kept, so later values are no longer checked. For example, "--tick-ms 100
    // --tick-ms 0" keeps 100 and refuses "0".
    const auto number = [&](const QCommandLineOption& option, quint64 least, quint64 most, quint64 fallback) {
        quint64 value = fallback;
        for (const QString& text : parser.values(option)) {
            if (refusal.isEmpty() && !wholeNumber(text, least, most, &value))
                refusal = wantsNumber(option.names().constFirst(), least, most, text);
        }
        return value;
    };
    kuDemoServer::Options options;
    options.seed = number(seedOption, 0, std::numeric_limits<quint64>::max(), 1);
    options.dataDir = parser.isSet(dataOption)
                              ? parser.value(dataOption)
                              : QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                                        .filePath(QLatin1String(program));
    // Seconds become milliseconds, so the default 1800 gives 1800000. The largest value, 31536000
    // seconds, still fits easily in qint64.
    options.sessionTimeoutMs = qint64(number(timeoutOption, 1, 31536000, 1800)) * 1000;
    options.tickMs = int(number(tickOption, 1, dayMs, 250));
    options.logRequests = true;
    options.oneSessionPerUser = parser.isSet(oneSessionOption);
    options.pluginDir = parser.value(pluginOption);
    const int delay = int(number(delayOption, 0, dayMs, 0));
    // The fallback 0 lies below the allowed least of 1, so 0 can only mean the option was absent.
    // It is tested before setRefuseLogins.
    const int refuseCode = int(number(refuseOption, 1, std::numeric_limits<int>::max(), 0));
    // As with the refusal code, 0 means absent. One gibibyte fits in an int for setOversizedBytes.
    const quint64 hostileBytes = number(hostileBytesOption, 1, 1024 * 1024 * 1024, 0);
    // Here 0 is a valid value, so presence is tested with isSet below rather than by this result.
    const int slowMs = int(number(slowOption, 0, dayMs, 0));
    QList<quint16> ports;
    for (const QString& text : parser.values(portOption)) {
        quint64 port = 0;
        if (!wholeNumber(text, 0, 65535, &port))
            return refuse(wantsNumber(portOption.names().constFirst(), 0, 65535, text));
        ports << quint16(port);
    }
    if (!refusal.isEmpty())
        return refuse(refusal);
    // After the values: in "--port --seed 7" the parser takes "--seed" for the port and "7" for an
    // argument, and the port is what was mistyped.
    if (!parser.positionalArguments().isEmpty())
        return refuse(QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().constFirst()));
    // With no --port, both build-time default ports are used.
    if (ports.isEmpty())
        ports = {VELMORAN_DEMO_PRIMARY_PORT, VELMORAN_DEMO_SPARE_PORT};

    QList<QPair<QString, QString>> users;
    for (const QString& user : parser.values(userOption)) {
        const int colon = user.indexOf(QLatin1Char(':'));
        // Both a missing colon (-1) and an empty login (0) are refused. Splitting at the first
        // colon gives "a:b:c" the login "a" and the password "b:c", and the password may be empty.
        if (colon <= 0)
            return refuse(QStringLiteral("option '--user' wants login:password, not '%1'").arg(user));
        users.append({user.left(colon), user.mid(colon + 1)});
    }
    struct Status
    {
        int code;
        FaultRule rule;
    };
    QList<Status> statuses;
    for (const QString& item : parser.values(statusOption)) {
        const FaultRule rule = faultRule(QStringLiteral("status"), item);
        if (!rule.refusal.isEmpty())
            return refuse(rule.refusal);
        quint64 code = 0;
        // The fault value must itself be an HTTP status; faultRule only split it.
        if (!wholeNumber(rule.value, 100, 599, &code))
            return refuse(QStringLiteral("option '--status' wants an HTTP status from 100 to 599, not '%1'").arg(item));
        statuses.append({int(code), rule});
    }
    QList<QPair<kuDemoHostile::Mode, FaultRule>> hostiles;
    for (const QString& item : parser.values(hostileOption)) {
        const FaultRule rule = faultRule(QStringLiteral("hostile"), item);
        if (!rule.refusal.isEmpty())
            return refuse(rule.refusal);
        const kuDemoHostile::Mode mode = kuDemoHostile::fromName(rule.value);
        // fromName's None result is treated as an unknown mode name.
        if (mode == kuDemoHostile::None)
            return refuse(QStringLiteral("option '--hostile' wants one of the modes %1, not '%2'")
                                  .arg(kuDemoHostile::names(), item));
        hostiles.append({mode, rule});
    }

    // The Options struct goes in at construction; every other setting is applied by setters before
    // start.
    kuDemoServer server(options);
    for (const auto& user : qAsConst(users))
        server.addUser(user.first, user.second);
    server.setReplyDelay(delay);
    for (const Status& status : qAsConst(statuses))
        server.setReplyStatus(status.code, status.rule.script, status.rule.times);
    server.setDropConnections(parser.isSet(dropOption));
    for (const auto& hostile : qAsConst(hostiles))
        server.setHostile(hostile.first, hostile.second.script, hostile.second.times);
    if (hostileBytes > 0) {
        server.setOversizedBytes(int(hostileBytes));
        server.setBombBytes(qint64(hostileBytes));
    }
    if (parser.isSet(slowOption))
        server.setSlowBodyMs(slowMs);
    if (refuseCode > 0)
        server.setRefuseLogins(refuseCode);

    // Created before the handlers below, so onSignal never writes to -1.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) {
        qCritical("cannot set up signal handling");
        return 1;
    }
    // Fires inside the event loop whenever a signal byte is waiting, so the server is only touched
    // from here and never from the handler.
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
        char byte = 0;
        if (::read(signalPipe[0], &byte, 1) != 1)
            return;
        // USR1 and USR2 take the server off the network and back, to try reconnecting.
        if (byte == SIGUSR1) {
            server.stopListening();
            qInfo("stopped listening");
        } else if (byte == SIGHUP) {
            // One poll's answer lost, the session kept: the terminal asks its snapshots again.
            server.setDropConnections(true, QStringLiteral("kuMarketDataUpdate"), 1);
            qInfo("the next poll goes unanswered");
        } else if (byte == SIGUSR2) {
            if (server.restartListening())
                qInfo("listening again");
            else
                qWarning("cannot listen again: %s", qPrintable(server.errorString()));
        } else {
            qInfo("stopping");
            app.quit();
        }
    });
    for (int number : {SIGINT, SIGTERM, SIGUSR1, SIGUSR2, SIGHUP})
        std::signal(number, onSignal);

    // If a port is 0, the system picks a free one, and the URLs logged below show the actual
    // ports.
    if (!server.start(ports)) {
        qCritical("cannot start: %s", qPrintable(server.errorString()));
        return 1;
    }
    for (int i = 0; i < server.ports().size(); ++i)
        qInfo("listening on %s", qPrintable(server.baseUrl(i)));
    qInfo("certificate in %s; user DEMO, password demo", qPrintable(options.dataDir));
    // Runs until a stop signal calls quit; listening is stopped after the loop has returned.
    const int code = app.exec();
    server.stopListening();
    return code;
}
