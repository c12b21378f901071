// Grid benchmark: a grid over a million rows opens, sums its footer and scrolls to its end;
// 65,000 rows are exported to .xls. Prints times and the peak memory of the process, and the
// time to open the grid (query and grid) against reading the same rows with a bare QSqlQuery.
//
//   bench_grid [rows] [exportRows]      (QT_QPA_PLATFORM=offscreen for a machine without display)

#include "platform/db/connection.h"
#include "platform/db/datasource.h"
#include "platform/db/query.h"
#include "platform/widgets/dbgrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScrollBar>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>

namespace {

// Reads the process status file and returns the text after the six-character "VmHWM:" label, such
// as "123456 kB", or "?" when the file cannot be opened or has no such line. VmHWM is the
// high-water mark of resident memory, so it only grows: each report shows the peak so far, not the
// memory in use at that moment.
QString peakMemory()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return QString::fromLatin1(line.mid(6).trimmed());
    return QStringLiteral("?");
}

void report(const char* step, qint64 ms)
{
    // The step name is padded to 44 columns so the times line up. The flush makes each line appear
    // as soon as its step ends, even when stdout is a pipe and would otherwise be buffered.
    std::printf("%-44s %8lld ms   peak %s\n", step, static_cast<long long>(ms), qPrintable(peakMemory()));
    std::fflush(stdout);
}

