#include "tcprelay.h"

#include <QtGlobal>

#include <cstring>

#include <arpa/inet.h>
#include <cerrno>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// A client's connection and the relay's connection to the server for it.
struct Line {
    int client = -1;
    int server = -1;
    // Set once a marker armed for Cut::Answer shows up on this line; from then on any bytes the
    // server sends close the line instead of reaching the client.
    bool cutAtAnswer = false;
    int primedFor = -1;  // the arming for which this line sent the bytes a marker waits for
};

// Shuts down and closes whichever of the two sockets is open, then marks both -1, so a second call
// does nothing; run() later drops every line whose client is -1.
void closeLine(Line& line)
{
    for (int* fd : {&line.client, &line.server}) {
        if (*fd >= 0) {
            ::shutdown(*fd, SHUT_RDWR);
            ::close(*fd);
        }
        *fd = -1;
    }
}

// Loops over partial sends and retries on EINTR; MSG_NOSIGNAL turns a peer that has gone into a
// failed send instead of SIGPIPE. Any error or zero-byte send returns false, and the caller then
// closes the line.
bool sendAll(int fd, const char* data, ssize_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

// Resolves host and port for any address family and returns the first address that accepts a TCP
// connection, stopping as soon as fd is valid; returns -1 when resolving fails or no address
// connects.
int connectTo(const QByteArray& host, int port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.constData(), QByteArray::number(port).constData(), &hints, &found) != 0)
        return -1;
    int fd = -1;
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (fd >= 0 && ::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    return fd;
}

}  // namespace

// An empty host means localhost. Port 0 in the bind address lets the kernel choose a free port,
// which getsockname reads back; on any failure port_ stays 0 and no thread starts, so the
// destructor and cutNow() find the thread unjoinable.
TcpRelay::TcpRelay(const QString& host, int port)
    : serverHost_(host.isEmpty() ? QByteArrayLiteral("localhost") : host.toUtf8()), serverPort_(port)
{
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(listen_, 16) != 0 || ::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length) != 0
        || ::pipe(wake_) != 0) {
        qWarning("TcpRelay: cannot listen: %s", strerror(errno));
        return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { run(); });
}

// If the quit byte cannot be written, run() would never learn to stop, so the thread is detached
// rather than joined; the descriptors are closed only after that.
TcpRelay::~TcpRelay()
{
    if (thread_.joinable()) {
        const char quit = 'q';
        if (::write(wake_[1], &quit, 1) == 1)
            thread_.join();
        else
            thread_.detach();
    }
    for (int fd : {listen_, wake_[0], wake_[1]})
        if (fd >= 0)
            ::close(fd);
}

// Reads the count under the lock before writing 'c', then waits until run() has raised cuts_ past
// it; wait() releases the mutex that run() needs for that. With no thread, or a failed write, it
// returns at once without a cut.
void TcpRelay::cutNow()
{
    std::unique_lock lock(mutex_);
    const int wanted = cuts_ + 1;
    const char cut = 'c';
    if (!thread_.joinable() || ::write(wake_[1], &cut, 1) != 1)
        return;
    cutDone_.wait(lock, [&] { return cuts_ >= wanted; });
}

// Replaces any earlier arming. after is kept in lower case to match the lower-cased client bytes,
// and raising armings_ means lines primed for an earlier arming no longer qualify.
void TcpRelay::cutAt(const QByteArray& marker, Cut where, int times, bool refuse, const QByteArray& after)
{
    const std::lock_guard lock(mutex_);
    marker_ = marker;
    markerCut_ = where;
    markerTimes_ = times;
    refuseAtMarker_ = refuse;
    after_ = after.toLower();
    ++armings_;
}

void TcpRelay::setRefusing(bool refusing)
{
    const std::lock_guard lock(mutex_);
    refusing_ = refusing;
}

