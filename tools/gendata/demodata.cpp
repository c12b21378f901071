/*
 * Fills a newly created SQLite database with reproducible demo data of chosen sizes. generate
 * checks the sizes with sizesProblem, creates the schema, then lets fill insert units, sellers,
 * areas, suppliers, products (some registered twice), supplier prices, orders with their lines and
 * payment vouchers, through prepared Inserter statements inside one transaction. A fixed random
 * seed means the same Sizes give the same rows. If filling fails, generate removes the database
 * and its side files before rethrowing.
 */
#include "demodata.h"

#include "data/database.h"
#include "platform/db/connection.h"
#include "platform/db/sql.h"
#include "platform/db/transaction.h"

#include <QDate>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace demodata {

namespace {

// Small word lists, picked by modulo or at random to build names, texts and units.
const QStringList kCities = {QStringLiteral("上海"), QStringLiteral("北京"), QStringLiteral("广州"), QStringLiteral("深圳"),
                             QStringLiteral("杭州"), QStringLiteral("苏州"), QStringLiteral("宁波"), QStringLiteral("温州")};
const QStringList kTrades = {QStringLiteral("五金"), QStringLiteral("塑料"), QStringLiteral("纺织"), QStringLiteral("电子"),
                             QStringLiteral("包装"), QStringLiteral("化工"), QStringLiteral("机械"), QStringLiteral("皮革")};
const QStringList kGoods = {QStringLiteral("螺丝"), QStringLiteral("螺母"), QStringLiteral("垫片"), QStringLiteral("纸箱"),
                            QStringLiteral("胶带"), QStringLiteral("布料"), QStringLiteral("拉链"), QStringLiteral("纽扣"),
                            QStringLiteral("线材"), QStringLiteral("塑料袋"), QStringLiteral("标签"), QStringLiteral("扣具")};
const QStringList kColors = {QStringLiteral("黑"), QStringLiteral("白"), QStringLiteral("红"), QStringLiteral("蓝"),
                             QStringLiteral("灰"), QStringLiteral("黄"), QStringLiteral("绿"), QStringLiteral("本色")};
const QStringList kUnits = {QStringLiteral("个"), QStringLiteral("箱"), QStringLiteral("米"), QStringLiteral("公斤"),
                            QStringLiteral("卷"), QStringLiteral("包")};

// Prepares one statement once and runs it for many rows; prepare and exec failures throw os::Error
// carrying the driver's text.
class Inserter {
public:
    Inserter(const QSqlDatabase& db, const QString& sql) : q_(db)
    {
        if (!q_.prepare(sql))
            throw os::Error(q_.lastError().text());
    }
    void run(const QVariantList& values)
    {
        // Values bind by position, so their order must follow the ? marks of the statement.
        for (int i = 0; i < values.size(); ++i)
            q_.bindValue(i, values[i]);
        if (!q_.exec())
            throw os::Error(q_.lastError().text());
    }

private:
    QSqlQuery q_;
};

}  // namespace

QString sizesProblem(const Sizes& s)
{
    if (s.suppliers < 0 || s.products < 0 || s.orders < 0 || s.linesPerOrder < 0 || s.vouchers < 0 || s.priceRows < 0)
        return QStringLiteral("counts cannot be negative");
    const struct {
        const char* name;
        qint64 count;
        qint64 limit;
    } bounded[] = {{"suppliers", s.suppliers, kMaxSuppliers}, {"products", s.products, kMaxProducts},
                   {"orders", s.orders, kMaxOrders},          {"lines per order", s.linesPerOrder, kMaxLinesPerOrder},
                   {"lines", qint64(s.orders) * s.linesPerOrder, kMaxLines}};
    for (const auto& b : bounded)
        if (b.count > b.limit)
            return QStringLiteral("%1 %2 exceed the limit of %3").arg(QLatin1String(b.name)).arg(b.count).arg(b.limit);
    // fill draws suppliers with rng.bounded(s.suppliers) and products with
    // rng.bounded(s.products), so each draw needs a count of at least one; vouchers need no
    // product.
    if (s.suppliers == 0 && (s.orders > 0 || s.vouchers > 0 || s.priceRows > 0))
        return QStringLiteral("orders, vouchers and price rows need at least one supplier");
    if (s.products == 0 && ((s.orders > 0 && s.linesPerOrder > 0) || s.priceRows > 0))
        return QStringLiteral("order lines and price rows need at least one product");
    // An empty string means the sizes are acceptable.
    return {};
}

