// The program's file dialogs open no file of the folder they show: SQLite's POSIX locks on a
// database in that folder survive the dialog (closing any descriptor of a file drops them all).
#include "platform/os/filedialogs.h"
#include "platform/os/filetypes.h"
#include "support/scriptedfiles.h"
#include "support/scriptedmessages.h"
#include "support/testdb.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The POSIX locks /proc/locks lists for this process on the given files ("READ 128 128" each).
QStringList locksOn(const QStringList& paths)
{
    QStringList inodes;
    for (const QString& p : paths) {
        struct stat st {};
        if (::stat(QFile::encodeName(p).constData(), &st) == 0)
            inodes << QStringLiteral(":%1").arg(qulonglong(st.st_ino));
    }
    QFile f(QStringLiteral("/proc/locks"));
    if (!f.open(QIODevice::ReadOnly))
        return {QStringLiteral("/proc/locks unreadable")};
    const QString pid = QString::number(::getpid());
    QStringList out;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QStringList w = QString::fromLatin1(line).simplified().split(QLatin1Char(' '));
        // "1: POSIX  ADVISORY  READ 4242 08:01:1234 128 128"
        if (w.size() < 8 || w[1] != QLatin1String("POSIX") || w[4] != pid)
            continue;
        for (const QString& inode : inodes)
            if (w[5].endsWith(inode))
                out << w[5] + QLatin1Char(' ') + w[3] + QLatin1Char(' ') + w[6] + QLatin1Char(' ') + w[7];
    }
    out.sort();
    return out;
}

}  // namespace

class TestFileDialogs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void dialogInDatabaseFolderKeepsItsLocks()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("备份")));
        const QString path = dir.filePath(QStringLiteral("purchasing.db"));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("locks"));
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("PRAGMA journal_mode=WAL")));
            QVERIFY(q.exec(QStringLiteral("create table t (x integer)")));
            QVERIFY(q.exec(QStringLiteral("insert into t values (1)")));
            QVERIFY(q.exec(QStringLiteral("select count(*) from t")) && q.next());
        }
        const QStringList files{path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")};
        const QStringList before = locksOn(files);
        QVERIFY2(!before.isEmpty(), "SQLite holds no lock to watch");

        QStringList during;
        QString folderType;
        bool found = false;
        QObject scope;  // the script and the closer end with this test
        QTimer::singleShot(0, &scope, [&] {
            QFileDialog* dialog = nullptr;
            QFileSystemModel* model = nullptr;
            QModelIndex root;
            // Shown and the folder read (the filter hides the database's files, but the model
            // reads their types as it lists them); then the type and icon of what it shows.
            for (int i = 0; i < 500 && (!model || model->rowCount(root) < 1); ++i) {
                QTest::qWait(10);
                dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                model = dialog ? dialog->findChild<QFileSystemModel*>() : nullptr;
                root = model ? model->index(dir.path()) : QModelIndex();
            }
            found = model;
            if (found) {
                for (int r = 0; r < model->rowCount(root); ++r) {
                    const QModelIndex type = model->index(r, 2, root);
                    model->index(r, 0, root).data(Qt::DecorationRole);
                    if (model->fileName(model->index(r, 0, root)) == QStringLiteral("备份"))
                        folderType = type.data().toString();
                }
                QTest::qWait(300);
                during = locksOn(files);
            }
            // Whatever window is modal is closed, the file dialog or another, so the call
            // returns and the checks below tell what went wrong.
            auto* closer = new QTimer(&scope);
            connect(closer, &QTimer::timeout, [] {
                if (QWidget* modal = QApplication::activeModalWidget())
                    modal->close();
            });
            closer->start(10);
        });
        const QString chosen = os::getSaveFileName(nullptr, QStringLiteral("Excel文件|*.xls"),
                                                   QStringLiteral("导出到Excel"), dir.path());
        QVERIFY2(found, "no file dialog with a folder model came up");
        QVERIFY(chosen.isEmpty());
        QCOMPARE(during, before);
        QCOMPARE(locksOn(files), before);
        QCOMPARE(folderType, QStringLiteral("文件夹"));
        QSqlDatabase::database(QStringLiteral("locks"), false).close();
        QSqlDatabase::removeDatabase(QStringLiteral("locks"));
    }

    // A database file typed into a dialog ("保存报表" as purchasing.db) is refused while open.
    void databaseFilesAreNotOffered_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("database") << QString();
        QTest::newRow("log") << QStringLiteral("-wal");
        QTest::newRow("index") << QStringLiteral("-shm");
    }
    void databaseFilesAreNotOffered()
    {
        QFETCH(QString, suffix);
        TestDatabase database;
        if (database.isPostgres())
            QSKIP("a PostgreSQL database has no file here");
        ScriptedFiles files;
        ScriptedMessages messages;
        files.answer = database.path() + suffix;
        {
            auto connection = database.connect();
            QCOMPARE(os::getSaveFileName(nullptr, QStringLiteral("报表文件|*.rmp|PDF文件|*.pdf")), QString());
            QVERIFY2(messages.lastText().contains(QStringLiteral("正在使用的数据库文件")), qPrintable(messages.lastText()));
        }
        QCOMPARE(os::getOpenFileName(nullptr, QStringLiteral("所有文件|*")), files.answer);
    }

    void typesByName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::newRow("excel") << "a.XLS" << QStringLiteral("Excel文件");
        QTest::newRow("database") << "purchasing.db" << QStringLiteral("DB文件");
        QTest::newRow("no suffix") << "README" << QStringLiteral("文件");
    }
    void typesByName()
    {
        QFETCH(QString, name);
        QFETCH(QString, type);
        QTemporaryDir dir;
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The content of a picture: a reader of contents would call it one.
        file.write(QByteArray::fromHex("89504e470d0a1a0a"));
        file.close();
        QCOMPARE(os::FileTypeProvider().type(QFileInfo(file.fileName())), type);
    }
};

QTEST_MAIN(TestFileDialogs)
#include "test_filedialogs.moc"
