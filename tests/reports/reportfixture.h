#pragma once
// Report windows inside a stub main window on a fresh database: both data modules on it,
// scripted message boxes, printing redirected to a PDF, and the suppliers, vouchers and orders
// the report tests share.
#include "data/datamodule.h"
#include "data/global.h"
#include "data/mainmodule.h"
#include "forms/base.h"
#include "platform/report/designerwindow.h"
#include "platform/report/previewwindow.h"
#include "platform/report/report.h"
#include "reports/reportbase.h"
#include "support/scriptedmessages.h"
#include "support/stubmainframe.h"
#include "support/testdb.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

// Suppliers (fID code name): 1 A1 ABC, 2 A10 ABCD, 3 B1 O'Neil, 4 C1 同名, 5 C2 同名, 6 D1 50号, 7 D2 5X.
// Vouchers in March 2024 (one on its last day, one discount) and one in February.
// Orders in March 2024 (amounts at the columns' scales: fQty 2, fUnitPrice and fMoney 5 decimals):
//   1 A1  03-01 seller 王五 vehicle 沪A1  lines 布 (order DD1) 2 x 10 = 20, 线 (50%A) 1 x 5.5 = 5.5
//   2 A10 03-10 seller 赵六 vehicle 沪B2  line 布 (50B) 3 x 10 = 30
//   3 C1  03-31 seller 王五 vehicle 沪A1  line 扣 (5C) 10 x 0.1 = 1, line without a name 1 x 4 = 4
//   4 C2  03-15 seller 赵六 vehicle ''    line 布 (DD2) 1 x 7 = 7
//   5 A1  03-20 voided                    line 布 (DD3) 1 x 100 = 100
//   6 B1  02-29                           line 线 (DD4) 1 x 1 = 1
inline const char* kReportData =
    "update tCompanyInfo set fCompanyName = '测试贸易有限公司' where id = 1;"
    "insert into tCustomer (fID, fCode, fName) values (1, 'A1', 'ABC'), (2, 'A10', 'ABCD'), (3, 'B1', 'O''Neil'),"
    " (4, 'C1', '同名'), (5, 'C2', '同名'), (6, 'D1', '50号'), (7, 'D2', '5X');"
    "insert into tseller (fcode, fname) values ('01', '王五'), ('02', '赵六');"
    "insert into tPayCustomer (fID, fNO, fPayType, fDate, fCustomerID, fSum, fPayMode, fPaySource, fMaker, fRemarks) values"
    " (1, 'FK1', '0', '2024-03-01', 1, 10000, '现金', 'P1', '张三', '首付'),"
    " (2, 'FK2', '1', '2024-03-15', 1, 2550, '折扣', '', '张三', ''),"
    " (3, 'FK3', '0', '2024-03-31', 2, 20000, '转帐', 'P3', '李四', ''),"
    " (4, 'FK4', '0', '2024-03-10', 3, 5000, '现金', '', '张三', ''),"
    " (5, 'FK5', '0', '2024-02-28', 1, 99900, '现金', '', '张三', ''),"
    " (6, 'FK6', '0', '2024-03-20', 6, 700, '现金', '', '张三', ''),"
    " (7, 'FK7', '0', '2024-03-20', 7, 800, '现金', '', '张三', '');"
    "insert into tsellout (fID, fNO, fHandWorkNO, fCustomerID, fDate, fMaker, fseller, fShch, fCancelFlag) values"
    " (1, 'CG1', 'H1', 1, '2024-03-01', '张三', '王五', '沪A1', 0),"
    " (2, 'CG2', 'H2', 2, '2024-03-10', '张三', '赵六', '沪B2', 0),"
    " (3, 'CG3', 'H3', 4, '2024-03-31', '张三', '王五', '沪A1', 0),"
    " (4, 'CG4', 'H4', 5, '2024-03-15', '张三', '赵六', '', 0),"
    " (5, 'CG5', 'H5', 1, '2024-03-20', '张三', '王五', '沪A1', 1),"
    " (6, 'CG6', 'H6', 3, '2024-02-29', '张三', '王五', '沪A1', 0);"
    "insert into tSellOutSub (id, fID, FNAME, FSPEC, FCOLOR, FUNITS, fQty, fUnitPrice, fMoney, fddh) values"
    " (1, 1, '布', '150', '红', '米', 200, 1000000, 2000000, 'DD1'),"
    " (2, 1, '线', '', '白', '卷', 100, 550000, 550000, '50%A'),"
    " (3, 2, '布', '150', '红', '米', 300, 1000000, 3000000, '50B'),"
    " (4, 3, '扣', '小', '', '个', 1000, 10000, 100000, '5C'),"
    " (5, 3, '', '', '', '', 100, 400000, 400000, ''),"
    " (6, 4, '布', '150', '红', '米', 100, 700000, 700000, 'DD2'),"
    " (7, 5, '布', '150', '红', '米', 100, 10000000, 10000000, 'DD3'),"
    " (8, 6, '线', '', '白', '卷', 100, 100000, 100000, 'DD4');"
    "insert into tProduct (fCode, fName, fSpec, fColor, fUnitsName) values ('P1', '布', '150', '红', '米'),"
    " ('P2', '线', '', '白', '卷'), ('P3', '扣', '小', '', '个');";