// Fills tLine with rows whose values all derive from the loop index, so every run of the benchmark
// reads the same data.
void fill(db::Connection& conn, int rows)
{
    conn.execute(QStringLiteral(
        "create table tLine (id INTEGER PRIMARY KEY, fCode TEXT(20), fName TEXT(50), fSupplier TEXT(50), "
        "fQty DECIMAL(12,2), fPrice DECIMAL(12,4), fMoney DECIMAL(14,2), fRate DOUBLE, fDate DATE)"));
    QSqlDatabase db = conn.database();
    // One transaction for all inserts; without it SQLite would commit, and sync, after every
    // single row.
    db.transaction();
    QSqlQuery ins(db);
    // Values bind by position, so the nine addBindValue calls below must follow the table's column
    // order.
    ins.prepare(QStringLiteral("insert into tLine values (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    const QStringList names = {QStringLiteral("螺丝"), QStringLiteral("螺母"), QStringLiteral("垫片"),
                               QStringLiteral("胶水"), QStringLiteral("胶带"), QStringLiteral("扳手")};
    const QDate start(2026, 1, 1);
    for (int i = 0; i < rows; ++i) {
        // Quantity is held in hundredths: i = 0 gives 100 (1.00), i = 1 gives 107 (1.07), and the
        // modulus keeps it below 10100.
        const qint64 qty = 100 + (i * 7) % 10000;            // 1.00 .. 100.99
        // Price is held in ten-thousandths: i = 0 gives 12345 (1.2345), i = 1 gives 12358.
        const qint64 price = 12345 + (i * 13) % 900000;      // 1.2345 .. 91.2344
        ins.addBindValue(i + 1);
        // The code is zero-padded to six digits, so i = 42 gives "P000042"; codes repeat every
        // 50000 rows.
        ins.addBindValue(QStringLiteral("P%1").arg(i % 50000, 6, 10, QLatin1Char('0')));
        // Names cycle through the six entries with a suffix of i % 997, so i = 7 gives the second
        // name followed by "7".
        ins.addBindValue(QString(names[i % names.size()] + QString::number(i % 997)));
        ins.addBindValue(QStringLiteral("供应商%1").arg(i % 300));
        ins.addBindValue(qty);
        ins.addBindValue(price);
        // Money is qty × price rounded half up to hundredths: the product has six decimals, so
        // adding 5000 and dividing by 10000 rounds it. For i = 0: 100 × 12345 = 1234500, plus 5000
        // is 1239500, divided by 10000 is 123, which is 1.23.
        ins.addBindValue((qty * price + 5000) / 10000);
        ins.addBindValue(double(i % 1000) / 7.0);
        // Dates cycle over 365 days from the start date and are stored as yyyy-MM-dd text.
        ins.addBindValue(start.addDays(i % 365).toString(QStringLiteral("yyyy-MM-dd")));
        ins.exec();
    }
    db.commit();
}

// Both grids use this column list. main reads footerText(0), (3) and (5), which are the fCode
// count, the fQty sum and the fMoney sum at their positions here.
QList<widgets::GridColumn> columns()
{
    // Field names and formats are ASCII and read as Latin-1; captions hold non-ASCII text and are
    // read as UTF-8.
    auto col = [](const char* f, const char* caption, const char* fmt, widgets::SummaryKind s) {
        widgets::GridColumn c;
        c.fieldName = QString::fromLatin1(f);
        c.caption = QString::fromUtf8(caption);
        c.displayFormat = QString::fromLatin1(fmt);
        c.summary = s;
        return c;
    };
    using widgets::SummaryKind;
    return {col("fCode", "编码", "", SummaryKind::Count), col("fName", "品名", "", SummaryKind::None),
            col("fSupplier", "供应商", "", SummaryKind::None), col("fQty", "数量", "0.00", SummaryKind::Sum),
            col("fPrice", "单价", "0.0000", SummaryKind::None), col("fMoney", "金额", "0.00", SummaryKind::Sum),
            col("fRate", "比率", "0.00", SummaryKind::Sum), col("fDate", "日期", "", SummaryKind::None)};
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // A non-numeric argument makes toInt return 0, which leaves the table empty.
    const int rows = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 1000000;
    const int exportRows = argc > 2 ? QString::fromLatin1(argv[2]).toInt() : 65000;
    // The temporary directory, with the database and the export inside it, is removed when dir
    // goes out of scope at the end of main.
    QTemporaryDir dir;
    {
        QFile f(dir.filePath(QStringLiteral("bench.db")));
        f.open(QIODevice::WriteOnly);
    }
    db::Connection conn(QStringLiteral("bench"));
    conn.setConnectionString(QStringLiteral("Provider=SQLite;Data Source=") + dir.filePath(QStringLiteral("bench.db")));
    conn.open();
    std::printf("grid benchmark: %d rows, export of %d rows\n", rows, exportRows);
    report("start", 0);

    // Each restart returns the time since the previous one, so every report covers only its own
    // step.
    QElapsedTimer t;
    t.start();
    fill(conn, rows);
    report("fill the table (not the grid's)", t.restart());

    // The bare read and the grid's query run the same statement, so the ratio compares the same
    // rows.
    const QString statement = QStringLiteral("select * from tLine order by id");
    {
        // A forward-only read that fetches every value of every row; it is the floor the grid's
        // open time is measured against.
        QSqlQuery bare(conn.database());
        bare.setForwardOnly(true);
        bare.exec(statement);
        const int n = bare.record().count();
        while (bare.next())
            for (int i = 0; i < n; ++i)
                bare.value(i);
    }
    const qint64 bareMs = t.restart();
    report("read the rows bare (QSqlQuery, the floor)", bareMs);

    db::Query q(&conn);
    q.setSQL(statement);
    q.open();
    const qint64 openMs = t.restart();
    report("open the query (every row loaded)", openMs);

    db::DataSource ds(&q);
    widgets::DBGrid grid;
    grid.setDataSource(&ds);
    grid.setColumns(columns());
    grid.setFooterVisible(true);
    grid.setGroupPanelVisible(true);
    grid.resize(1200, 800);
    grid.show();
    // Processing events inside the timed step lets the show, the paint and the footer sums happen
    // before the time is taken.
    app.processEvents();
    const qint64 showMs = t.restart();
    report("bind the grid, show it, paint, footer sums", showMs);
    // qMax keeps the divisor at 1 ms or more. Example: open 900 ms plus show 300 ms against a bare
    // read of 400 ms gives 1200 ms, 3.00 times.
    std::printf("    grid open (query + grid) %lld ms = %.2f times the floor\n", static_cast<long long>(openMs + showMs),
                double(openMs + showMs) / double(qMax<qint64>(1, bareMs)));
    std::printf("    footer: %s rows, 数量 %s, 金额 %s\n", qPrintable(grid.footerText(0)),
                qPrintable(grid.footerText(3)), qPrintable(grid.footerText(5)));

    // Moves the dataset's cursor; processing events lets the grid follow it within the timed step.
    q.last();
    app.processEvents();
    report("go to the last row (dataset -> grid)", t.restart());
    // The return to the top and its events are counted in the scroll step's time, since the timer
    // was restarted just before.
    grid.view()->verticalScrollBar()->setValue(0);
    app.processEvents();
    for (int step = 0; step < 100; ++step) {
        QScrollBar* bar = grid.view()->verticalScrollBar();
        // Multiplying before dividing makes the last step land exactly on the maximum: step 99
        // gives maximum × 100 / 100.
        bar->setValue(bar->maximum() * (step + 1) / 100);
        app.processEvents();
    }
    report("scroll to the end in 100 painted steps", t.restart());
    std::printf("    last row shown: %s\n",
                qPrintable(grid.view()->currentIndex().siblingAtColumn(0).data().toString()));

    // Sort, grouping and their events are each timed together; clearing the sort comes after the
    // sort's report, so it is counted in the grouping step.
    grid.setSort(QStringLiteral("fMoney"), Qt::DescendingOrder);
    app.processEvents();
    report("sort by 金额 (descending)", t.restart());
    grid.setSort(QString());
    grid.setGroupFields({QStringLiteral("fSupplier")});
    app.processEvents();
    report("group by 供应商 (300 groups), group sums", t.restart());
    // Clearing the grouping is not reported; its time goes into the export setup, which the
    // restart before the export discards.
    grid.setGroupFields({});
    app.processEvents();

    // Ids run from 1 to rows, so this reads min(exportRows, rows) rows into a second grid used
    // only for the export.
    db::Query part(&conn);
    part.setSQL(QStringLiteral("select * from tLine where id <= :n order by id"));
    part.setParam(QStringLiteral("n"), exportRows);
    part.open();
    db::DataSource partSource(&part);
    widgets::DBGrid exportGrid;
    exportGrid.setDataSource(&partSource);
    exportGrid.setColumns(columns());
    // Discards the setup time of the second query and grid, so only exportToXls is timed.
    t.restart();
    const QString path = dir.filePath(QStringLiteral("export.xls"));
    exportGrid.exportToXls(path);
    report("export to .xls", t.restart());
    std::printf("    %s: %lld bytes\n", qPrintable(QFileInfo(path).fileName()),
                static_cast<long long>(QFileInfo(path).size()));
    std::printf("peak memory (VmHWM): %s\n", qPrintable(peakMemory()));
    return 0;
}