namespace {

void fill(const QString& path, const Sizes& s)
{
    db::Connection c(QStringLiteral("gendata"));
    c.setConnectionString(QStringLiteral("Provider=SQLite;Data Source=") + path);
    c.open();
    QSqlDatabase db = c.database();
    // Synchronous writes are turned off for speed; a failed fill is discarded by generate in any
    // case.
    QSqlQuery(db).exec(QStringLiteral("PRAGMA synchronous=OFF"));
    // A fixed seed, so the same sizes reproduce the same database.
    QRandomGenerator rng(20261212);
    db::Transaction transaction(c);

    Inserter unit(db, QStringLiteral("insert into tUnits (fName) values (?)"));
    for (const QString& u : kUnits)
        unit.run({u});
    Inserter seller(db, QStringLiteral("insert into tseller (fcode, fname) values (?, ?)"));
    // Sellers numbered 1..20, matching the seller names that orders and vouchers take with % 20 +
    // 1.
    for (int i = 1; i <= 20; ++i)
        seller.run({QStringLiteral("Y%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("业务员%1").arg(i)});
    Inserter area(db, QStringLiteral("insert into tArea (fParentID, fCode, fName, fParentCode) values (0, ?, ?, '')"));
    // Codes 01..08; each supplier refers to an area through city + 1 and the same two-digit code.
    for (int i = 0; i < kCities.size(); ++i)
        area.run({QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0')), kCities[i]});

    Inserter supplier(db, QStringLiteral(
        "insert into tCustomer (fCode, fName, fFullName, fAreaID, fAreaCode, fAddress, fTel, fRelation, fStatus) "
        "values (?, ?, ?, ?, ?, ?, ?, ?, 1)"));
    for (int i = 1; i <= s.suppliers; ++i) {
        const int city = int(rng.bounded(kCities.size()));
        const QString name = kCities[city] + kTrades[i % kTrades.size()] + QStringLiteral("%1厂").arg(i);
        supplier.run({QStringLiteral("S%1").arg(i, 5, 10, QLatin1Char('0')), name,
                      QString(name + QStringLiteral("有限公司")), city + 1, QStringLiteral("%1").arg(city + 1, 2, 10, QLatin1Char('0')),
                      QString(kCities[city] + QStringLiteral("市工业路%1号").arg(i)), QStringLiteral("0571-%1").arg(80000000 + i),
                      QStringLiteral("联系人%1").arg(i % 500)});
    }

    // The texts of the first registration of each product are kept, so price rows and lines reuse
    // them exactly; the duplicates are not added, so lines never draw them.
    struct Product { QString name, specText, color, unit; };
    std::vector<Product> products;
    products.reserve(size_t(s.products));
    Inserter product(db, QStringLiteral(
        "insert into tProduct (fTypeID, fTypeCode, fCode, fName, fSpec, fColor, fUnitsName, fdcf, fStatus) "
        "values (1, '001', ?, ?, ?, ?, ?, ?, 1)"));
    for (int i = 1; i <= s.products; ++i) {
        // Example i = 1234: goods entry 1234 % 12 = 10 with suffix 2, spec "35*3", colour entry
        // (1234 / 7) % 8 = 0, unit 1234 % 6 = 4, code 0011234 and fdcf 1234.
        Product p{QString(kGoods[i % kGoods.size()] + QString::number(i / 500)), QStringLiteral("%1*%2").arg(i % 50 + 1).arg(i % 7 + 1),
                  kColors[(i / 7) % kColors.size()], kUnits[i % kUnits.size()]};
        product.run({QStringLiteral("001%1").arg(i, 4, 10, QLatin1Char('0')), p.name, p.specText, p.color, p.unit, i});
        products.push_back(p);
    }
    // Products registered a second time with the same texts (another unit): lines and reports
    // take the first of them.
    for (int i = 100; i <= s.products; i += 100) {
        const Product& p = products[size_t(i - 1)];
        const int n = s.products + i / 100;
        product.run({QStringLiteral("001%1").arg(n, 4, 10, QLatin1Char('0')), p.name, p.specText, p.color,
                     kUnits[(i / 100) % kUnits.size()], n});
    }

    Inserter price(db, QStringLiteral(
        "insert into tkhbj (fkhcode, fkhname, fname, fspec, fcolor, funits, funitprice) values (?, ?, ?, ?, ?, ?, ?)"));
    // Random supplier and product with a price from 0.00 to 999.99, built from a whole number
    // divided by 100; the supplier name is left empty.
    for (int i = 0; i < s.priceRows; ++i) {
        const int sup = int(rng.bounded(s.suppliers)) + 1;
        const Product& p = products[size_t(rng.bounded(s.products))];
        price.run({QStringLiteral("S%1").arg(sup, 5, 10, QLatin1Char('0')), QString(), p.name, p.specText, p.color, p.unit,
                   double(rng.bounded(100000)) / 100.0});
    }

    Inserter order(db, QStringLiteral(
        "insert into tsellout (fID, fNO, fHandWorkNO, fCustomerID, fDate, fMaker, fSubmitFlag, fCancelFlag, fOutType, "
        "fOutDepot, fseller, fsellercode, fShch, fRemarks) values (?, ?, ?, ?, ?, ?, ?, ?, '1', 31, ?, ?, ?, ?)"));
    Inserter line(db, QStringLiteral(
        "insert into tSellOutSub (fID, FNAME, FSPEC, FCOLOR, FUNITS, fQty, fUnitPrice, fMoney, fddh, fnotes) "
        "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    const QDate base = s.baseDate;
    for (int o = 1; o <= s.orders; ++o) {
        // Dates spread over the 730 days up to baseDate: with 1000 orders, order 500 falls 365
        // days before it and the last on it.
        const QDate date = base.addDays(-qint64(730) + qint64(730) * o / qMax(1, s.orders));
        const int sup = int(rng.bounded(s.suppliers)) + 1;
        const QString sellerName = QStringLiteral("业务员%1").arg(o % 20 + 1);
        // Every third order is submitted and every 97th is cancelled.
        order.run({o, QStringLiteral("CG%1%2").arg(date.toString(QStringLiteral("yyyyMM"))).arg(o, 6, 10, QLatin1Char('0')),
                   QStringLiteral("S%1%2").arg(sup, 5, 10, QLatin1Char('0')).arg(o, 6, 10, QLatin1Char('0')), sup,
                   date.toString(QStringLiteral("yyyy-MM-dd")), QStringLiteral("系统管理员"), o % 3 == 0 ? 1 : 0,
                   o % 97 == 0 ? 1 : 0, sellerName, sellerName, QStringLiteral("浙A%1").arg(o % 300, 5, 10, QLatin1Char('0')),
                   QString()});
        for (int l = 0; l < s.linesPerOrder; ++l) {
            Product p = products[size_t(rng.bounded(s.products))];
            // Counted across all orders, every 50th line is replaced by an unregistered item with
            // empty spec and colour; with 5 lines per order, order 10's first line is one.
            if ((qint64(o) * s.linesPerOrder + l) % 50 == 0)  // bought once, never registered
                p = Product{QStringLiteral("零星采购%1").arg(o % 1000), QString(), QString(), kUnits[0]};
            // Quantity and price are whole multiples of 100, and the amount is their product
            // divided by 100, e.g. 300 and 1500 give 4500; qint64 is needed because the product
            // can reach about 10^12.
            const qint64 qty = qint64(rng.bounded(1, 1000)) * 100;          // DECIMAL(10,2)
            const qint64 unitPrice = qint64(rng.bounded(1, 100000)) * 100;  // DECIMAL(10,5)
            line.run({o, p.name, p.specText, p.color, p.unit, qty, unitPrice, qty * unitPrice / 100,  // DECIMAL(18,5)
                      QStringLiteral("D%1").arg(o % 5000), QString()});
        }
    }

    // Payment vouchers ("0") and, one in five, discount vouchers ("1", no amount paid).
    Inserter voucher(db, QStringLiteral(
        "insert into tPayCustomer (fID, fNO, fPayType, fDate, fCustomerID, fSum, fPayMode, fPaySource, fPaySum, "
        "fUseRemain, Fseller, Fsellercode, fMaker, fSubmitFlag, fRemarks) values (?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?)"));
    const QStringList payModes = {QStringLiteral("现金"), QStringLiteral("支票"), QStringLiteral("汇票"), QStringLiteral("转账")};
    for (int v = 1; v <= s.vouchers; ++v) {
        const QDate date = base.addDays(-qint64(730) + qint64(730) * v / qMax(1, s.vouchers));
        const bool discount = v % 5 == 0;
        const qint64 sum = qint64(rng.bounded(1, 1000000)) * 100;  // DECIMAL(12,2)
        // Discount vouchers carry no pay mode and pay 0; only the second and third modes (v % 4 of
        // 1 or 2) get a source number.
        const QString mode = discount ? QString() : payModes[v % payModes.size()];
        const QString sellerName = QStringLiteral("业务员%1").arg(v % 20 + 1);
        voucher.run({v, QStringLiteral("FK%1%2").arg(date.toString(QStringLiteral("yyyyMM"))).arg(v, 6, 10, QLatin1Char('0')),
                     discount ? QStringLiteral("1") : QStringLiteral("0"), date.toString(QStringLiteral("yyyy-MM-dd")),
                     int(rng.bounded(s.suppliers)) + 1, sum, mode,
                     mode == payModes[1] || mode == payModes[2] ? QStringLiteral("NO%1").arg(100000 + v) : QString(),
                     discount ? 0 : sum, sellerName, sellerName, QStringLiteral("系统管理员"), v % 3 == 0 ? 1 : 0,
                     discount ? QStringLiteral("折让") : QString()});
    }
    // The counters of bill types 2 and 16 are set to the number of orders and vouchers inserted.
    c.execute(QStringLiteral("update tbilltype set finnumber = :n where fID = 2"), {{QStringLiteral("n"), s.orders}});
    c.execute(QStringLiteral("update tbilltype set finnumber = :n where fID = 16"), {{QStringLiteral("n"), s.vouchers}});
    transaction.commit();
    // Runs after the commit, so SQLite's query planner gets statistics for the full tables.
    QSqlQuery(db).exec(QStringLiteral("ANALYZE"));
}

}  // namespace

// Sizes are checked before anything is created; a failure inside createDatabase itself is not
// covered by the cleanup below.
void generate(const QString& path, const Sizes& s)
{
    if (const QString problem = sizesProblem(s); !problem.isEmpty())
        throw os::Error(problem);
    data::createDatabase(path);
    try {
        fill(path, s);
    } catch (...) {
        // The main file and any rollback journal, WAL or shared-memory file are removed, then the
        // original exception goes on to the caller.
        for (const char* suffix : {"", "-journal", "-wal", "-shm"})  // no half-filled file left
            QFile::remove(path + QLatin1String(suffix));
        throw;
    }
}

}  // namespace demodata
