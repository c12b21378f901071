#pragma once
// Master-data windows opened inside a stub main window on a fresh database, with scripted
// message boxes.
#include "data/datamodule.h"
#include "forms/mainframe.h"
#include "platform/db/query.h"
#include "support/scriptedmessages.h"
#include "support/stubmainframe.h"
#include "support/testdb.h"

#include <QAction>
#include <QPointer>
#include <QtTest>
#include <memory>


template <class W>
struct InfoFixture {
    TestDatabase tdb;
    std::unique_ptr<db::Connection> check = tdb.connect(QStringLiteral("check"));
    ScriptedMessages messages;
    StubMain main{false};
    QPointer<W> window;

    InfoFixture() { dmClient = new TdmClient(nullptr, tdb.connectionString()); }
    ~InfoFixture()
    {
        closeUnasked(window);
        delete dmClient;
    }

    // Creates the window as its factory would and shows it as a child window.
    template <class... A>
    W* open(A&&... args)
    {
        window = new W(std::forward<A>(args)...);
        show(window);
        return window;
    }
    // Shows a window as the main window does: maximised when it asks to be.
    void show(QWidget* w)
    {
        const bool maximized = w->windowState() & Qt::WindowMaximized;
        main.addChildWindow(w);
        if (maximized)
            w->parentWidget()->showMaximized();
    }
    void sql(const QString& statements) { tdb.exec(*check, statements); }
    QVariant value(const QString& statement) { return check->scalar(statement); }
    int count(const QString& table) { return value(QStringLiteral("select count(*) from ") + table).toInt(); }

    QAction* action(const char* name) const { return window->template findChild<QAction*>(QLatin1String(name)); }
    void trigger(const char* name) const { action(name)->trigger(); }
    db::Query* list() const { return window->template findChild<db::Query*>(QStringLiteral("QBaseInfo")); }
    db::Field& field(const char* name) const { return list()->fieldByName(QLatin1String(name)); }
    bool inTransaction() const { return dmClient->adocnClothing->inTransaction(); }
};
