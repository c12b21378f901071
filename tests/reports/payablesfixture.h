/*
 * Builds payables test data on a fresh database: suppliers, purchase orders with their lines, and
 * payment or discount vouchers, with every decimal amount turned into the scaled integer its
 * column stores. It also reads back the rows that the rebuilds leave in the work tables tdzdtemp
 * and bill_ysk_tmp. PayablesWriter works through one borrowed connection and gives each new order
 * and voucher the table's largest id plus one, so rows must be written one after another on that
 * connection. PayablesData joins a fresh test database with a writer on its connection.
 * refuseInserts makes chosen inserts fail, and DozenSuppliers writes a fixed set of twelve
 * suppliers that cover the edge cases.
 */
#pragma once
// Suppliers, purchase orders and vouchers written as the program stores them (amounts scaled
// by their columns' decimals), on a fresh database; and the rows of the two work tables.
#include "platform/db/connection.h"
#include "platform/db/decimal.h"
#include "platform/db/sql.h"
#include "support/testdb.h"

#include <QDate>
#include <QSqlQuery>
#include <QtTest>
#include <memory>

// Amounts stay QVariant, so a NULL column can still be told apart from zero.
struct StatementRow {
    QString fno, fdate, fzy;
    QVariant fmoney, fskje, fzkje, fye;
};

struct SummaryRow {
    int customerId = 0;
    QString fcode, fname;
    double fqcje = 0, fbqfs = 0, fbqsk = 0, fqmje = 0;
};

// Writes suppliers, orders and vouchers through a connection, with ids after those it holds.
class PayablesWriter {
public:
    // Keeps only the connection's address, so the connection must outlive the writer.
    explicit PayablesWriter(db::Connection& connection) : con_(&connection) {}

    // Lets suppliers share a code, as a database made by an earlier build may hold them.
    void allowSharedCodes() { con_->execute(QStringLiteral("drop index if exists ux_tcustomer_fcode")); }
    int supplier(const QString& code, const QString& name)
    {
        con_->execute(QStringLiteral("INSERT INTO tCustomer (fCode, fName) VALUES (:c, :n)"),
                     {{QStringLiteral("c"), code}, {QStringLiteral("n"), name}});
        // The largest fID in tCustomer after the insert is returned as the new supplier's id.
        return con_->scalar(QStringLiteral("SELECT max(fID) FROM tCustomer")).toInt();
    }
    // A purchase order of the supplier; returns its id.
    int order(int supplierId, const QString& date, bool voided = false)
    {
        // coalesce makes the first id 1 on an empty table; with ids 1 to 3 present the next is 4.
        const int id = nextId(QStringLiteral("tsellout"));
        // The number is zero-padded to at least four digits: id 7 gives "CG0007" and "HW7", while
        // id 12345 gives "CG12345".
        con_->execute(QStringLiteral("INSERT INTO tsellout (fID, fNO, fHandWorkNO, fCustomerID, fDate, fCancelFlag)"
                                    " VALUES (:id, :no, :hw, :c, :d, :v)"),
                     {{QStringLiteral("id"), id},
                      {QStringLiteral("no"), QStringLiteral("CG%1").arg(id, 4, 10, QLatin1Char('0'))},
                      {QStringLiteral("hw"), QStringLiteral("HW%1").arg(id)},
                      {QStringLiteral("c"), supplierId},
                      {QStringLiteral("d"), date},
                      {QStringLiteral("v"), voided ? 1 : 0}});
        return id;
    }
    // A line; qty, price and money as decimal texts ("2", "1.5", "3.00").
    void line(int orderId, const QString& name, const QString& qty, const QString& price, const QString& money)
    {
        // The line's fID is the order's id, which links the two; spec, colour and units are fixed.
        // qty is scaled to 2 decimals and price and money to 5, so "1.5" is stored as 150 and
        // "3.00" as 300000.
        con_->execute(QStringLiteral("INSERT INTO tSellOutSub (fID, FNAME, FSPEC, FCOLOR, FUNITS, fQty, fUnitPrice, fMoney)"
                                    " VALUES (:o, :n, '规格', '红', '个', :q, :p, :m)"),
                     {{QStringLiteral("o"), orderId},
                      {QStringLiteral("n"), name},
                      {QStringLiteral("q"), scaled(qty, 2)},
                      {QStringLiteral("p"), scaled(price, 5)},
                      {QStringLiteral("m"), scaled(money, 5)}});
    }
    // One order of one line.
    int purchase(int supplierId, const QString& date, const QString& money, bool voided = false,
                 const QString& name = QStringLiteral("螺丝"))
    {
        // A quantity of 1 with the price equal to the money keeps money = qty × price on the line.
        const int id = order(supplierId, date, voided);
        line(id, name, QStringLiteral("1"), money, money);
        return id;
    }
    // A voucher: type "0" payment, "1" discount.
    int voucher(int supplierId, const QString& type, const QString& date, const QString& sum,
                const QString& mode = QStringLiteral("现金"), const QString& source = QStringLiteral("NO1"))
    {
        // The voucher number pads like the order's ("FK0001"). sum is scaled to 2 decimals, so
        // "300.05" is stored as 30005.
        const int id = nextId(QStringLiteral("tPayCustomer"));
        con_->execute(QStringLiteral("INSERT INTO tPayCustomer (fID, fNO, fPayType, fDate, fCustomerID, fSum, fPayMode, fPaySource)"
                                    " VALUES (:id, :no, :t, :d, :c, :s, :m, :src)"),
                     {{QStringLiteral("id"), id},
                      {QStringLiteral("no"), QStringLiteral("FK%1").arg(id, 4, 10, QLatin1Char('0'))},
                      {QStringLiteral("t"), type},
                      {QStringLiteral("d"), date},
                      {QStringLiteral("c"), supplierId},
                      {QStringLiteral("s"), scaled(sum, 2)},
                      {QStringLiteral("m"), mode},
                      {QStringLiteral("src"), source}});
        return id;
    }