// polled is rebuilt on every turn: index 0 is the listener, 1 the wake pipe, and 2+2i and 3+2i the
// client and server sockets of lines[i].
void TcpRelay::run()
{
    std::vector<Line> lines;
    char buffer[65536];
    for (;;) {
        std::vector<pollfd> polled{{listen_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        for (const Line& line : lines) {
            polled.push_back({line.client, POLLIN, 0});
            polled.push_back({line.server, POLLIN, 0});
        }
        if (::poll(polled.data(), polled.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            qWarning("TcpRelay: poll failed: %s", strerror(errno));
            break;
        }
        // A wake byte wins over traffic. 'q', or a failed read, ends the loop; 'c' closes every
        // line, counts the cut and wakes cutNow() before any pending data is relayed.
        if (polled[1].revents) {
            char command = 'q';
            if (::read(wake_[0], &command, 1) != 1 || command == 'q')
                break;
            for (Line& line : lines)
                closeLine(line);
            lines.clear();
            const std::lock_guard lock(mutex_);
            ++cuts_;
            cutDone_.notify_all();
            continue;
        }
        // lines keeps its size during this loop, so the indexes into polled stay valid; closed
        // lines keep their slot until erase_if below.
        for (size_t i = 0; i < lines.size(); ++i) {
            Line& line = lines[i];
            if (line.client >= 0 && polled[2 + 2 * i].revents) {
                const ssize_t n = ::recv(line.client, buffer, sizeof buffer, 0);
                bool armed = false;
                Cut where = Cut::Answer;
                if (n > 0) {
                    const std::lock_guard lock(mutex_);
                    // after is matched without regard to case, and only within this one read. A
                    // match stamps the line with the current arming, so when after and the marker
                    // arrive in the same read, the line is primed before the marker test.
                    if (!after_.isEmpty() && QByteArray(buffer, n).toLower().contains(after_))
                        line.primedFor = armings_;
                    // Example: after cutAt(m, Cut::Request, 2), the first two reads holding m cut
                    // their lines. On the second, markerTimes_ reaches 0 and marker_ is cleared,
                    // which disarms it. A refusing arming switches refusing_ on and leaves it on.
                    armed = !marker_.isEmpty() && QByteArrayView(buffer, n).contains(marker_)
                            && (after_.isEmpty() || line.primedFor == armings_);
                    if (armed) {
                        where = markerCut_;
                        if (--markerTimes_ <= 0)
                            marker_.clear();
                        refusing_ = refusing_ || refuseAtMarker_;
                    }
                }
                // Sticky: the request is still forwarded below, and the server's answer to it is
                // what closes the line.
                line.cutAtAnswer = line.cutAtAnswer || (armed && where == Cut::Answer);
                // A Request cut closes the line without forwarding the bytes; so do end of stream,
                // a read error and a failed send.
                if (n <= 0 || (armed && where == Cut::Request) || !sendAll(line.server, buffer, n))
                    closeLine(line);
            }
            // The client side may already have closed the line in this turn; the >= 0 test keeps
            // this from reading a closed socket.
            if (line.server >= 0 && polled[3 + 2 * i].revents) {
                const ssize_t n = ::recv(line.server, buffer, sizeof buffer, 0);
                if (n <= 0 || line.cutAtAnswer || !sendAll(line.client, buffer, n))
                    closeLine(line);
            }
        }
        // closeLine sets both descriptors to -1, so testing the client alone removes every closed
        // line.
        std::erase_if(lines, [](const Line& line) { return line.client < 0; });
        // refusing_ is copied under the lock and acted on outside it. A refused client's
        // connection is accepted and then closed at once; if the server cannot be reached, the
        // client is closed the same way.
        if (polled[0].revents & POLLIN) {
            Line line;
            line.client = ::accept(listen_, nullptr, nullptr);
            bool refusing = false;
            {
                const std::lock_guard lock(mutex_);
                refusing = refusing_;
            }
            if (line.client >= 0 && refusing) {
                closeLine(line);
            } else if (line.client >= 0) {
                line.server = connectTo(serverHost_, serverPort_);
                if (line.server >= 0)
                    lines.push_back(line);
                else
                    closeLine(line);
            }
        }
    }
    // Reached only through 'q', a failed wake read or a poll error; every line still open is
    // closed on both sides.
    for (Line& line : lines)
        closeLine(line);
}
