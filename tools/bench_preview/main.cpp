// bench_preview FILE [--runs N]: the print preview of the payment detail and of the delivery
// statistics over the last whole year of FILE, each against its query in the same run: 查询 until
// the grid's model holds the rows, then 打印 until the preview is painted. Prints per run and the
// median of the runs (default 3): the query and preview times, their ratio, the peak memory the
// preview adds to the process, the heap the open preview holds, and the size of the rows (the
// text of every value, UTF-8).
// FILE is only read (its year is found from its orders).
#include "data/datamodule.h"
#include "data/global.h"
#include "data/mainmodule.h"
#include "platform/db/query.h"
#include "platform/report/previewwindow.h"
#include "platform/widgets/dbcontrols.h"
#include "reports/shtjfrm.h"
#include "reports/skmx.h"
#include "windowtools.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <malloc.h>

namespace {

// Peak resident memory of the process (kB), and its reset to the present size.
qint64 peakKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

double heapMb()
{
    return mallinfo2().uordblks / 1048576.0;
}

struct Run {
    int rows = 0, pages = 0;
    double queryMs = 0, previewMs = 0, peakMb = 0, heldMb = 0, rowsMb = 0;
};

double rowsSize(db::Query* q)
{
    qint64 bytes = 0;
    for (int r = 0; r < q->recordCount(); ++r)
        for (int f = 0; f < q->fieldCount(); ++f) bytes += q->displayTextAt(r, f).toUtf8().size();
    return bytes / 1048576.0;
}

template <class W>
Run measure(const QDate& d1, const QDate& d2)
{
    Run run;
    auto* w = new W;
    w->resize(1200, 800);
    w->show();
    QApplication::processEvents();
    w->template findChild<widgets::DBDateEdit*>(QStringLiteral("dt1"))->setValue(d1);
    w->template findChild<widgets::DBDateEdit*>(QStringLiteral("dt2"))->setValue(d2);
    QElapsedTimer t;
    t.start();
    tools::control<QToolButton>(w, "ToolButton6")->click();
    run.queryMs = t.nsecsElapsed() / 1e6;
    QApplication::processEvents();
    run.rows = w->resultQuery()->recordCount();
    run.rowsMb = rowsSize(w->resultQuery());

    // Freed memory goes back to the system first, so the peak counts what the preview takes.
    malloc_trim(0);
    const double heap = heapMb();
    resetPeak();
    const qint64 base = peakKb();
    t.restart();
    tools::control<QToolButton>(w, "ToolButton11")->click();
    auto* preview = tools::visibleWindow<report::PreviewWindow>();
    if (!preview) qFatal("no preview");
    preview->repaint();
    QApplication::processEvents();
    run.previewMs = t.nsecsElapsed() / 1e6;
    run.peakMb = (peakKb() - base) / 1024.0;
    run.heldMb = heapMb() - heap;
    run.pages = preview->prepared().pageCount();
    delete preview;
    delete w;
    QApplication::processEvents();
    return run;
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

template <class W>
void bench(const char* name, const QDate& d1, const QDate& d2, int runs)
{
    QList<double> query, preview, ratio, peak, held;
    Run last;
    for (int i = 0; i < runs; ++i) {
        last = measure<W>(d1, d2);
        query << last.queryMs;
        preview << last.previewMs;
        ratio << last.previewMs / std::max(last.queryMs, 0.001);
        peak << last.peakMb;
        held << last.heldMb;
        std::printf("  %-20s run %d: query %8.1f ms  preview %9.1f ms  (%5.2fx)  peak +%7.1f MB  held %7.1f MB\n", name,
                    i + 1, last.queryMs, last.previewMs, ratio.last(), last.peakMb, last.heldMb);
        std::fflush(stdout);
    }
    std::printf("| %-20s | %7d | %6d | %7.1f | %8.1f | %10.1f | %6.2f | %8.1f | %8.1f | %5.2f |\n", name, last.rows,
                last.pages, last.rowsMb, median(query), median(preview), median(ratio), median(peak), median(held),
                median(held) / std::max(last.rowsMb, 0.001));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int runs = 3;
    if (const qsizetype i = args.indexOf(QStringLiteral("--runs")); i >= 0 && i + 1 < args.size()) {
        runs = qMax(1, args[i + 1].toInt());
        args.remove(i, 2);
    }
    if (args.isEmpty() || !QFile::exists(args[0])) {
        std::fprintf(stderr, "usage: bench_preview FILE [--runs N]\n");
        return 2;
    }
    tools::PrintedMessages silent;
    silent.silent = true;
    silent.fallbackAnswer = os::NoButton;
    const QString connection = QStringLiteral("Provider=SQLite;Data Source=") + args[0];
    DM = new TDM;
    DM->ADOCon->setConnectionString(connection);
    DM->ADOCon->open();
    dmClient = new TdmClient(nullptr, connection);

    const QDate last = QDate::fromString(DM->ADOCon->scalar(QStringLiteral("select max(fDate) from tsellout")).toString().left(10),
                                         QStringLiteral("yyyy-MM-dd"));
    const int year = last.month() == 12 && last.day() == 31 ? last.year() : last.year() - 1;
    std::printf("%s: year %d, %d runs\n", qPrintable(args[0]), year, runs);
    // p/q: preview against query; peak: what the preview adds to the process's peak memory;
    // held: the heap the open preview keeps; h/r: held against the rows' size.
    std::printf("| %-20s | %7s | %6s | %7s | %8s | %10s | %6s | %8s | %8s | %5s |\n", "report (year)", "rows", "pages",
                "rows MB", "query ms", "preview ms", "p/q", "peak MB", "held MB", "h/r");
    std::printf("|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|\n", "----------------------", "---------", "--------", "---------",
                "----------", "------------", "--------", "----------", "----------", "-------");
    const QDate d1(year, 1, 1), d2(year, 12, 31);
    bench<Tskmxform>("payment detail", d1, d2, runs);
    bench<Tfrmshtj>("delivery statistics", d1, d2, runs);
    delete dmClient;
    delete DM;
    return 0;
}
