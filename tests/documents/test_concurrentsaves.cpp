// Several workstations saving orders through the order window at once on one SQLite file: every
// save succeeds, every product is registered and priced, numbers stay unique. Runs the
// stress_orders tool with a few saves per process; its checks are orderload::check.
#include <QProcess>
#include <QtTest>

class TestConcurrentSaves : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void processesSaveAtOnceWithoutFailures();
};

void TestConcurrentSaves::processesSaveAtOnceWithoutFailures()
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(STRESS_ORDERS), {QStringLiteral("--procs"), QStringLiteral("4"), QStringLiteral("--orders"),
                                            QStringLiteral("25")});
    QVERIFY(p.waitForFinished(180000));
    const QString output = QString::fromUtf8(p.readAll());
    QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, qPrintable(output));
    QVERIFY2(output.contains(QLatin1String("failed saves: 0")), qPrintable(output));
    QVERIFY2(output.contains(QLatin1String("100 orders, 300 lines")), qPrintable(output));
    QVERIFY2(!output.contains(QLatin1String("PROBLEM")) && !output.contains(QLatin1String("message:")), qPrintable(output));
}

QTEST_GUILESS_MAIN(TestConcurrentSaves)
#include "test_concurrentsaves.moc"