template <class T>
T* child(const QWidget* w, const char* name)
{
    T* c = w->findChild<T*>(QLatin1String(name));
    if (!c)
        qFatal("no control %s", name);
    return c;
}

struct ReportFixture {
    TestDatabase tdb;
    std::unique_ptr<db::Connection> check = tdb.connect(QStringLiteral("check"));
    ScriptedMessages messages;
    StubMain main{false};
    QTemporaryDir out;
    QString pdf = out.filePath(QStringLiteral("print.pdf"));

    ReportFixture()
    {
        DM = new TDM;
        DM->ADOCon->setConnectionString(tdb.connectionString());
        DM->ADOCon->open();
        dmClient = new TdmClient(nullptr, tdb.connectionString());
        sql(QString::fromUtf8(kReportData));
        report::Report::setPrintRedirect(pdf);
    }
    ~ReportFixture()
    {
        report::Report::setPrintRedirect(QString());
        TfrmBase::modalHook = nullptr;
        QList<QPointer<QWidget>> windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<report::PreviewWindow*>(w) || qobject_cast<report::DesignerWindow*>(w))
                windows << w;
        for (const QPointer<QWidget>& w : windows)
            delete w.data();
        for (QWidget* w : main.childWindows())
            w->close();
        processDeletes();
        delete dmClient;
        delete DM;
    }

    // Opens a window as the main window's menu does.
    template <class W>
    W* open(W* window)
    {
        main.addChildWindow(window);
        return window;
    }
    void sql(const QString& statements) { tdb.exec(*check, statements); }
    QVariant value(const QString& statement) { return check->scalar(statement); }

    static void setPeriod(QWidget* w, const QDate& first, const QDate& last)
    {
        child<widgets::DBDateEdit>(w, "dt1")->setValue(first);
        child<widgets::DBDateEdit>(w, "dt2")->setValue(last);
    }
    static void query(QWidget* w) { child<QToolButton>(w, "ToolButton6")->click(); }
    // Values of one column of the result, in the grid's order.
    static QStringList column(QWidget* w, const QString& field)
    {
        auto* q = static_cast<TfrmReportBase*>(w)->resultQuery();
        QStringList list;
        if (q->isActive())
            for (int r = 0; r < q->recordCount(); ++r)
                list << q->displayTextAt(r, q->fieldIndex(field));
        return list;
    }
    // Chooses a supplier from the picker's list as the user does; false when it cannot.
    [[nodiscard]] static bool chooseSupplier(QWidget* w, const QString& code)
    {
        auto* box = child<reports::SupplierPicker>(w, "dblk1");
        return box->listSource()->locate(QStringLiteral("fcode"), code) && box->choose(box->listSource()->recNo());
    }
    // Types into a picker or edit as the user does, replacing its text (a picker positions
    // its list on what was typed).
    static void type(QWidget* w, const char* name, const QString& text)
    {
        auto* e = child<QLineEdit>(w, name);
        e->setText(text);
        Q_EMIT e->textEdited(text);
    }
    // The supplier pick dialog answers with the supplier of this code; false when no dialog
    // came up or it did not list that supplier.
    [[nodiscard]] static bool pickSupplier(QWidget* w, const QString& code)
    {
        bool picked = false;
        TfrmBase::modalHook = [code, &picked](TfrmBase& d) {
            child<QLineEdit>(&d, "edtCode")->setText(code);
            child<QPushButton>(&d, "btnSearch")->click();
            auto* q = d.findChild<db::Query*>(QStringLiteral("QCustomer"));
            picked = q->locate(QStringLiteral("fCode"), code);
            child<QPushButton>(&d, picked ? "btnOK" : "btnCancel")->click();
        };
        QTest::mouseDClick(child<QWidget>(w, "dblk1"), Qt::LeftButton);
        TfrmBase::modalHook = nullptr;
        return picked;
    }

    // Prints through the preview: 打   印, then the preview's print, into the PDF; its text.
    QString printThroughPreview(QWidget* w)
    {
        QFile::remove(pdf);
        child<QToolButton>(w, "ToolButton11")->click();
        report::PreviewWindow* preview = w->findChild<report::PreviewWindow*>();
        if (!preview)
            return QStringLiteral("<no preview>");
        child<QAction>(preview, "acPrint")->trigger();
        delete preview;
        return pdfText(pdf);
    }
    // The pages 打   印 prepares for its preview (the preview is closed again).
    static report::PreparedReport preparedThroughPreview(QWidget* w)
    {
        child<QToolButton>(w, "ToolButton11")->click();
        report::PreviewWindow* preview = w->findChild<report::PreviewWindow*>();
        if (!preview)
            return {};
        report::PreparedReport prepared = preview->prepared();
        delete preview;
        return prepared;
    }
    // Items of prepared pages whose text is a number that does not lie inside its box at the
    // font it is printed with, measured as the painter lays the text out.
    static QStringList numbersOutsideTheirBoxes(const report::PreparedReport& prepared)
    {
        static const QRegularExpression number(QStringLiteral("^\\s*[-+]?[0-9][0-9,]*(\\.[0-9]+)?\\s*$"));
        QStringList out;
        for (int page = 0; page < prepared.pageCount(); ++page)
            for (const report::PreparedItem& it : prepared.pages[page].items) {
                if (it.type != report::ItemType::Text || !number.match(it.text).hasMatch())
                    continue;
                const QFontMetricsF fm(report::paintFont(it.font));
                const double needs = fm.boundingRect(QRectF(0, 0, 1e9, 1e9), Qt::AlignLeft | Qt::AlignTop, it.text).width();
                const double room = (it.rect.width() - 2 * report::kTextPadding) * report::kUnitsPerMm;
                if (needs > room)
                    out << QStringLiteral("page %1: %2 at %3 pt needs %4 of %5").arg(page + 1).arg(it.text).arg(it.font.size).arg(needs).arg(room);
            }
        return out;
    }
    static QString pdfText(const QString& path)
    {
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
        p.waitForFinished();
        return QString::fromUtf8(p.readAllStandardOutput());
    }
};

// Installs the shipped templates (or one written by a test) into the program's report folder;
// false when the copy failed.
[[nodiscard]] inline bool installTemplate(const QString& source, const QString& name)
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/report");
    QDir().mkpath(dir);
    QFile::remove(dir + QLatin1Char('/') + name);
    return QFile::copy(source, dir + QLatin1Char('/') + name);
}
