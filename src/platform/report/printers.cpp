/*
 * Finds where the CUPS print service listens, probes it with a short HTTP request and only then
 * asks Qt for a printer. printServer settles on one server name from the environment, the two
 * client.conf files, the known socket files or localhost, and parseServerName turns that name into
 * either a socket path or a host and port. printServerAnswers runs its own event loop, and
 * findPrinter calls it before any QPrinterInfo query on Unix other than macOS. printerOrMessage
 * adds a log line and a message for the user on top of findPrinter.
 */
#include "platform/report/printers.h"

#include "platform/os/messages.h"
#include "platform/report/log.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTcpSocket>
#include <QTimer>

namespace report {

namespace {

// Probe budget in milliseconds that findPrinter passes to printServerAnswers.
constexpr int kAnswerBudgetMs = 700;

// "host", "host:port", "[v6]:port" or "/path/to/socket".
PrintServer parseServerName(const QString& name, quint16 defaultPort)
{
    PrintServer s;
    s.port = defaultPort;
    // A leading slash means a local socket, so host stays empty and printServerAnswers takes the
    // local socket branch.
    if (name.startsWith(QLatin1Char('/'))) {
        s.socketPath = name;
        return s;
    }
    s.host = name;
    QString port;
    // "[::1]:8631" gives host "::1" and port text "8631"; without a closing bracket the whole name
    // stays the host.
    if (name.startsWith(QLatin1Char('['))) {
        const int close = name.indexOf(QLatin1Char(']'));
        if (close > 0) {
            s.host = name.mid(1, close - 1);
            if (name.mid(close + 1).startsWith(QLatin1Char(':')))
                port = name.mid(close + 2);
        }
    } else if (name.count(QLatin1Char(':')) == 1) {
        // Splitting happens only on exactly one colon, so a bare IPv6 address such as "fe80::1"
        // stays whole with the default port.
        s.host = name.section(QLatin1Char(':'), 0, 0);
        port = name.section(QLatin1Char(':'), 1);
    }
    // Port text that is empty, not a number, 0 or above 65535 keeps the default, e.g.
    // "printhost:99999" keeps 631.
    bool ok = false;
    const uint p = port.toUInt(&ok);
    if (ok && p > 0 && p < 65536)
        s.port = quint16(p);
    return s;
}

QString serverNameIn(const QString& clientConf)
{
    QFile f(clientConf);
    // A missing or unreadable file counts as no setting, so printServer moves on to the next
    // source.
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        // mid(10) skips the ten letters of the key, so "ServerName  print:631" yields "print:631";
        // a line with an empty value is skipped and the search goes on.
        if (line.startsWith(QLatin1String("ServerName"), Qt::CaseInsensitive)) {
            const QString value = line.mid(10).trimmed();
            if (!value.isEmpty())
                return value;
        }
    }
    return {};
}

}  // namespace

PrintServer printServer()
{
    bool ok = false;
    // IPP_PORT only sets the default port; a port written in the server name still wins.
    const uint envPort = qEnvironmentVariable("IPP_PORT").toUInt(&ok);
    const quint16 port = ok && envPort > 0 && envPort < 65536 ? quint16(envPort) : 631;
    QString name = qEnvironmentVariable("CUPS_SERVER").trimmed();
    if (name.isEmpty())
        name = serverNameIn(QDir::home().filePath(QStringLiteral(".cups/client.conf")));
    if (name.isEmpty())
        name = serverNameIn(QStringLiteral("/etc/cups/client.conf"));
    if (name.isEmpty())
        for (const char* socket : {"/run/cups/cups.sock", "/var/run/cups/cups.sock"})
            if (QFileInfo::exists(QLatin1String(socket))) {
                name = QLatin1String(socket);
                break;
            }
    if (name.isEmpty())
        name = QStringLiteral("localhost");
    return parseServerName(name, port);
}

bool printServerAnswers(const PrintServer& server, int timeoutMs)
{
    // Any bytes that come back count as an answer; the HTTP status is never read.
    const QByteArray request = "GET / HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
    QEventLoop loop;
    bool done = false;
    bool answered = false;
    // Shared by the timer, the error signals and readyRead; done lets the code skip exec when the
    // outcome is already known.
    auto finish = [&](bool answer) {
        answered = answer;
        done = true;
        loop.quit();
    };
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] { finish(false); });

    QLocalSocket local;
    QTcpSocket tcp;
    QIODevice* device = nullptr;
    if (!server.socketPath.isEmpty()) {
        device = &local;
        QObject::connect(&local, &QLocalSocket::connected, &loop, [&] { local.write(request); });
        QObject::connect(&local, &QLocalSocket::errorOccurred, &loop, [&] { finish(false); });
    } else {
        device = &tcp;
        QObject::connect(&tcp, &QTcpSocket::connected, &loop, [&] { tcp.write(request); });
        QObject::connect(&tcp, &QTcpSocket::errorOccurred, &loop, [&] { finish(false); });
    }
    // The readyRead connection is made on the chosen device, so one connection serves both socket
    // kinds.
    QObject::connect(device, &QIODevice::readyRead, &loop, [&] { finish(true); });
    // The timer starts before connecting, so the budget covers the connect as well as the reply.
    timer.start(timeoutMs);
    if (!server.socketPath.isEmpty())
        local.connectToServer(server.socketPath);
    else
        tcp.connectToHost(server.host, server.port);
    // An error reported during the connect call itself sets done, and exec is then skipped, so it
    // cannot wait for the timer.
    if (!done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Both sockets are aborted whichever was used, so no connection outlives the function.
    local.abort();
    tcp.abort();
    if (!answered)
        qCInfo(lcReport).noquote() << "print service"
                                   << (server.socketPath.isEmpty() ? QStringLiteral("%1:%2").arg(server.host).arg(server.port)
                                                                   : server.socketPath)
                                   << "does not answer";
    return answered;
}

QPrinterInfo findPrinter()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // Qt asks CUPS, whose client waits many seconds for a service that is not there.
    if (!printServerAnswers(printServer(), kAnswerBudgetMs))
        return {};
#endif
    // Falls back to the first installed printer only when there is no default; null when there is
    // none.
    QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) {
        const QList<QPrinterInfo> all = QPrinterInfo::availablePrinters();
        if (!all.isEmpty())
            info = all.first();
    }
    return info;
}

QPrinterInfo printerOrMessage()
{
    const QPrinterInfo info = findPrinter();
    // Callers only test isNull; the warning and the user message are already given here.
    if (info.isNull()) {
        qCWarning(lcReport) << "print refused: no printer installed";
        os::showMessage(QStringLiteral("没有安装打印机，无法打印。"));
    }
    return info;
}

}  // namespace report
