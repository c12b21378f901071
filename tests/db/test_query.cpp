/*
 * Exercises db::Query, the in-memory dataset over a connection, with DataSource, QueryModel,
 * Transaction and the sql helpers, against a fresh TestDatabase. init builds a new database and
 * connection for each slot and seeds tUnits with A, B and C; cleanup releases the connection and
 * then the database, so no state passes between slots. The tests move the cursor, edit, insert and
 * delete through a dataset, then read the tables back through Connection::scalar to see what
 * reached the server. They cover immediate and cached writes, handlers that abort, master-detail
 * links, looked-up and calculated fields, decimal columns, bulk loading and column totals.
 */
#include "platform/db/datasource.h"
#include "platform/db/query.h"
#include "platform/db/querymodel.h"
#include "platform/db/sql.h"
#include "platform/db/transaction.h"
#include "platform/os/errors.h"
#include "support/testdb.h"

#include <QSqlQuery>
#include <QtTest>

using db::DataSetState;

// Each slot gets its own tdb and c from init; units() returns an open query over the seeded rows.
class TestQuery : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> tdb;
    // Declared after tdb, so on destruction it goes first even without cleanup.
    std::unique_ptr<db::Connection> c;

    // Three units named A, B, C (ids 1..3).
    std::unique_ptr<db::Query> units()
    {
        // The query keeps the raw connection pointer; the returned query lives in the slot's scope
        // and so ends before cleanup resets c.
        auto q = std::make_unique<db::Query>(c.get());
        // Ordered by fID, so row 0 is A, row 1 B and row 2 C, as the recNo checks count them.
        q->setSQL(QStringLiteral("select * from tUnits order by fID"));
        q->open();
        return q;
    }

