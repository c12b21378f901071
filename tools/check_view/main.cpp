// check_view FILE: shows that view_cpfh_mx returns the rows that searching the products by the
// lines' texts returns, on a copy of FILE (FILE is never written).
//
// The rows "before" are those of the database's own view when its lines do not yet keep their
// product code (a database of the earlier schema: the copy is then brought to the current
// schema's column, triggers and view), else those of the search by texts. The copy's products
// and lines are then changed in many ways and the view is compared with the search again.
#include "data/database.h"
#include "platform/db/connection.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// The view's rows with the product found by the texts, one product per line: the lowest fID.
const char* kByTexts =
    "SELECT h.fID AS order_fid, h.fID AS fID, h.fHandWorkNO, h.fDate, h.fShch, h.fseller, h.fRemarks, h.fMaker, "
    "h.fCancelFlag, h.fSubmitFlag, h.fSubmitDate, h.fSubmitUser, h.fCustomerID, l.id AS line_id, l.FNAME AS line_fname, "
    "l.FSPEC AS fspec, l.FCOLOR AS fcolor, l.FUNITS, l.fQty AS fqty, l.fUnitPrice AS funitprice, l.fMoney, l.fddh, "
    "c.fCode AS customer_fcode, c.fName AS customer_fname, "
    "(SELECT p.fCode FROM tProduct p WHERE p.fName = l.FNAME AND p.fSpec = l.FSPEC AND p.fColor = l.FCOLOR "
    "AND p.fUnitsName = l.FUNITS ORDER BY p.fID LIMIT 1) AS product_fcode "
    "FROM tSellOutSub l JOIN tsellout h ON h.fID = l.fID LEFT JOIN tCustomer c ON c.fID = h.fCustomerID";

void say(const QString& text)
{
    std::printf("%s\n", qPrintable(text));
    std::fflush(stdout);
}

qint64 count(db::Connection& c, const QString& sql) { return c.scalar(sql).toLongLong(); }

// Rows of one side missing from the other, both ways; true when there are none.
bool compare(db::Connection& c, const QString& before, const QString& label)
{
    QElapsedTimer t;
    t.start();
    const qint64 rowsBefore = count(c, QStringLiteral("select count(*) from ") + before);
    const qint64 rowsAfter = count(c, QStringLiteral("select count(*) from view_cpfh_mx"));
    const qint64 onlyBefore = count(c, QStringLiteral("select count(*) from (select * from %1 except select * from view_cpfh_mx)").arg(before));
    const qint64 onlyAfter = count(c, QStringLiteral("select count(*) from (select * from view_cpfh_mx except select * from %1)").arg(before));
    const qint64 withCode = count(c, QStringLiteral("select count(product_fcode) from view_cpfh_mx"));
    say(QStringLiteral("%1: before %2 rows, view %3 rows (%4 with a product code); only before %5, only in the view %6 (%7 s)")
            .arg(label).arg(rowsBefore).arg(rowsAfter).arg(withCode).arg(onlyBefore).arg(onlyAfter)
            .arg(t.elapsed() / 1000.0, 0, 'f', 1));
    return rowsBefore == rowsAfter && onlyBefore == 0 && onlyAfter == 0;
}

