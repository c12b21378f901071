#pragma once
#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <mutex>
#include <thread>

// A TCP relay from a port of 127.0.0.1 to a server, run in a thread of its own, that cuts the
// line as a network failure or a server restart does. Each connection made to port() is relayed
// to the server on a connection of its own; a client that connects again after a cut is relayed
// again.
class TcpRelay {
public:
    TcpRelay(const QString& host, int port);
    ~TcpRelay();
    TcpRelay(const TcpRelay&) = delete;
    TcpRelay& operator=(const TcpRelay&) = delete;

    // The port to connect to in place of the server's; 0 when the relay could not start.
    int port() const { return port_; }
    // Ends every relayed connection on both sides; returns once they are ended.
    void cutNow();
    // Once: when a client next sends bytes that hold marker (within one read), the server's
    // answer to them is kept from that client and its line is cut on both sides.
    void cutAtAnswerTo(const QByteArray& marker);

private:
    void run();

    int port_ = 0;
    QByteArray serverHost_;
    int serverPort_ = 0;
    int listen_ = -1;
    int wake_[2] = {-1, -1};  // commands to the thread: 'c' cut, 'q' quit
    std::mutex mutex_;
    std::condition_variable cutDone_;
    int cuts_ = 0;         // cuts the thread has made (guarded by mutex_)
    QByteArray marker_;    // armed marker, empty when none (guarded by mutex_)
    std::thread thread_;
};
