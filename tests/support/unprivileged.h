#pragma once
#include <QString>

#include <functional>
#include <sys/wait.h>
#include <unistd.h>

// What fn returns when run by a user who may write only where permissions allow: in a child
// process that becomes "nobody" when this test runs as root (who writes anywhere). A child that
// has not returned within 20 s is ended (fn returned nothing then), so a test fails rather than
// waits.
inline QString asUnprivileged(const std::function<QString()>& fn)
{
    if (::geteuid() != 0)
        return fn();
    int fds[2];
    if (::pipe(fds) != 0)
        return QStringLiteral("no pipe");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ::alarm(20);
        QByteArray out("could not become nobody");
        if (::setgid(65534) == 0 && ::setuid(65534) == 0)
            out = fn().toUtf8();
        const bool written = ::write(fds[1], out.constData(), size_t(out.size())) == out.size();
        ::_exit(written ? 0 : 1);
    }
    ::close(fds[1]);
    QByteArray out;
    char buffer[512];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return QString::fromUtf8(out);
}
