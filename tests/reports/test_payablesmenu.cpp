// The reports menu opens the statement of account and the payables summary by name; the
// payables summary's close button leaves the main tool bar as the base close does.
#include "../app/appfixture.h"

#include "reports/cpkcmx.h"
#include "reports/dzd2frm.h"

#include <QMdiArea>
#include <QMdiSubWindow>

class TestPayablesMenu : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void menuOpensStatementAndSummary();
};

void TestPayablesMenu::menuOpensStatementAndSummary()
{
    AppFixture f;
    f.login("001", "123");
    DM->ADOCon->open();
    Tfrmmain* m = frmmain;
    f.trigger("N15");
    f.trigger("N28");
    QCOMPARE(frmdzd2.data(), m->findChildWindow("frmdzd2"));
    QCOMPARE(cpkcmxform.data(), m->findChildWindow("cpkcmxform"));
    QCOMPARE(frmdzd2->windowTitle(), QStringLiteral("对帐单"));
    QCOMPARE(cpkcmxform->windowTitle(), QStringLiteral("应付款汇总"));
    QVERIFY(m->mdiArea()->activeSubWindow()->isMaximized());
    QVERIFY(!f.toolBarShown());

    // With the statement still open, the summary's 关闭 hides the tool bar again after its close.
    cpkcmxform->findChild<QToolButton*>("ToolButton9")->click();
    processDeletes();
    QVERIFY(cpkcmxform.isNull());
    QVERIFY(!f.toolBarShown());
    frmdzd2->findChild<QToolButton*>("ToolButton9")->click();
    processDeletes();
    QVERIFY(frmdzd2.isNull());
    QVERIFY(f.toolBarShown());
    QVERIFY(f.messages.shown.isEmpty());
}

QTEST_MAIN(TestPayablesMenu)
#include "test_payablesmenu.moc"
