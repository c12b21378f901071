#pragma once
// The list windows built on the data module DM (salesmen, supplier price list), opened inside a
// stub main window on a fresh database, with scripted message boxes.
#include "data/mainmodule.h"
#include "support/scriptedmessages.h"
#include "support/stubmainframe.h"
#include "support/testdb.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <functional>
#include <memory>

template <class W>
struct ListFixture {
    TestDatabase tdb;
    std::unique_ptr<db::Connection> check = tdb.connect(QStringLiteral("check"));
    ScriptedMessages messages;
    StubMain main{false};
    QPointer<W> window;

    explicit ListFixture(const QString& data = QString())
    {
        if (!data.isEmpty())
            sql(data);
        DM = new TDM;
        DM->ADOCon->setConnectionString(tdb.connectionString());
        DM->ADOCon->open();
    }
    ~ListFixture()
    {
        closeWindow();
        delete DM;
    }

    W* open()
    {
        window = new W;
        main.addChildWindow(window);
        return window;
    }
    void closeWindow()
    {
        if (window)
            window->parentWidget()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void sql(const QString& statements) { tdb.exec(*check, statements); }
    QVariant value(const QString& statement) { return check->scalar(statement); }

    template <class T>
    T* control(const char* name) const
    {
        T* c = window->template findChild<T*>(QLatin1String(name));
        if (!c)
            qFatal("no control %s", name);
        return c;
    }
    void click(const char* button) const { control<QAbstractButton>(button)->click(); }
    // Runs script on the modal dialog that the action opens, once it is shown; the dialog is
    // closed afterwards if the script left it open (or failed). An action that opens no dialog
    // leaves the script unrun.
    void withDialog(const std::function<void()>& script, const std::function<void()>& action) const
    {
        QObject scope;
        QTimer::singleShot(0, &scope, [script] {
            script();
            if (QWidget* dialog = QApplication::activeModalWidget())
                dialog->close();
        });
        action();
    }
    // The values of a column of the list, in the list's order.
    static QStringList column(db::Query* q, const char* field)
    {
        QStringList out;
        const int f = q->fieldIndex(QLatin1String(field));
        for (int r = 0; r < q->recordCount(); ++r)
            out << q->valueAt(r, f).toString();
        return out;
    }
};
