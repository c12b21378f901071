/*
 * Gives every dialog a fixed size, centres it on its owner window (or on the screen when no owner
 * is shown), and turns a plain Esc into cancel: it presses the registered cancel button, or closes
 * the dialog when none is set.
 */
#include "forms/dailogbase.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>

TfrmDailogBase::TfrmDailogBase(QWidget* owner)
    : TfrmBase(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setWindowTitle(QStringLiteral("所有对话框的基类"));
}

void TfrmDailogBase::placeWindow()
{
    // Fixed border: the size the layout asks for, or the size the dialog was given.
    if (layout())
        layout()->setSizeConstraint(QLayout::SetFixedSize);
    else
        setFixedSize(size());
    // The owner is the parent's top-level window, or the active window for a parentless dialog;
    // the dialog never counts as its own owner, which it would be while already active.
    QWidget* owner = parentWidget() ? parentWidget()->window() : QApplication::activeWindow();
    if (owner == this)
        owner = nullptr;
    QRect area;
    if (owner && owner->isVisible())
        area = owner->frameGeometry();
    else if (const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen())
        area = s->availableGeometry();
    if (area.isValid()) {
        QRect r = frameGeometry();
        r.moveCenter(area.center());
        move(r.topLeft());
    }
}

void TfrmDailogBase::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Escape || event->modifiers() != Qt::NoModifier) {
        TfrmBase::keyPressEvent(event);
        return;
    }
    event->accept();
    // Because cancelButton_ is a QPointer, a deleted button reads as none and Esc then closes the
    // dialog; a hidden or disabled button swallows Esc without closing anything.
    if (cancelButton_ && cancelButton_->isVisible() && cancelButton_->isEnabled())
        cancelButton_->click();
    else if (!cancelButton_)
        close();
}