    // The rows of a connection's work tables.
    static QList<StatementRow> statementOf(db::Connection& con)
    {
        QList<StatementRow> rows;
        // Rows come back in the work table's id order.
        QSqlQuery q = db::sql::exec(con, QStringLiteral("SELECT fno, fdate, fzy, fmoney, fskje, fzkje, fye"
                                                         " FROM tdzdtemp ORDER BY id"));
        while (q.next())
            rows.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3),
                         q.value(4), q.value(5), q.value(6)});
        return rows;
    }
    static QList<SummaryRow> summaryOf(db::Connection& con)
    {
        QList<SummaryRow> rows;
        QSqlQuery q = db::sql::exec(con, QStringLiteral("SELECT fcustomerid, fcode, fname, fqcje, fbqfs, fbqsk, fqmje"
                                                         " FROM bill_ysk_tmp ORDER BY id"));
        while (q.next())
            rows.append({q.value(0).toInt(), q.value(1).toString(), q.value(2).toString(), q.value(3).toDouble(),
                         q.value(4).toDouble(), q.value(5).toDouble(), q.value(6).toDouble()});
        return rows;
    }

    // Parses decimal text and returns its integer units at the given scale; "1.33333" at scale 5
    // gives 133333. Text that does not parse stops the run through qFatal. The result is 64-bit
    // because "9999999.99999" at scale 5 is 999999999999, which is too big for 32 bits.
    static qint64 scaled(const QString& text, int scale)
    {
        bool ok = false;
        const db::Decimal d = db::Decimal::fromString(text, &ok);
        if (!ok)
            qFatal("PayablesData: bad number %s", qPrintable(text));
        return d.rescaled(scale).units();
    }

protected:
    db::Connection* con_;

private:
    int nextId(const QString& table)
    {
        // table is pasted into the statement, so it must be a plain table name.
        return con_->scalar(QStringLiteral("SELECT coalesce(max(fID), 0) + 1 FROM ") + table).toInt();
    }
};

// Makes every insert into a work table of this connection whose column holds value fail with
// the message "refused" (a trigger on either backend).
inline void refuseInserts(db::Connection& con, const QString& table, const QString& column, const QString& value)
{
    // column and value are pasted into the SQL text, so value must not hold a single quote.
    const QString name = QStringLiteral("refuse_") + table;
    // PostgreSQL needs a trigger function first, and this trigger stays in the database; the other
    // branch's TEMP trigger ends with the connection.
    if (con.provider() == db::Provider::PostgreSQL) {
        con.execute(QStringLiteral("CREATE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
                                   " IF NEW.%2 = '%3' THEN RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END $$")
                        .arg(name, column, value));
        con.execute(QStringLiteral("CREATE TRIGGER %1 BEFORE INSERT ON %2 FOR EACH ROW EXECUTE FUNCTION %1()")
                        .arg(name, table));
    } else {
        con.execute(QStringLiteral("CREATE TEMP TRIGGER %1 BEFORE INSERT ON %2 WHEN NEW.%3 = '%4'"
                                   " BEGIN SELECT RAISE(ABORT, 'refused'); END")
                        .arg(name, table, column, value));
    }
}

// tdb is declared before con, so the database exists before the connection opens and is destroyed
// only after it.
struct PayablesDb {
    TestDatabase tdb;
    std::unique_ptr<db::Connection> con = tdb.connect(QStringLiteral("payables"));
};

// A fresh database with a writer on its connection, whose work tables the rebuilds fill.
class PayablesData : public PayablesDb, public PayablesWriter {
public:
    // PayablesDb is the first base, so con is built before the writer takes *con.
    PayablesData() : PayablesWriter(*con) {}
    QList<StatementRow> statement() { return statementOf(*con); }
    QList<SummaryRow> summary() { return summaryOf(*con); }
};