private Q_SLOTS:
    void init()
    {
        tdb = std::make_unique<TestDatabase>();
        c = tdb->connect();
        // Slots count on these rows having ids 1..3 in insert order; rowsSurviveReconnect writes
        // to fID 1.
        tdb->exec(*c, QStringLiteral("delete from tUnits;\n"
                                     "insert into tUnits (fName) values ('A');\n"
                                     "insert into tUnits (fName) values ('B');\n"
                                     "insert into tUnits (fName) values ('C');"));
    }
    void cleanup()
    {
        // Connection first, then the database it was made from.
        c.reset();
        tdb.reset();
    }

    // Begin/end-of-data flags after each move, as the navigation buttons rely on them.
    void navigationFlags_data()
    {
        QTest::addColumn<QString>("moves");
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("bof");
        QTest::addColumn<bool>("eof");
        // bof is set on opening and by first(); eof only by last() or by a next() that finds no
        // further row.
        QTest::newRow("opened") << "" << 0 << true << false;
        QTest::newRow("next") << "n" << 1 << false << false;
        QTest::newRow("back onto first keeps bof clear") << "np" << 0 << false << false;
        // The second prior cannot move, so the row stays 0 and bof is raised.
        QTest::newRow("prior past first sets bof") << "npp" << 0 << true << false;
        QTest::newRow("last") << "l" << 2 << false << true;
        // The third next finds no row after C: recNo stays 2 and eof is raised, while two nexts
        // alone leave eof clear.
        QTest::newRow("next past last sets eof") << "nnn" << 2 << false << true;
        QTest::newRow("onto last by next") << "nn" << 2 << false << false;
        QTest::newRow("first after last") << "lf" << 0 << true << false;
    }
    void navigationFlags()
    {
        QFETCH(QString, moves);
        QFETCH(int, row);
        QFETCH(bool, bof);
        QFETCH(bool, eof);
        auto q = units();
        // One move per letter: n next, p prior, f first, l last; any other letter is ignored.
        for (QChar m : moves) {
            switch (m.unicode()) {
            case 'n': q->next(); break;
            case 'p': q->prior(); break;
            case 'f': q->first(); break;
            case 'l': q->last(); break;
            }
        }
        QCOMPARE(q->recNo(), row);
        QCOMPARE(q->bof(), bof);
        QCOMPARE(q->eof(), eof);
    }

    void emptyDatasetAndPlatformRules()
    {
        auto q = std::make_unique<db::Query>(c.get());
        q->setSQL(QStringLiteral("select * from tUnits where fID < 0"));
        q->open();
        // An empty result sets both flags at once.
        QVERIFY(q->bof() && q->eof());
        // Edit on an empty list starts a new row.
        q->edit();
        // edit() with no rows starts insert mode, so the new row counts in recordCount.
        QCOMPARE(q->state(), DataSetState::Insert);
        QCOMPARE(q->recordCount(), 1);
        q->fieldByName(QStringLiteral("fName")).setAsString(QStringLiteral("箱"));
        // Delete while a new row is being entered discards it.
        q->remove();
        QCOMPARE(q->state(), DataSetState::Browse);
        QCOMPARE(q->recordCount(), 0);
        // Still the three seeded units: the discarded row never reached the table.
        QCOMPARE(c->scalar(QStringLiteral("select count(*) from tUnits")).toInt(), 3);

        // Replacing the statement of an open query closes it, dropping an unsaved edit.
        auto u = units();
        u->edit();
        u->fieldByName(QStringLiteral("fName")).setAsString(QStringLiteral("changed"));
        u->setSQL(QStringLiteral("select * from tUnits"));
        QCOMPARE(u->state(), DataSetState::Inactive);
        // No row named changed: closing did not post the pending edit.
        QCOMPARE(c->scalar(QStringLiteral("select count(*) from tUnits where fName='changed'")).toInt(), 0);
    }

    void postWritesAndReadsBackAutoNumber()
    {
        auto q = units();
        q->append();
        q->fieldByName(QStringLiteral("fName")).setAsString(QStringLiteral("箱"));
        QVERIFY(q->modified());
        // After post the generated key is read back into fID, so the row can be found by it at
        // once.
        q->post();
        const qint64 id = q->fieldByName(QStringLiteral("fID")).asInteger();
        QVERIFY(id > 3);
        QCOMPARE(c->scalar(QStringLiteral("select fName from tUnits where fID=:id"), {{QStringLiteral("id"), id}}).toString(),
                 QStringLiteral("箱"));

        q->first();
        q->edit();
        q->fieldByName(QStringLiteral("fName")).setAsString(QStringLiteral("AA"));
        q->post();
        q->next();
        // Removes B, row 1, after A was renamed AA.
        q->remove();
        QCOMPARE(c->scalar(QStringLiteral("select group_concat(fName, ',') from (select fName from tUnits order by fID) t")).toString(),
                 QStringLiteral("AA,C,箱"));
        // AutoNumber keys are never reused.
        q->last();
        // Deletes the newest row, which held the highest id; the next append must get a larger
        // one.
        q->remove();
        q->append();
        q->fieldByName(QStringLiteral("fName")).setAsString(QStringLiteral("new"));
        q->post();
        QVERIFY(q->fieldByName(QStringLiteral("fID")).asInteger() > id);
    }

    // A failed post leaves the row in edit with the user's input; a later post writes it.
    void postErrorKeepsInput()
    {
        // Seeds key 7 so the append below collides with it.
        tdb->exec(*c, QStringLiteral("insert into tsellout (fID, fNO) values (7, 'X')"));
        db::Query q(c.get());
        q.setSQL(QStringLiteral("select * from tsellout"));
        q.open();
        int errors = 0;
        // The handler only counts calls; post still throws afterwards.
        q.onPostError = [&errors](db::Query&, const db::DatabaseError&, db::DataAction&) { ++errors; };
        q.append();
        q.fieldByName(QStringLiteral("fID")).setAsInteger(7);
        q.fieldByName(QStringLiteral("fRemarks")).setAsString(QStringLiteral("备注"));
        // Duplicate key 7: the server refuses the insert.
        QVERIFY_THROWS_EXCEPTION(db::DatabaseError, q.post());
        QCOMPARE(errors, 1);
        QCOMPARE(q.state(), DataSetState::Insert);
        QCOMPARE(q.fieldByName(QStringLiteral("fRemarks")).asString(), QStringLiteral("备注"));
        // Only the key changes; fRemarks is kept from the failed attempt.
        q.fieldByName(QStringLiteral("fID")).setAsInteger(8);
        q.post();
        QCOMPARE(c->scalar(QStringLiteral("select fRemarks from tsellout where fID=8")).toString(), QStringLiteral("备注"));
        // Defaults the program relies on are in the row after the insert.
        QCOMPARE(q.fieldByName(QStringLiteral("fSubmitFlag")).asBoolean(), false);
        QVERIFY(!q.fieldByName(QStringLiteral("fSubmitFlag")).isNull());
    }

    void beforeHandlersStopOperations()
    {
        auto q = units();
        // Throwing Abort from beforePost stops the write before it starts.
        q->beforePost = [](db::Query&) { throw db::Abort(); };
        q->edit();
        q->fieldByName(QStringLiteral("fName")).setAsString(QStringLiteral("Z"));
        QVERIFY_THROWS_EXCEPTION(db::Abort, q->post());
        // Abort leaves the edit open, not cancelled; cancel() below restores A.
        QCOMPARE(q->state(), DataSetState::Edit);
        q->cancel();
        QCOMPARE(q->fieldByName(QStringLiteral("fName")).asString(), QStringLiteral("A"));
        q->beforeDelete = [](db::Query&) { throw db::Abort(); };
        QVERIFY_THROWS_EXCEPTION(db::Abort, q->remove());
        // All three rows remain; the delete never happened.
        QCOMPARE(q->recordCount(), 3);
    }

    void cachedUpdatesAppliedInOrder()
    {
        auto q = units();
        // From here posts change only the dataset; the table waits for applyUpdates.
        q->setCachedUpdates(true);
        q->first();
        q->edit();
        q->fieldByName(QStringLiteral("fName")).setAsString(QStringLiteral("A2"));
        q->post();
        q->next();
        q->remove();  // B
        q->append();
        q->fieldByName(QStringLiteral("fName")).setAsString(QStringLiteral("D"));
        q->post();
        QVERIFY(q->updatesPending());
        // Nothing written yet: the table still holds A, B and C.
        QCOMPARE(c->scalar(QStringLiteral("select group_concat(fName, ',') from tUnits")).toString(),
                 QStringLiteral("A,B,C"));
        // applyUpdates runs inside a transaction the test opens and commits itself.
        c->beginTrans();
        q->applyUpdates();
        c->commitTrans();
        QVERIFY(!q->updatesPending());
        // Writes follow the order they were made: A2 updated, B deleted, D inserted with a new id.
        QCOMPARE(c->scalar(QStringLiteral("select group_concat(fName, ',') from (select fName from tUnits order by fID) t")).toString(),
                 QStringLiteral("A2,C,D"));
        // D is still the current row; its generated id was read back during the apply.
        QVERIFY(q->fieldByName(QStringLiteral("fID")).asInteger() > 3);
    }

    void cachedUpdatesCancelled()
    {
        auto q = units();
        q->setCachedUpdates(true);
        q->edit();
        q->fieldByName(QStringLiteral("fName")).setAsString(QStringLiteral("A2"));
        q->post();
        q->last();
        q->remove();
        q->append();
        q->fieldByName(QStringLiteral("fName")).setAsString(QStringLiteral("D"));
        q->post();
        // Drops the held edit, delete and insert, bringing back the rows as read.
        q->cancelUpdates();
        QStringList names;
        for (q->first(); !q->eof(); q->next())
            names << q->fieldByName(QStringLiteral("fName")).asString();
        // C is back in its place and D is gone.
        QCOMPARE(names, (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
        QVERIFY(!q->updatesPending());
    }

    // A failed batch, or one whose transaction rolled back, marks nothing written: the same
    // changes are written again.
    void failedBatchCanBeAppliedAgain()
    {
        db::Query q(c.get());
        q.setSQL(QStringLiteral("select * from tsellout"));
        q.open();
        q.setCachedUpdates(true);
        // Two inserts held in memory, keys 1 and 2.
        for (int id : {1, 2}) {
            q.append();
            q.fieldByName(QStringLiteral("fID")).setAsInteger(id);
            q.post();
        }
        // A direct insert of key 2 makes the held insert of 2 fail.
        tdb->exec(*c, QStringLiteral("insert into tsellout (fID) values (2)"));
        {
            // The transaction is left without commit; its end rolls back, and the held changes
            // must stay pending.
            db::Transaction t(*c);
            QVERIFY_THROWS_EXCEPTION(db::DatabaseError, q.applyUpdates());
        }
        QVERIFY(q.updatesPending());
        // Emptying the table lets the held inserts succeed.
        tdb->exec(*c, QStringLiteral("delete from tsellout"));
        {
            // Written, then the transaction rolls back (a later step failed): still held.
            db::Transaction t(*c);
            // writeUpdates writes the rows without marking them written; the count of 2 shows them
            // inside the transaction.
            q.writeUpdates();
            QCOMPARE(c->scalar(QStringLiteral("select count(*) from tsellout")).toInt(), 2);
        }
        QVERIFY(q.updatesPending());
        // The uncommitted transaction was undone, and both changes are still held.
        QCOMPARE(c->scalar(QStringLiteral("select count(*) from tsellout")).toInt(), 0);
        {
            db::Transaction t(*c);
            q.writeUpdates();
            t.commit();
            // commitUpdates marks the batch written; it is called only once t.commit() has
            // returned.
            q.commitUpdates();
        }
        QVERIFY(!q.updatesPending());
        QCOMPARE(c->scalar(QStringLiteral("select count(*) from tsellout")).toInt(), 2);
    }

    void masterDetail()
    {
        // Order 1 has two lines, a1 and a2; order 2 has one, b1.
        tdb->exec(*c, QStringLiteral("insert into tsellout (fID) values (1);\n"
                                     "insert into tsellout (fID) values (2);\n"
                                     "insert into tSellOutSub (fID, FNAME) values (1, 'a1');\n"
                                     "insert into tSellOutSub (fID, FNAME) values (1, 'a2');\n"
                                     "insert into tSellOutSub (fID, FNAME) values (2, 'b1');"));
        db::Query master(c.get());
        master.setSQL(QStringLiteral("select * from tsellout order by fID"));
        db::DataSource ds(&master);
        db::Query detail(c.get());
        // :fID is filled from the master's fID through the DataSource.
        detail.setSQL(QStringLiteral("select * from tSellOutSub where fID = :fID order by id"));
        detail.setMasterSource(&ds);
        // Opening the master also opens the detail for its first row, order 1.
        master.open();
        QCOMPARE(detail.recordCount(), 2);
        // Moving the master refetches the detail: order 2 has one line.
        master.next();
        QCOMPARE(detail.recordCount(), 1);
        QCOMPARE(detail.fieldByName(QStringLiteral("FNAME")).asString(), QStringLiteral("b1"));
        // Link cut: the detail stays as it is while the master moves; restored, it follows.
        detail.setMasterSource(nullptr);
        master.first();
        QCOMPARE(detail.fieldByName(QStringLiteral("FNAME")).asString(), QStringLiteral("b1"));
        // Reattaching refetches for where the master now is, order 1 again.
        detail.setMasterSource(&ds);
        QCOMPARE(detail.recordCount(), 2);
        master.close();
        // Closing the master closes the linked detail too.
        QVERIFY(!detail.isActive());
    }

    void calculatedAndLookupFields()
    {
        tdb->exec(*c, QStringLiteral("insert into tCustomer (fCode, fName) values ('S1', '上海五金有限公司');\n"
                                     "insert into tsellout (fID, fCustomerID) values (1, (select fID from tCustomer where fCode='S1'));\n"
                                     "insert into tSellOutSub (fID, FNAME, fQty, fUnitPrice) values (1, 'x', 300, 150000);"));
        db::Query suppliers(c.get());
        suppliers.setSQL(QStringLiteral("select * from tCustomer"));
        suppliers.open();
        db::Query orders(c.get());
        orders.setSQL(QStringLiteral("select * from tsellout"));
        // Looks up fName in suppliers where suppliers.fID equals orders.fCustomerID; the expected
        // result is the name's first ten GBK bytes, five characters.
        orders.addLookupField(QStringLiteral("customerName"), {db::FieldType::String, 0, 10},
                              {QStringLiteral("fCustomerID")}, &suppliers, {QStringLiteral("fID")},
                              QStringLiteral("fName"), 10);
        orders.open();
        QCOMPARE(orders.fieldByName(QStringLiteral("customerName")).asString(), QStringLiteral("上海五金有"));
        // Changing the key announces the looked-up field, so the controls showing it follow.
        db::DataSource ds(&orders);
        QList<int> announced;
        connect(&ds, &db::DataSource::recordChanged, this, [&announced](int i) { announced << i; });
        orders.edit();
        // A key that matches no supplier turns the looked-up field Null.
        orders.fieldByName(QStringLiteral("fCustomerID")).setAsInteger(-1);
        // recordChanged is emitted with the looked-up field's index, not only fCustomerID's.
        QVERIFY(announced.contains(orders.fieldIndex(QStringLiteral("customerName"))));
        QVERIFY(orders.fieldByName(QStringLiteral("customerName")).isNull());
        orders.cancel();

        db::Query lines(c.get());
        lines.setSQL(QStringLiteral("select * from tSellOutSub"));
        // A Decimal field filled by onCalcFields for each row read and again after edits.
        lines.addCalcField(QStringLiteral("total"), {db::FieldType::Decimal, 2, 0});
        lines.onCalcFields = [](db::Query& q) {
            // Exact quantity times price, rounded half away from zero to two decimals.
            q[QStringLiteral("total")].setAsDecimal(db::Decimal::multiply(
                q[QStringLiteral("fQty")].asDecimal(), q[QStringLiteral("fUnitPrice")].asDecimal(), 2));
        };
        lines.open();
        // Stored scaled: 3.00 x 1.50000
        QCOMPARE(lines.fieldByName(QStringLiteral("fQty")).asDecimal().toString(), QStringLiteral("3.00"));
        // 3.00 x 1.50000 = 4.50; displayText drops the trailing zero.
        QCOMPARE(lines.fieldByName(QStringLiteral("total")).displayText(), QStringLiteral("4.5"));
        lines.edit();
        lines.fieldByName(QStringLiteral("fQty")).setAsString(QStringLiteral("4"));
        // Setting fQty recalculated the total at once: 4 x 1.50000 = 6.00.
        QCOMPARE(lines.fieldByName(QStringLiteral("total")).asDecimal().toString(), QStringLiteral("6.00"));
        // Text that is no number throws and keeps the previous 4.00.
        QVERIFY_THROWS_EXCEPTION(os::Error, lines.fieldByName(QStringLiteral("fQty")).setAsString(QStringLiteral("abc")));
        QCOMPARE(lines.fieldByName(QStringLiteral("fQty")).asDecimal().toString(), QStringLiteral("4.00"));
    }

    // A looked-up field finds the first row whose key reads the same without regard to case:
    // integer ids by value, texts that spell them, Null (or an empty text) the first Null.
    void lookupKeysMatchAsTexts_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("found");  // "-": Null
        // Key 5 is at n=1 ('five') and n=4 ('again'); ordering by n makes 'five' the expected
        // match.
        const QString ids = QStringLiteral("select 1 as n, 5 as fID, 'five' as fName union all select 2, null, 'none'"
                                           " union all select 3, 7, 'seven' union all select 4, 5, 'again' order by n");
        const QString codes = QStringLiteral("select 1 as n, 'Ab' as fID, 'x' as fName union all select 2, 'ab', 'y' order by n");
        QTest::newRow("id, first of two") << ids << "5" << "five";
        QTest::newRow("id") << ids << "7" << "seven";
        QTest::newRow("id missing") << ids << "8" << "-";
        // A text that spells 5 matches the integer 5 because keys compare as text.
        QTest::newRow("text spelling an id") << ids << "'5'" << "five";
        // '05' reads differently from 5, so no row matches.
        QTest::newRow("text with a leading zero") << ids << "'05'" << "-";
        QTest::newRow("Null finds Null") << ids << "null" << "none";
        // An empty text counts as Null and finds the Null-keyed row.
        QTest::newRow("empty text finds Null") << ids << "''" << "none";
        // Case is ignored, so 'aB' matches both 'Ab' and 'ab', and the first in order wins.
        QTest::newRow("code in other case, first of two") << codes << "'aB'" << "x";
        // A Null key finds nothing in a list without Null keys.
        QTest::newRow("Null code") << codes << "null" << "-";
    }
    void lookupKeysMatchAsTexts()
    {
        QFETCH(QString, list);
        QFETCH(QString, key);
        QFETCH(QString, found);
        db::Query lookup(c.get());
        lookup.setSQL(list);
        lookup.open();
        db::Query keys(c.get());
        // The key is pasted in as an SQL literal, so quotes make it text and null makes it Null.
        keys.setSQL(QStringLiteral("select %1 as k").arg(key));
        // Two fields on the same key share the list's index.
        for (const char* name : {"a", "b"})
            keys.addLookupField(QLatin1String(name), {db::FieldType::String, 0, 10}, {QStringLiteral("k")}, &lookup,
                                {QStringLiteral("fID")}, QStringLiteral("fName"));
        keys.open();
        for (const char* name : {"a", "b"}) {
            const db::Field& f = keys.fieldByName(QLatin1String(name));
            // Both fields must give the same result through the shared index.
            QCOMPARE(f.isNull() ? QStringLiteral("-") : f.asString(), found);
        }
    }

    // Decimal columns sum exactly in SQL and in the dataset.
    void exactDecimalSums()
    {
        tdb->exec(*c, QStringLiteral("insert into tsellout (fID) values (1)"));
        db::Query lines(c.get());
        lines.setSQL(QStringLiteral("select * from tSellOutSub where fID = :fID"));
        // The SQL names :fID; binding works with the name written in another case.
        lines.setParam(QStringLiteral("FID"), 1);
        lines.open();
        for (int i = 0; i < 3; ++i) {
            lines.append();
            lines.fieldByName(QStringLiteral("fID")).setAsInteger(1);
            // Each 0.1 double becomes an exact decimal amount before it is stored.
            lines.fieldByName(QStringLiteral("fMoney")).setAsFloat(0.1);
            lines.post();
        }
        db::Query sum(c.get());
        sum.setSQL(QStringLiteral("select sum(fMoney) as fMoney from tSellOutSub"));
        sum.open();
        // Three stored 0.10 amounts sum to exactly 0.30, both printed and compared as a Decimal.
        QCOMPARE(sum.fieldByName(QStringLiteral("fMoney")).asDecimal().toString(2), QStringLiteral("0.30"));
        QCOMPARE(sum.fieldByName(QStringLiteral("fMoney")).asDecimal(), db::Decimal::fromString(QStringLiteral("0.3")));
    }

    // A sum of stored amounts past what a 64-bit cell holds is refused with a clear message on
    // both backends, never shown wrapped or as the database's raw text.
    void sumPastSixtyFourBits()
    {
        tdb->exec(*c, QStringLiteral("insert into tsellout (fID) values (1)"));
        // Ten amounts of 999999999999999999 sum to 9999999999999999990, past qint64 max
        // 9223372036854775807.
        for (int i = 0; i < 10; ++i)
            db::sql::exec(*c, QStringLiteral("insert into tSellOutSub (fID, fMoney) values (1, :m)"),
                          {{QStringLiteral("m"), qint64(999999999999999999LL)}});
        db::Query sum(c.get());
        sum.setSQL(QStringLiteral("select sum(fMoney) as fMoney from tSellOutSub"));
        try {
            sum.open();
            // Reaching here means the sum was accepted; the message shows what was read.
            QFAIL(qPrintable(QStringLiteral("not refused: %1").arg(sum.fieldByName(QStringLiteral("fMoney")).asString())));
        } catch (const os::Error& e) {
            // The failure must carry the platform's own range message rather than the driver's
            // text.
            QVERIFY2(e.text().contains(QStringLiteral("数值超出范围")), qPrintable(e.text()));
        }
    }

    // A Decimal(10,2) column (tProduct.fRetailPrice) takes at most 8 digits before the point, from
    // text, a double, a Decimal or an integer; what does not fit is refused with the field as it was.
    void decimalColumnDigits_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("stored");  // empty: refused
        // Eight digits before the point, the largest that fits a Decimal(10,2).
        QTest::newRow("text largest") << QVariant(QStringLiteral("99999999.99")) << "99999999.99";
        // Extra decimals are rounded half away from zero: 12.345 becomes 12.35.
        QTest::newRow("text rounded") << QVariant(QStringLiteral("12.345")) << "12.35";
        QTest::newRow("text past") << QVariant(QStringLiteral("123456789.129")) << "";
        // Rounding carries it to 100000000.00, nine integer digits.
        QTest::newRow("text rounds past") << QVariant(QStringLiteral("99999999.995")) << "";
        // 1e17 at two decimals needs units of 1e19, past 64 bits, and is refused with the same
        // message.
        QTest::newRow("text past 64 bits") << QVariant(QStringLiteral("100000000000000000")) << "";
        QTest::newRow("double past") << QVariant(1e9) << "";
        // 10000000000 units at scale 2 is 100000000.00, nine digits before the point.
        QTest::newRow("decimal past") << QVariant::fromValue(db::Decimal(10000000000LL, 2)) << "";
        QTest::newRow("integer largest") << QVariant(qint64(99999999)) << "99999999.00";
        QTest::newRow("integer past") << QVariant(qint64(123456789012LL)) << "";
    }
    void decimalColumnDigits()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, stored);
        db::Query products(c.get());
        products.setSQL(QStringLiteral("select * from tProduct"));
        products.open();
        products.append();
        db::Field& price = products.fieldByName(QStringLiteral("fRetailPrice"));
        // A valid value first, so a refusal can be seen leaving it unchanged.
        price.setAsString(QStringLiteral("1.5"));
        if (stored.isEmpty()) {
            try {
                price.setValue(value);
                QFAIL("not refused");
            } catch (const os::Error& e) {
                QVERIFY2(e.text().contains(QStringLiteral("不是有效的数值：整数部分最多 8 位")), qPrintable(e.text()));
            }
            // The refused value left 1.50 in place.
            QCOMPARE(price.asDecimal().toString(), QStringLiteral("1.50"));
            return;
        }
        price.setValue(value);
        QCOMPARE(price.asDecimal().toString(), stored);
    }

    void locateAndModel()
    {
        auto q = units();
        db::QueryModel model(q.get());
        QCOMPARE(model.rowCount(), 3);
        // locate matches without regard to case: b finds B at row 1.
        QVERIFY(q->locate(QStringLiteral("fName"), QStringLiteral("b")));
        QCOMPARE(q->recNo(), 1);
        // A failed locate keeps the current row.
        QVERIFY(!q->locate(QStringLiteral("fName"), QStringLiteral("zz")));
        QCOMPARE(q->recNo(), 1);
        q->append();
        // The appended, unposted row already shows in the model.
        QCOMPARE(model.rowCount(), 4);
        q->fieldByName(QStringLiteral("fName")).setAsString(QStringLiteral("D"));
        // The model reads the edit buffer, so the typed D shows before post.
        QCOMPARE(model.index(3, q->fieldIndex(QStringLiteral("fName"))).data().toString(), QStringLiteral("D"));
        q->cancel();
        // cancel removes the unposted row from the model again.
        QCOMPARE(model.rowCount(), 3);
    }

    void dataSourceAutoEdit()
    {
        auto q = units();
        db::DataSource ds(q.get());
        ds.setAutoEdit(false);
        // With autoEdit off the data source refuses to start editing and the query stays in
        // Browse.
        QVERIFY(!ds.edit());
        QCOMPARE(q->state(), DataSetState::Browse);
        ds.setAutoEdit(true);
        QVERIFY(ds.edit());
        QCOMPARE(q->state(), DataSetState::Edit);
    }

    // A load of many rows keeps every cell: texts are stored in batches of rows, and runs of
    // equal texts, empty texts and Nulls cross the batches' edges.
    void manyRowsLoadAsRead()
    {
        // 1500 rows: fText is Null when i divides by 7, empty when by 11 (7 is tested first, so 77
        // is Null), else T plus (i/3)%400, giving runs of three equal texts such as T1 for 3, 4
        // and 5; fNum is Null every fifth row.
        tdb->exec(*c, QStringLiteral(
            "create table tMany (id INTEGER PRIMARY KEY, fText VARCHAR(20), fOther VARCHAR(20), fNum INTEGER);\n"
            "with recursive n(i) as (select 1 union all select i + 1 from n where i < 1500) "
            "insert into tMany select i, case when i % 7 = 0 then null when i % 11 = 0 then '' "
            "else 'T' || (i / 3) % 400 end, 'O' || i, case when i % 5 = 0 then null else i end from n"));
        db::Query q(c.get());
        q.setSQL(QStringLiteral("select * from tMany order by id"));
        q.open();
        // A plain QSqlQuery on the same database supplies the reference value of each cell.
        QSqlQuery bare(c->database());
        QVERIFY(bare.exec(QStringLiteral("select * from tMany order by id")));
        int row = 0;
        for (; bare.next(); ++row)
            for (int col = 0; col < 4; ++col) {
                const QVariant expected = bare.value(col), shown = q.valueAt(row, col);
                // Null and empty text must stay apart: both sides agree on Null before texts are
                // compared.
                QCOMPARE(shown.isNull(), expected.isNull());
                if (!expected.isNull())
                    QCOMPARE(shown.toString(), expected.toString());
            }
        QCOMPARE(q.recordCount(), row);
        QCOMPARE(row, 1500);
    }

    // Column totals in one pass give what the reads of every row give, Nulls left out, also
    // while a row is being edited or inserted (its values are in the edit buffer).
    void totalsAsRowsRead()
    {
        // As read, fInt has two non-Null values summing to 3 and fRate two summing to 3.75; fText
        // is only counted.
        tdb->exec(*c, QStringLiteral(
            "create table tTot (id INTEGER PRIMARY KEY, fInt INTEGER, fRate DOUBLE PRECISION, fText VARCHAR(10));\n"
            "insert into tTot values (1, 5, 1.5, 'a');\n"
            "insert into tTot values (2, null, 2.25, null);\n"
            "insert into tTot values (3, -2, null, 'b');"));
        db::Query q(c.get());
        q.setSQL(QStringLiteral("select * from tTot order by id"));
        q.open();
        auto check = [&q](const char* step) {
            // Column 0, the id, is skipped; totalAt fills the count, an integer sum and a real sum
            // of one column in one pass.
            for (int fi = 1; fi < q.fieldCount(); ++fi) {
                qint64 count = 0, intSum = 0;
                double realSum = 0;
                q.totalAt(fi, count, intSum, realSum);
                qint64 rowsCount = 0, rowsInt = 0;
                double rowsReal = 0;
                const db::FieldType t = q.field(fi)->dataType();
                for (int r = 0; r < q.recordCount(); ++r) {
                    if (q.isNullAt(r, fi))
                        continue;
                    ++rowsCount;
                    // Only the sum for the column's type grows, so a text column is compared by
                    // count alone with both sums 0.
                    if (t == db::FieldType::Integer)
                        rowsInt += q.integerAt(r, fi);
                    else if (t == db::FieldType::Double)
                        rowsReal += q.realAt(r, fi);
                }
                const QByteArray what = QByteArray(step) + ": " + q.field(fi)->fieldName().toUtf8();
                // Doubles are compared with ==; sums of 1.5 and 2.25 are exact in binary, so both
                // paths agree exactly.
                QVERIFY2(count == rowsCount && intSum == rowsInt && realSum == rowsReal, what.constData());
            }
        };
        check("as read");
        QCOMPARE(q.field(1)->dataType(), db::FieldType::Integer);
        QCOMPARE(q.field(2)->dataType(), db::FieldType::Double);
        // Clears fRate and changes fInt and fText on one row; the totals must take these from the
        // edit buffer before post.
        q.moveTo(1);
        q.edit();
        q.fieldByName(QStringLiteral("fInt")).setAsInteger(40);
        q.fieldByName(QStringLiteral("fRate")).clear();
        q.fieldByName(QStringLiteral("fText")).setAsString(QStringLiteral("c"));
        check("editing");
        q.post();
        check("posted");
        // The inserted row's only value is fInt 7; its other fields are Null and left out of the
        // counts.
        q.append();
        q.fieldByName(QStringLiteral("fInt")).setAsInteger(7);
        check("inserting");
        // After cancel the inserted row is gone from the totals.
        q.cancel();
        check("cancelled");
    }

    // Rows stay usable in memory while the connection is closed and opened again.
    void rowsSurviveReconnect()
    {
        auto q = units();
        // Closing the connection keeps the rows already read.
        c->close();
        QCOMPARE(q->fieldByName(QStringLiteral("fName")).asString(), QStringLiteral("A"));
        c->open();
        q->edit();
        q->fieldByName(QStringLiteral("fName")).setAsString(QStringLiteral("A3"));
        // After reopening, post writes through the same query to the row with fID 1.
        q->post();
        QCOMPARE(c->scalar(QStringLiteral("select fName from tUnits where fID=1")).toString(), QStringLiteral("A3"));
    }
};

// QCoreApplication main for the slots; the moc include completes the Q_OBJECT class declared in
// this file.
QTEST_GUILESS_MAIN(TestQuery)
#include "test_query.moc"
