#pragma once
#include <QPrinterInfo>
#include <QString>

namespace report {

// Where the print service (CUPS) listens, found the way its client library finds it:
// CUPS_SERVER, else ServerName in ~/.cups/client.conf, then /etc/cups/client.conf, else the
// local socket when it exists, else localhost. Either a local socket path or a host and port.
struct PrintServer {
    QString socketPath;
    QString host;
    quint16 port = 631;
};
PrintServer printServer();

// True when the print service answers a request within timeoutMs. Waits in a local event
// loop that takes no user input, so a service that is missing, unreachable or hung costs at
// most timeoutMs instead of the client library's own time-outs of many seconds.
bool printServerAnswers(const PrintServer& server, int timeoutMs);

// The printer a print goes to: the default printer, else the first installed. Null, without
// asking the print system anything more, when its service does not answer within 700 ms.
QPrinterInfo findPrinter();

// findPrinter(); when there is none, shows "没有安装打印机，无法打印。" and returns null.
QPrinterInfo printerOrMessage();

}  // namespace report
