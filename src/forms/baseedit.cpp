/*
 * Lays out the fixed-size edit dialog: a group box for the descendant's edits, a sunken line, and
 * a right-aligned row holding the save and exit buttons. Only the exit button is connected here;
 * the save button is left for the descendant to connect. When the program shows the dialog, the
 * focus goes to the first control inside the group box that accepts Tab focus.
 */
#include "forms/baseedit.h"

#include "platform/os/guarded.h"

#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>

Tbaseeditform::Tbaseeditform(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("baseeditform"));
    setWindowTitle(QStringLiteral("baseeditform"));
    buildLayout();
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { os::guarded([this] { SpeedButton2Click(); }); });
}

void Tbaseeditform::buildLayout()
{
    auto* layout = new QVBoxLayout(this);
    // SetFixedSize makes the dialog take its layout's size hint and stay unresizable, so it grows
    // to fit whatever the descendant puts in the group box.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    layout->addWidget(GroupBox1);
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::HLine);
    Panel1->setFrameShadow(QFrame::Sunken);
    layout->addWidget(Panel1);
    auto* buttons = new QHBoxLayout;
    // The stretch pushes both buttons to the right.
    buttons->addStretch(1);
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("保存"));
    SpeedButton1->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    SpeedButton2 = new QToolButton(this);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton2->setText(QStringLiteral("退出"));
    SpeedButton2->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    for (QToolButton* b : {SpeedButton1, SpeedButton2}) {
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setAutoRaise(true);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
}

void Tbaseeditform::SpeedButton2Click() { close(); }

void Tbaseeditform::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous show, such as restoring from minimised, leaves the focus where the user left
    // it.
    if (event->spontaneous())
        return;
    // The descendant's controls are created after the buttons: the focus chain is searched.
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        // The control must be inside the group box, reachable by Tab, enabled and visible within
        // the dialog, so a disabled first edit is skipped in favour of the next one.
        if (GroupBox1->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(this)) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}
