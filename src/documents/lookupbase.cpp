#include "documents/lookupbase.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLayout>
#include <QScreen>
#include <QVBoxLayout>

TfrmLookupBase::TfrmLookupBase(QWidget* owner)
    : TfrmBase(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                          | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmLookupBase"));
    setWindowTitle(QStringLiteral("所有查询条件窗体的基类"));
    setAttribute(Qt::WA_DeleteOnClose, false);

    auto* root = new QVBoxLayout(this);
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    root->addWidget(Panel1, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto button = [this, buttons](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    bitbtnOk = button("bitbtnOk", QStringLiteral("确定"));
    bitbtnClose = button("bitbtnClose", QStringLiteral("取消"));
    bitbtnClear = button("bitbtnClear", QStringLiteral("清除"));
    bitbtnOk->setDefault(true);
    setDefaultButton(bitbtnOk);
    root->addLayout(buttons);
}

void TfrmLookupBase::placeWindow()
{
    if (layout())
        layout()->setSizeConstraint(QLayout::SetFixedSize);
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    QRect area;
    if (owner && owner != this && owner->isVisible())
        area = owner->frameGeometry();
    else if (const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen())
        area = s->availableGeometry();
    if (area.isValid()) {
        QRect r = frameGeometry();
        r.moveCenter(area.center());
        move(r.topLeft());
    }
}

void TfrmLookupBase::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (bitbtnClose->isVisible() && bitbtnClose->isEnabled())
            bitbtnClose->click();
        event->accept();
        return;
    }
    TfrmBase::keyPressEvent(event);
}