// The dozen suppliers of the agreement test, with activity before, in and after January 2024.
struct DozenSuppliers {
    // Supplier ids in the order they were written; dup1 and dup2 share the code DUP.
    QList<int> ids;
    explicit DozenSuppliers(PayablesWriter& d)
    {
        // Opening balance 1000.10 − 300.05 = 700.05. The January order's lines come to 3.99999 + 1
        // = 4.99999, and the February purchase lies after the month.
        const int a = d.supplier(QStringLiteral("A01"), QStringLiteral("甲商行"));
        d.purchase(a, QStringLiteral("2023-12-20"), QStringLiteral("1000.10"));
        d.voucher(a, QStringLiteral("0"), QStringLiteral("2023-12-28"), QStringLiteral("300.05"));
        const int o = d.order(a, QStringLiteral("2024-01-05"));
        d.line(o, QStringLiteral("螺丝"), QStringLiteral("3"), QStringLiteral("1.33333"), QStringLiteral("3.99999"));
        d.line(o, QStringLiteral("螺母"), QStringLiteral("2"), QStringLiteral("0.5"), QStringLiteral("1"));
        d.voucher(a, QStringLiteral("0"), QStringLiteral("2024-01-20"), QStringLiteral("100"));
        d.voucher(a, QStringLiteral("1"), QStringLiteral("2024-01-31"), QStringLiteral("0.01"));
        d.purchase(a, QStringLiteral("2024-02-01"), QStringLiteral("50"));
        // A supplier with an empty code.
        const int empty = d.supplier(QString(), QStringLiteral("无码商行"));
        d.purchase(empty, QStringLiteral("2024-01-10"), QStringLiteral("70"));
        // Must come before the second DUP insert, since the unique index on fcode would refuse it.
        d.allowSharedCodes();
        const int dup1 = d.supplier(QStringLiteral("DUP"), QStringLiteral("重码一"));
        const int dup2 = d.supplier(QStringLiteral("DUP"), QStringLiteral("重码二"));
        // dup1 has an opening balance of 10; dup2 buys 20 and pays 5 within January.
        d.purchase(dup1, QStringLiteral("2023-11-01"), QStringLiteral("10"));
        d.purchase(dup2, QStringLiteral("2024-01-02"), QStringLiteral("20"));
        d.voucher(dup2, QStringLiteral("0"), QStringLiteral("2024-01-03"), QStringLiteral("5"));
        const int voided = d.supplier(QStringLiteral("V01"), QStringLiteral("作废商行"));
        // The 400 and 500 orders are flagged voided, so 8 is this supplier's only live purchase.
        d.purchase(voided, QStringLiteral("2023-12-01"), QStringLiteral("400"), true);
        d.purchase(voided, QStringLiteral("2024-01-15"), QStringLiteral("500"), true);
        d.purchase(voided, QStringLiteral("2024-01-16"), QStringLiteral("8"));
        const int disc = d.supplier(QStringLiteral("D01"), QStringLiteral("折扣商行"));
        // The opening balance is 90 − 9 = 81, and the 1.5 discount falls on January's first day.
        d.purchase(disc, QStringLiteral("2023-10-10"), QStringLiteral("90"));
        d.voucher(disc, QStringLiteral("1"), QStringLiteral("2023-12-31"), QStringLiteral("9"));
        d.voucher(disc, QStringLiteral("1"), QStringLiteral("2024-01-01"), QStringLiteral("1.5"));
        const int nameless = d.supplier(QStringLiteral("N01"), QStringLiteral("无名商行"));
        // Three same-day lines whose names are null, blank ("  ") and set, adding up to 33 + 44 +
        // 2 = 79.
        d.purchase(nameless, QStringLiteral("2024-01-09"), QStringLiteral("33"), false, QString());
        d.purchase(nameless, QStringLiteral("2024-01-09"), QStringLiteral("44"), false, QStringLiteral("  "));
        d.purchase(nameless, QStringLiteral("2024-01-09"), QStringLiteral("2"));
        // No activity at all.
        const int idle = d.supplier(QStringLiteral("I01"), QStringLiteral("空闲商行"));
        // An apostrophe in the name.
        const int quote = d.supplier(QStringLiteral("Q01"), QStringLiteral("O'Neil"));
        d.purchase(quote, QStringLiteral("2024-01-31"), QStringLiteral("12.34"));
        const int over = d.supplier(QStringLiteral("P01"), QStringLiteral("多付商行"));
        // Paying 25 against 10 leaves a balance of −15.
        d.purchase(over, QStringLiteral("2023-12-01"), QStringLiteral("10"));
        d.voucher(over, QStringLiteral("0"), QStringLiteral("2024-01-01"), QStringLiteral("25"));
        const int later = d.supplier(QStringLiteral("L01"), QStringLiteral("后来商行"));
        // Activity only after January, the first item on the leap day.
        d.purchase(later, QStringLiteral("2024-02-29"), QStringLiteral("60"));
        d.voucher(later, QStringLiteral("1"), QStringLiteral("2024-03-01"), QStringLiteral("6"));
        const int big = d.supplier(QStringLiteral("B01"), QStringLiteral("大额商行"));
        // Paying 9999999.99 against 9999999.99999 leaves 0.00999.
        d.purchase(big, QStringLiteral("2023-06-30"), QStringLiteral("9999999.99999"));
        d.voucher(big, QStringLiteral("0"), QStringLiteral("2024-01-31"), QStringLiteral("9999999.99"));
        ids = {a, empty, dup1, dup2, voided, disc, nameless, idle, quote, over, later, big};
    }
};
