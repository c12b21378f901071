#include "masterdata/infobase.h"
#include "platform/db/errors.h"
#include "support/testdb.h"

#include <QtTest>

class TestInfoBase : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The connection's first error comes first, behind LF CR; the exception's own message only
    // when the collection is empty.
    void errorText()
    {
        TestDatabase tdb;
        auto c = tdb.connect();
        const os::Error plain(QStringLiteral("自己的消息"));
        QCOMPARE(GetADOErrorText(&plain, c.get()), QStringLiteral("自己的消息"));
        QCOMPARE(GetADOErrorText(nullptr, c.get()), QString());
        try {
            c->execute(QStringLiteral("insert into tbilltype (fID) values (2)"));
            QFAIL("duplicate key accepted");
        } catch (const db::DatabaseError& e) {
            const QString text = GetADOErrorText(&e, c.get());
            QVERIFY2(text.startsWith(QStringLiteral("\n\r")), qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("UNIQUE")), qPrintable(text));
            QVERIFY2(text.endsWith(QStringLiteral(" (错误码:%1)").arg(e.nativeError().toInt())), qPrintable(text));
            QCOMPARE(GetADOErrorText(&plain, c.get()), text);
        }
    }
};

QTEST_MAIN(TestInfoBase)
#include "test_infobase.moc"
