#include "data/storedqueries.h"

#include "platform/os/errors.h"
#include "platform/os/text.h"

#include <QDate>

namespace data {

int pBomPartChedk(db::Connection& connection, int parentId, int partId)
{
    const QVariantMap params{{QStringLiteral("parent"), parentId}, {QStringLiteral("part"), partId}};
    if (connection.scalar(QStringLiteral("SELECT 1 FROM tBOM WHERE fParentID = :parent AND fPartID = :part"), params)
            .isValid())
        return 1;
    // Every product whose bill of materials holds the product, directly or through other parts.
    // UNION (not UNION ALL) ends the walk on a cycle already stored.
    const QVariant ancestor = connection.scalar(QStringLiteral(
        "WITH RECURSIVE ancestors(id) AS ("
        " SELECT fParentID FROM tBOM WHERE fPartID = :parent"
        " UNION"
        " SELECT b.fParentID FROM tBOM b JOIN ancestors a ON b.fPartID = a.id)"
        " SELECT 1 FROM ancestors WHERE id = :part"), params);
    return ancestor.isValid() ? 2 : 0;
}

QString rptCpshtjSql()
{
    return QStringLiteral(
        "SELECT MIN(v.line_id) AS fresid,"
        " v.customer_fname AS \"客户名称\","
        " v.line_fname AS \"品名\","
        " v.fspec AS \"规格\","
        " v.fcolor AS \"颜色\","
        " v.FUNITS AS \"单位\","
        " SUM(v.fqty) AS \"数量\","
        " v.funitprice AS \"单价\","
        " SUM(v.fMoney) AS \"金额\""
        " FROM view_cpfh_mx v"
        " WHERE v.fDate >= :startday AND v.fDate <= :endday"
        " AND v.fCancelFlag = 0"
        " AND COALESCE(:tag1, '') IN ('', '2')"
        " AND (COALESCE(:ddh, '') = '' OR v.fddh LIKE :ddh || '%')"
        " AND (COALESCE(:fshch, '') = '' OR v.fShch LIKE :fshch || '%')"
        " AND (COALESCE(:fKH, '') = '' OR v.customer_fcode = :fKH)"
        " AND (COALESCE(:fcpcode, '') = '' OR v.product_fcode = :fcpcode)"
        " AND (COALESCE(:fcpname, '') = '' OR v.line_fname LIKE :fcpname || '%')"
        " AND (COALESCE(:fspec, '') = '' OR v.fspec LIKE :fspec || '%')"
        " AND (COALESCE(:fywy, '') = '' OR v.fseller = :fywy)"
        " GROUP BY v.fCustomerID, v.customer_fcode, v.customer_fname, v.line_fname, v.fspec, v.fcolor, v.FUNITS, v.funitprice"
        " ORDER BY v.customer_fcode, v.customer_fname, v.line_fname, v.fspec, v.fcolor, v.FUNITS, v.funitprice");
}

void openRptCpshtj(db::Query& query, const RptCpshtjParams& p)
{
    auto day = [](const QString& text, const QString& what) {
        const QDate d = os::parseDate(text.trimmed());
        if (!d.isValid())
            throw os::Error(QStringLiteral("%1不是有效的日期：%2").arg(what, text));
        return d;
    };
    const QDate first = day(p.startday, QStringLiteral("起始日期"));
    const QDate last = day(p.endday, QStringLiteral("截止日期"));
    auto text = [](const QString& s) { return QVariant(s.trimmed().isEmpty() ? QStringLiteral("") : s.trimmed()); };

    query.close();
    query.setSQL(rptCpshtjSql());
    using db::ColumnType;
    using db::FieldType;
    query.declareField(QStringLiteral("fresid"), ColumnType{FieldType::Integer, 0, 0});
    for (const char* name : {"客户名称", "品名", "规格", "颜色", "单位"})
        query.declareField(QString::fromUtf8(name), ColumnType{FieldType::String, 0, 50});
    query.declareField(QStringLiteral("数量"), ColumnType{FieldType::Decimal, 2, 0});
    query.declareField(QStringLiteral("单价"), ColumnType{FieldType::Decimal, 5, 0});
    query.declareField(QStringLiteral("金额"), ColumnType{FieldType::Decimal, 5, 0});
    query.setParam(QStringLiteral("ddh"), text(p.ddh));
    query.setParam(QStringLiteral("tag1"), text(p.tag1));
    query.setParam(QStringLiteral("fKH"), text(p.fKH));
    query.setParam(QStringLiteral("fshch"), text(p.fshch));
    query.setParam(QStringLiteral("fcpcode"), text(p.fcpcode));
    query.setParam(QStringLiteral("fcpname"), text(p.fcpname));
    query.setParam(QStringLiteral("fspec"), text(p.fspec));
    query.setParam(QStringLiteral("fywy"), text(p.fywy));
    query.setParam(QStringLiteral("startday"), first);
    query.setParam(QStringLiteral("endday"), last);
    query.open();
}

}  // namespace data
