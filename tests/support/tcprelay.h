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
    void cutAtAnswerTo(const QByteArray& marker) { cutAt(marker, Cut::Answer); }
    // Where a marker cuts the line: after the bytes that hold it reached the server, keeping
    // its answer from the client (Answer), or before they are sent (Request).
    enum class Cut { Answer, Request };
    // The next `times` times a client sends bytes that hold marker (within one read), its line
    // is cut there; with refuse, from the first of them on every new connection is closed at
    // once (the server cannot be reached) until setRefusing(false). With after, only a line
    // that sent bytes holding after (without regard to case) since then counts: the marker in
    // the transaction of a given statement, not in another connection's.
    void cutAt(const QByteArray& marker, Cut where, int times = 1, bool refuse = false,
               const QByteArray& after = QByteArray());
    void setRefusing(bool refusing);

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
    QByteArray marker_;    // armed marker, empty when none (guarded by mutex_, as are the next four)
    Cut markerCut_ = Cut::Answer;
    int markerTimes_ = 0;
    bool refuseAtMarker_ = false;
    bool refusing_ = false;
    QByteArray after_;     // lower case
    int armings_ = 0;      // counts cutAt() calls: a line primed for an earlier one is not
    std::thread thread_;
};
