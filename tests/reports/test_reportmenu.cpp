// The reports menu of the main window opens the report windows by name; the delivery
// statistics item stays hidden and still opens its window when triggered.
#include "../app/appfixture.h"

#include "reports/cpfhmx.h"
#include "reports/shtjfrm.h"
#include "reports/skmx.h"
#include "reports/xsfhmx.h"

#include <QMdiArea>
#include <QMdiSubWindow>

class TestReportMenu : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void menuOpensReportWindows();
};

void TestReportMenu::menuOpensReportWindows()
{
    AppFixture f;
    f.login("001", "123");
    DM->ADOCon->open();
    Tfrmmain* m = frmmain;
    QVERIFY(!m->findChild<QAction*>("N18")->isVisible());
    struct Item { const char* action; const char* window; QString caption; };
    const QList<Item> items{{"N19", "skmxform", QStringLiteral("付款明细")},
                            {"N26", "fhmxform", QStringLiteral("采购明细")},
                            {"N21", "xsmxform", QStringLiteral("采购明细")},
                            {"N18", "frmshtj", QStringLiteral("送货统计表")}};
    for (const Item& item : items) {
        f.trigger(item.action);
        QVERIFY2(!f.toolBarShown(), item.action);
        QWidget* w = m->findChildWindow(QLatin1String(item.window));
        QVERIFY2(w, item.window);
        QCOMPARE(w->windowTitle(), item.caption);
        QVERIFY(m->mdiArea()->activeSubWindow()->isMaximized());
    }
    QCOMPARE(m->childWindows().size(), 4);
    QCOMPARE(skmxform.data(), m->findChildWindow("skmxform"));
    QCOMPARE(frmshtj.data(), m->findChildWindow("frmshtj"));
    // One window per name.
    f.trigger("N19");
    QCOMPARE(m->childWindows().size(), 4);
    // Closing a report window with others open still shows the main tool bar.
    m->findChildWindow("xsmxform")->findChild<QToolButton*>("ToolButton9")->click();
    processDeletes();
    QVERIFY(xsmxform.isNull());
    QVERIFY(f.toolBarShown());
    QVERIFY(f.messages.shown.isEmpty());
    // Closed with their frames before the main window goes.
    for (QWidget* w : m->childWindows())
        w->findChild<QToolButton*>("ToolButton9")->click();
    processDeletes();
    QVERIFY(m->childWindows().isEmpty());
}

QTEST_MAIN(TestReportMenu)
#include "test_reportmenu.moc"
