#pragma once
// The program's shell objects on a fresh database, as start-up builds them, with a login
// dialog driven by a script instead of a nested event loop.
#include "app/enter_form.h"
#include "app/mainwindow.h"
#include "app/qxgl_form.h"
#include "data/datamodule.h"
#include "data/global.h"
#include "data/mainmodule.h"
#include "support/scriptedmessages.h"
#include "support/stubmainframe.h"
#include "support/testdb.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <functional>
#include <memory>

// The login dialog with its modal showing replaced by a script that drives its controls.
class ScriptedEnter : public TEnter_F {
public:
    std::function<void(TEnter_F&)> script;
    int shown = 0;
    int exec() override
    {
        ++shown;
        setResult(QDialog::Rejected);
        show();
        if (script)
            script(*this);
        if (isVisible())
            reject();
        return result();
    }
};

// Answers the exit question with Cancel unless told otherwise; every other box as scripted.
class AppMessages : public ScriptedMessages {
public:
    int exitAnswer = os::Cancel;
    int present(const os::MessageRequest& request) override
    {
        if (request.text == QStringLiteral("您确定要退出当前系统吗？")) {
            shown.append(request);
            return exitAnswer;
        }
        return ScriptedMessages::present(request);
    }
};


struct AppFixture {
    std::unique_ptr<TestDatabase> database = std::make_unique<TestDatabase>();
    AppMessages messages;
    ScriptedEnter* enter = nullptr;

    // clientConnection: where adocnClothing opens at start (default: this database).
    explicit AppFixture(const QString& clientConnection = QString())
    {
        LoginCount = 0;
        LoginUserCode.clear();
        LoginPassword.clear();
        OperatorName.clear();
        AppPath.clear();
        DM = new TDM;
        dmClient = new TdmClient(nullptr, clientConnection.isEmpty() ? database->connectionString() : clientConnection);
        frmmain = new Tfrmmain;
        frmmain->setProgramDirectory(database->dir());
        enter = new ScriptedEnter;
        Enter_F = enter;
        frmmain->show();
    }
    ~AppFixture()
    {
        delete QXGL_F;
        if (frmmain)
            for (QWidget* w : frmmain->childWindows()) {
                if (auto* q = dynamic_cast<CloseQuery*>(w))
                    q->setCloseAgreed(true);
                w->close();
            }
        processDeletes();
        delete Enter_F;
        delete frmmain;
        delete dmClient;
        delete DM;
        processDeletes();
    }

    // Confirms the login dialog with these fields (no Enter lookup): the name stays as typed.
    void login(const QString& code, const QString& password, const QString& name = QString())
    {
        enter->script = [=](TEnter_F& d) {
            d.RzEdit2->setText(code);
            d.RzEdit3->setText(name);
            d.RzEdit1->setText(password);
            d.RzBitBtn1->click();
        };
        frmmain->findChild<QAction*>(QStringLiteral("N17"))->trigger();
    }

    bool unlocked() const
    {
        return frmmain->findChild<QMenu*>(QStringLiteral("N9"))->menuAction()->isEnabled()
            && frmmain->findChild<QMenu*>(QStringLiteral("J1"))->menuAction()->isEnabled()
            && frmmain->findChild<QMenu*>(QStringLiteral("R1"))->menuAction()->isEnabled()
            && frmmain->findChild<QAction*>(QStringLiteral("N16"))->isVisible();
    }

    QString pane() const { return frmmain->findChild<QLabel*>(QStringLiteral("RzStatusPane2"))->text(); }
    bool toolBarShown() const { return !frmmain->findChild<QToolBar*>(QStringLiteral("CoolBar1"))->isHidden(); }
    void trigger(const char* action) { frmmain->findChild<QAction*>(QLatin1String(action))->trigger(); }
};
