// The company record window: it edits a copy of its own, so documents read the saved row while
// it is in edit; a save refreshes the row they read. With no row, 编辑 then 保存 creates it.
#include "../documents/billfixture.h"
#include "masterdata/basecompanyinfo.h"
#include "platform/widgets/dbcontrols.h"
#include "support/typing.h"

#include <QPushButton>

namespace {

struct Company : BillFixture {
    QPointer<TfrmBaseCompanyInfo> company;

    Company() { sql(QStringLiteral("update tCompanyInfo set fXstag = 'CG', frows = 50")); }
    ~Company()
    {
        if (company) {
            company->setCloseAgreed(true);
            company->close();
        }
        processDeletes();
    }
    TfrmBaseCompanyInfo* openCompany()
    {
        company = qobject_cast<TfrmBaseCompanyInfo*>(windowFactory(QStringLiteral("frmbasecompanyinfo"))());
        main.addChildWindow(company);
        return company;
    }
    QPushButton* button(const char* name) const { return company->findChild<QPushButton*>(QLatin1String(name)); }
    widgets::DBEdit* box(const char* name) const { return company->findChild<widgets::DBEdit*>(QLatin1String(name)); }
    // Types into a box of the window as the user does (the text replaced).
    void type(const char* name, const QString& text) const
    {
        widgets::DBEdit* b = box(name);
        b->setFocus();
        b->selectAll();
        QTest::keyClick(b, Qt::Key_Delete);
        typeText(b, text);
    }
    db::Query* own() const { return company->findChild<db::Query*>(QStringLiteral("QCompanyInfo")); }
    // A new document saved in the document window; its number.
    QString saveDocument()
    {
        if (!window)
            open();
        trigger("acNew");
        addLine(QStringLiteral("件"), QStringLiteral("1"), QStringLiteral("1"));
        trigger("acSave");
        return master()->fieldByName(QStringLiteral("fNO")).asString();
    }
};

}  // namespace

class TestBaseCompanyInfo : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The buttons follow the state; the boxes are read-only outside editing.
    void enabling()
    {
        Company f;
        f.openCompany();
        QCOMPARE(f.company->windowTitle(), QStringLiteral("企业资料管理"));
        QCOMPARE(f.box("dbedtXstag")->text(), QStringLiteral("CG"));
        QVERIFY(f.button("btModify")->isEnabled());
        QVERIFY(!f.button("btSave")->isEnabled() && !f.button("btCancel")->isEnabled());
        QVERIFY(f.box("dbedtXstag")->isReadOnly());
        f.button("btModify")->click();
        QVERIFY(!f.button("btModify")->isEnabled());
        QVERIFY(f.button("btSave")->isEnabled() && f.button("btCancel")->isEnabled());
        QVERIFY(!f.box("dbedtXstag")->isReadOnly());
        f.type("dbedtXstag", QStringLiteral("XX"));
        f.messages.answer(os::Ok);
        f.button("btCancel")->click();
        QCOMPARE(f.messages.lastText(), QStringLiteral("您确定要取消修改吗?"));
        QCOMPARE(f.box("dbedtXstag")->text(), QStringLiteral("CG"));
        QVERIFY(f.button("btModify")->isEnabled());
    }

    // With an empty tCompanyInfo, 编辑 then 保存 creates the row; an emptied 送货单行数 is
    // stored as no value.
    void emptyTableCreatesTheRow()
    {
        Company f;
        f.sql(QStringLiteral("delete from tCompanyInfo"));
        f.openCompany();
        f.button("btModify")->click();
        f.type("dbedtCompanyName", QStringLiteral("杭州贸易"));
        f.type("dbedtXstag", QStringLiteral("HZ"));
        f.type("dbedtRows", QString());
        f.button("btSave")->click();
        QVERIFY(f.messages.shown.isEmpty());
        QCOMPARE(f.value(QStringLiteral("select count(*) from tCompanyInfo")).toInt(), 1);
        QCOMPARE(f.value(QStringLiteral("select fCompanyName || '/' || fXstag || '/' || coalesce(cast(frows as text), 'null') from tCompanyInfo")).toString(),
                 QStringLiteral("杭州贸易/HZ/null"));
        QVERIFY(f.button("btModify")->isEnabled());
    }

    // A document saved while the company window holds a changed prefix uses the saved one; once
    // the window saves, the next document uses the new prefix.
    void documentsReadTheSavedRow()
    {
        Company f;
        QVERIFY(f.saveDocument().startsWith(QStringLiteral("CG")));  // the shared row is open now
        f.openCompany();
        f.button("btModify")->click();
        f.type("dbedtXstag", QStringLiteral("XX"));
        QVERIFY(f.saveDocument().startsWith(QStringLiteral("CG")));
        QVERIFY(f.messages.shown.isEmpty());
        QCOMPARE(dmClient->QCompanyInfo->state(), db::DataSetState::Browse);
        QVERIFY(f.own()->isEditing());
        QCOMPARE(f.box("dbedtXstag")->text(), QStringLiteral("XX"));

        f.button("btSave")->click();
        QVERIFY(!f.own()->isEditing());
        QCOMPARE(dmClient->QCompanyInfo->fieldByName(QStringLiteral("fXstag")).asString(), QStringLiteral("XX"));
        QVERIFY(f.saveDocument().startsWith(QStringLiteral("XX")));
    }

    // Closing while in edit asks; Cancel keeps the window open in edit, Yes saves and closes,
    // No drops the change and closes. A closed window shows the main tool bar again.
    void closing_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("cancel") << int(os::Cancel) << false << "CG";
        QTest::newRow("yes") << int(os::Yes) << true << "YY";
        QTest::newRow("no") << int(os::No) << true << "CG";
    }
    void closing()
    {
        QFETCH(int, answer);
        QFETCH(bool, closed);
        QFETCH(QString, stored);
        Company f;
        f.openCompany();
        f.button("btModify")->click();
        f.type("dbedtXstag", QStringLiteral("YY"));
        f.messages.answer(answer);
        f.button("btExit")->click();
        processDeletes();
        QCOMPARE(f.messages.lastText(), QStringLiteral("是否保存当前的修改？"));
        QCOMPARE(f.company.isNull(), closed);
        QCOMPARE(f.main.toolBarVisible, closed);
        if (!closed)
            QVERIFY(f.own()->isEditing());
        QCOMPARE(f.value(QStringLiteral("select fXstag from tCompanyInfo")).toString(), stored);
    }

    // A save the database refuses shows its error; the row stays in edit with the input and the
    // shared row is unchanged.
    void failedSaveKeepsInput()
    {
        Company f;
        f.openCompany();
        addRefusal(*f.check, "no_company", "before update", "tCompanyInfo", QString(), "company locked");
        f.button("btModify")->click();
        f.type("dbedtXstag", QStringLiteral("ZZ"));
        f.button("btSave")->click();
        QCOMPARE(f.messages.shown.size(), 1);
        QVERIFY(f.messages.lastText().contains(QStringLiteral("company locked")));
        QVERIFY(f.own()->isEditing());
        QCOMPARE(f.box("dbedtXstag")->text(), QStringLiteral("ZZ"));
        QCOMPARE(f.value(QStringLiteral("select fXstag from tCompanyInfo")).toString(), QStringLiteral("CG"));
    }
};

QTEST_MAIN(TestBaseCompanyInfo)
#include "test_basecompanyinfo.moc"
