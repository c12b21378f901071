/*
 * Keeps, for each database location, a list of transactions whose commit outcome is not known, and
 * lets their writers tag them with a subject and a detail. An entry goes in through add(), gets
 * its subject through describe(), gets an outcome through settle(), and leaves through forget() or
 * take(). An entry whose committed value is nullopt is still unknown; unknown(), isUnknown() and
 * pending() test for that. Every method locks the instance's mutex, and of() locks a separate
 * static one.
 */
#include "platform/db/unknownwrites.h"

#include <QHash>
#include <memory>

namespace db {

UnknownWrites& UnknownWrites::of(const QString& where)
{
    // The registry and its lock are function statics, so they last for the whole run. No instance
    // is ever removed. The shared_ptr keeps each instance at a fixed address while the hash grows,
    // so the reference that of() returns stays valid.
    static QMutex mutex;
    static QHash<QString, std::shared_ptr<UnknownWrites>> databases;
    const QMutexLocker lock(&mutex);
    std::shared_ptr<UnknownWrites>& writes = databases[where];
    if (!writes)
        writes = std::make_shared<UnknownWrites>();
    return *writes;
}

void UnknownWrites::add(qint64 transaction)
{
    const QMutexLocker lock(&mutex_);
    // A transaction already held is not added a second time, so its subject, its detail and any
    // settled outcome stay as they were.
    for (const Entry& e : std::as_const(entries_))
        if (e.write.transaction == transaction)
            return;
    entries_.append({UnknownWrite{transaction, QString(), std::any()}, std::nullopt});
}

void UnknownWrites::describe(qint64 transaction, const QString& subject, std::any detail)
{
    const QMutexLocker lock(&mutex_);
    // A transaction that is not held is ignored, so describe() has no effect if it runs before
    // add().
    for (Entry& e : entries_)
        if (e.write.transaction == transaction) {
            e.write.subject = subject;
            e.write.detail = std::move(detail);
            return;
        }
}

QList<qint64> UnknownWrites::unknown() const
{
    const QMutexLocker lock(&mutex_);
    QList<qint64> ids;
    for (const Entry& e : entries_)
        if (!e.committed)
            ids.append(e.write.transaction);
    return ids;
}

bool UnknownWrites::isUnknown(qint64 transaction) const
{
    const QMutexLocker lock(&mutex_);
    for (const Entry& e : entries_)
        if (e.write.transaction == transaction)
            return !e.committed;
    return false;
}

void UnknownWrites::settle(qint64 transaction, bool committed)
{
    const QMutexLocker lock(&mutex_);
    for (Entry& e : entries_)
        if (e.write.transaction == transaction)
            e.committed = committed;
}

std::optional<bool> UnknownWrites::forget(qint64 transaction)
{
    const QMutexLocker lock(&mutex_);
    for (qsizetype i = 0; i < entries_.size(); ++i)
        if (entries_[i].write.transaction == transaction)
            return entries_.takeAt(i).committed;
    return std::nullopt;
}

std::optional<UnknownWrite> UnknownWrites::pending(const QString& subject) const
{
    const QMutexLocker lock(&mutex_);
    // Scans from the newest entry, so when two unsettled writes share a subject, the one added
    // later is returned.
    for (auto it = entries_.crbegin(); it != entries_.crend(); ++it)
        if (!it->committed && it->write.subject == subject)
            return it->write;
    return std::nullopt;
}

QList<LearnedWrite> UnknownWrites::take(const QString& prefix)
{
    const QMutexLocker lock(&mutex_);
    QList<LearnedWrite> learned;
    for (qsizetype i = 0; i < entries_.size();) {
        const Entry& e = entries_[i];
        // An empty prefix matches every described subject. Entries that are still unsettled always
        // stay, whatever their subject.
        if (e.committed && e.write.subject.isEmpty()) {
            entries_.removeAt(i);  // learned, and nobody said what it wrote: nobody asks for it
        } else if (e.committed && e.write.subject.startsWith(prefix)) {
            learned.append({e.write, *e.committed});
            entries_.removeAt(i);
        } else {
            ++i;
        }
    }
    return learned;
}

}  // namespace db