// The current schema's product code column, its triggers and its view on a database of the
// earlier schema.
void upgrade(db::Connection& c)
{
    c.execute(QStringLiteral("ALTER TABLE tSellOutSub ADD COLUMN fProductCode TEXT(50) COLLATE NOCASE"));
    for (const QString& s : data::schemaStatements()) {
        if (s.startsWith(QLatin1String("CREATE TRIGGER"), Qt::CaseInsensitive))
            c.execute(s);
        if (s.startsWith(QLatin1String("CREATE VIEW view_cpfh_mx "), Qt::CaseInsensitive)) {
            c.execute(QStringLiteral("DROP VIEW view_cpfh_mx"));
            c.execute(s);
        }
    }
    c.execute(QStringLiteral("UPDATE tSellOutSub SET FNAME = FNAME"));  // the lines' trigger fills the column
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: check_view FILE\n");
        return 2;
    }
    const QString source = QString::fromLocal8Bit(argv[1]);
    QTemporaryDir tmp;
    const QString path = QDir(tmp.path()).filePath(QStringLiteral("check.db"));
    if (!QFile::copy(source, path)) {
        std::fprintf(stderr, "check_view: cannot copy %s\n", argv[1]);
        return 2;
    }
    try {
        db::Connection c(QStringLiteral("check"));
        data::prepareConnection(c);  // the lines' product codes of an earlier rule brought to the current one
        c.setConnectionString(QStringLiteral("Provider=SQLite;Data Source=") + path);
        c.open();
        c.execute(QStringLiteral("CREATE TEMP VIEW by_texts AS ") + QString::fromLatin1(kByTexts));
        const bool earlier = !QSqlQuery(c.database()).exec(QStringLiteral("select fProductCode from tSellOutSub limit 1"));
        QElapsedTimer t;
        bool same = true;
        if (earlier) {
            t.start();
            c.execute(QStringLiteral("CREATE TEMP TABLE before_rows AS SELECT * FROM view_cpfh_mx"));
            say(QStringLiteral("earlier schema: rows of its view kept (%1 s)").arg(t.elapsed() / 1000.0, 0, 'f', 1));
            t.restart();
            upgrade(c);
            say(QStringLiteral("brought to the current schema (%1 s)").arg(t.elapsed() / 1000.0, 0, 'f', 1));
            same = compare(c, QStringLiteral("before_rows"), QStringLiteral("the database's own view, then the current view")) && same;
        } else {
            same = compare(c, QStringLiteral("by_texts"), QStringLiteral("search by texts, and the view")) && same;
        }

        // Changes of every kind, each to many products and lines.
        t.restart();
        const qint64 products = count(c, QStringLiteral("select count(*) from tProduct"));
        const qint64 lines = count(c, QStringLiteral("select count(*) from tSellOutSub"));
        c.execute(QStringLiteral("BEGIN"));
        c.execute(QStringLiteral("delete from tProduct where fID % 97 = 0"));
        c.execute(QStringLiteral("update tProduct set fSpec = (select q.fSpec from tProduct q where q.fID = tProduct.fID + 1) "
                                 "where fID % 89 = 0"));
        c.execute(QStringLiteral("insert into tProduct (fID, fCode, fName, fSpec, fColor, fUnitsName, fTypeID, fTypeCode) "
                                 "select -fID, 'DUP' || fID, fName, fSpec, fColor, fUnitsName, 1, '001' from tProduct where fID % 83 = 0"));
        c.execute(QStringLiteral("update tProduct set fCode = fCode || 'X' where fID % 79 = 0"));
        c.execute(QStringLiteral("update tProduct set fID = fID + 1000000 where fID % 73 = 0"));
        c.execute(QStringLiteral("update tSellOutSub set FNAME = (select p.fName from tProduct p where p.fID = tSellOutSub.id % 40000 + 1), "
                                 "FSPEC = (select p.fSpec from tProduct p where p.fID = tSellOutSub.id % 40000 + 1), "
                                 "FCOLOR = (select p.fColor from tProduct p where p.fID = tSellOutSub.id % 40000 + 1) "
                                 "where id % 101 = 0 and exists (select 1 from tProduct p where p.fID = tSellOutSub.id % 40000 + 1)"));
        c.execute(QStringLiteral("update tSellOutSub set FCOLOR = '无此色' where id % 103 = 0"));
        c.execute(QStringLiteral("update tSellOutSub set FUNITS = (select p.fUnitsName from tProduct p where p.fID = tSellOutSub.id % 40000 + 1) "
                                 "where id % 107 = 0 and exists (select 1 from tProduct p where p.fID = tSellOutSub.id % 40000 + 1)"));
        c.execute(QStringLiteral("update tProduct set fUnitsName = fUnitsName || '2' where fID % 71 = 0"));
        c.execute(QStringLiteral("COMMIT"));
        say(QStringLiteral("changed: of %1 products some deleted, re-specified, duplicated with a lower fID, recoded, "
                           "renumbered, given another unit; of %2 lines some given other texts and units (%3 s)")
                .arg(products).arg(lines).arg(t.elapsed() / 1000.0, 0, 'f', 1));
        same = compare(c, QStringLiteral("by_texts"), QStringLiteral("after the changes: search by texts, and the view")) && same;
        say(same ? QStringLiteral("the same rows") : QStringLiteral("DIFFERENT ROWS"));
        return same ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "check_view: %s\n", e.what());
        return 2;
    }
}
