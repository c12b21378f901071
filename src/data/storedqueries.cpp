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

namespace {

bool isSet(const QString& text) { return !text.trimmed().isEmpty(); }

}  // namespace

QString rptCpshtjSql(const RptCpshtjParams& p)
{
    // Only the filters that are set become conditions, each on a column an index can serve
    // where there is one.
    QString where = QStringLiteral(" WHERE v.fDate >= :startday AND v.fDate <= :endday AND v.fCancelFlag = 0");
    const QString tag = p.tag1.trimmed();
    if (!tag.isEmpty() && tag != QLatin1String("2"))
        where += QStringLiteral(" AND 0 = 1");
    if (isSet(p.ddh))
        where += QStringLiteral(" AND v.fddh LIKE :ddh");
    if (isSet(p.fshch))
        where += QStringLiteral(" AND v.fShch LIKE :fshch");
    if (isSet(p.fKH))
        where += QStringLiteral(" AND v.customer_fcode = :fKH");
    if (isSet(p.fcpcode))
        where += QStringLiteral(" AND v.product_fcode = :fcpcode");
    if (isSet(p.fcpname))
        where += QStringLiteral(" AND v.line_fname LIKE :fcpname");
    if (isSet(p.fspec))
        where += QStringLiteral(" AND v.fspec LIKE :fspec");
    if (isSet(p.fywy))
        where += QStringLiteral(" AND v.fseller = :fywy");
    // Grouping and order share one sort. The keys compared on most comparisons (supplier code
    // and name, product name) are compared lowered: the order and equality of their columns
    // (case folded), but lowered once per row where PostgreSQL's case-insensitive type lowers
    // both sides of every comparison. The other texts, compared only on ties, stand as they
    // are; so do the lowered ones at the end, which never splits a group and lets the row show
    // them (SQLite: as spelt on the lowest line, the one MIN picks). The supplier's id orders
    // suppliers alike in code and name.
    static const QString keys = QStringLiteral(
        "lower(v.customer_fcode), lower(v.customer_fname), lower(v.line_fname), v.fspec, v.fcolor, v.FUNITS,"
        " v.funitprice, v.fCustomerID, v.customer_fname, v.line_fname");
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
               " FROM view_cpfh_mx v")
        + where
        + QStringLiteral(" GROUP BY ") + keys + QStringLiteral(" ORDER BY ") + keys;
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
    query.close();
    query.setSQL(rptCpshtjSql(p));
    using db::ColumnType;
    using db::FieldType;
    query.declareField(QStringLiteral("fresid"), ColumnType{FieldType::Integer, 0, 0});
    for (const char* name : {"客户名称", "品名", "规格", "颜色", "单位"})
        query.declareField(QString::fromUtf8(name), ColumnType{FieldType::String, 0, 50});
    query.declareField(QStringLiteral("数量"), ColumnType{FieldType::Decimal, 2, 0});
    query.declareField(QStringLiteral("单价"), ColumnType{FieldType::Decimal, 5, 0});
    query.declareField(QStringLiteral("金额"), ColumnType{FieldType::Decimal, 5, 0});
    // Prefix filters keep the user's own % and _ as wildcards.
    auto bind = [&query](const char* name, const QString& value, bool prefix) {
        const QString v = value.trimmed();
        if (!v.isEmpty())
            query.setParam(QLatin1String(name), prefix ? QString(v + QLatin1Char('%')) : v);
    };
    bind("ddh", p.ddh, true);
    bind("fshch", p.fshch, true);
    bind("fKH", p.fKH, false);
    bind("fcpcode", p.fcpcode, false);
    bind("fcpname", p.fcpname, true);
    bind("fspec", p.fspec, true);
    bind("fywy", p.fywy, false);
    query.setParam(QStringLiteral("startday"), first);
    query.setParam(QStringLiteral("endday"), last);
    query.open();
}

}  // namespace data
