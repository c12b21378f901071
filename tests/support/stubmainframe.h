#pragma once
// The main window as the work windows see it: a multiple-document area and a tool bar flag;
// and tearing down the windows a test opened. Header only: include it from tests that link the
// forms layer.
#include "forms/mainframe.h"

#include <QCoreApplication>
#include <QList>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

// Runs the deferred deletes (deleteLater) posted so far.
inline void processDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Closes a test's window without its close question, runs the deferred deletes and frees what
// is left of it.
template <class W>
void closeUnasked(QPointer<W>& window)
{
    if (window) {
        window->setCloseAgreed(true);
        window->close();
    }
    processDeletes();
    delete window;
}

class StubMain : public MainFrame {
public:
    QMdiArea area;
    bool toolBarVisible;
    explicit StubMain(bool toolBarShown = true, QSize size = QSize(900, 700)) : toolBarVisible(toolBarShown)
    {
        setMainFrame(this);
        area.resize(size);
        area.show();
    }
    ~StubMain() override { setMainFrame(nullptr); }
    QWidget* mainWidget() override { return &area; }
    void hideToolBar() override { toolBarVisible = false; }
    void showToolBar() override { toolBarVisible = true; }
    QList<QWidget*> childWindows() const override
    {
        QList<QWidget*> list;
        for (QMdiSubWindow* s : area.subWindowList())
            if (s->widget())
                list << s->widget();
        return list;
    }
    void addChildWindow(QWidget* w) override
    {
        QMdiSubWindow* s = area.addSubWindow(w);
        s->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
    }
    QWidget* findChildWindow(const QString&) const override { return nullptr; }
    void setOperatorText(const QString&) override {}
};
