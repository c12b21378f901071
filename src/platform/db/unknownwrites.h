#pragma once
#include <QList>
#include <QMutex>
#include <QString>

#include <any>
#include <optional>

namespace db {

// A write whose COMMIT's answer was lost while the server could not tell whether it committed.
// Its writer names it by subject (what it wrote, the same for the same record whichever window
// or connection writes it: "document tsellout 17", "account") and keeps in detail its own
// record of what it wrote, enough to tell the same write asked again from a changed one.
struct UnknownWrite {
    qint64 transaction = 0;
    QString subject;
    std::any detail;
};

// A write of unknown outcome whose outcome the server has told.
struct LearnedWrite {
    UnknownWrite write;
    bool committed = false;
};

// The writes of unknown outcome of one database, kept for the whole run: they outlive the
// windows that made them and the reopening of connections (a login). Connection keeps and
// learns them (Connection::learnUnknownWrites); writers describe theirs and take them back
// once learned. A learned write nobody described is dropped by the next take().
class UnknownWrites {
public:
    // The writes of the database at where (a provider's server and database, or a file).
    static UnknownWrites& of(const QString& where);

    void add(qint64 transaction);
    void describe(qint64 transaction, const QString& subject, std::any detail);
    // Transactions whose outcome is still unknown.
    QList<qint64> unknown() const;
    void settle(qint64 transaction, bool committed);
    // Takes transaction out: its outcome when learned, nullopt when unknown or not held.
    std::optional<bool> forget(qint64 transaction);
    // Whether the outcome of transaction is still unknown.
    bool isUnknown(qint64 transaction) const;
    // The write of subject still of unknown outcome (the latest), if any.
    std::optional<UnknownWrite> pending(const QString& subject) const;
    // Every learned write whose subject starts with prefix, oldest first, taken out.
    QList<LearnedWrite> take(const QString& prefix);

private:
    struct Entry {
        UnknownWrite write;
        std::optional<bool> committed;
    };
    mutable QMutex mutex_;
    QList<Entry> entries_;
};

}  // namespace db
