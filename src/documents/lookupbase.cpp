/*
 * Builds the shared frame of the search dialogs, and the helpers that turn their criteria into SQL
 * conditions. The constructor puts Panel1 above a row of three buttons. A subclass fills Panel1
 * through the criteria* factories, binds handlers with onClick and onDateChange, and assembles a
 * Clause with the add* helpers. Each add* helper appends " and column op :param" to Clause::where
 * and stores the value under that name in Clause::params, so column names go into the SQL text
 * while values stay bound. A refused criterion leaves a helper as os::Error, which reaches
 * os::guarded when the helper runs inside a bound handler.
 */
#include "documents/lookupbase.h"

#include "documents/log.h"
#include "platform/os/errors.h"
#include "platform/os/guarded.h"
#include "platform/os/messages.h"
#include "platform/widgets/dbcontrols.h"
#include "platform/widgets/dblookupcombo.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLayout>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

TfrmLookupBase::TfrmLookupBase(QWidget* owner)
    : TfrmBase(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                          | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmLookupBase"));
    setWindowTitle(QStringLiteral("所有查询条件窗体的基类"));
    // Left off so that close() in the handlers only hides the dialog; it then lives until its Qt
    // parent deletes it.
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
        // Auto-default is off on every button, so a focused Close or Clear does not take the
        // default role from OK.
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

TfrmLookupBase::~TfrmLookupBase()
{
    // The controls go before the lists they show.
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
}

// Each factory parents its control to Panel1, which is what lets clearCriteria and showEvent find
// it.
QLabel* TfrmLookupBase::criteriaLabel(const char* name, const QString& text)
{
    auto* l = new QLabel(text, Panel1);
    l->setObjectName(QLatin1String(name));
    return l;
}

QLineEdit* TfrmLookupBase::criteriaEdit(const char* name)
{
    auto* e = new QLineEdit(Panel1);
    e->setObjectName(QLatin1String(name));
    return e;
}

widgets::DBDateEdit* TfrmLookupBase::criteriaDate(const char* name)
{
    auto* e = new widgets::DBDateEdit(Panel1);
    e->setObjectName(QLatin1String(name));
    return e;
}

widgets::DBLookupCombo* TfrmLookupBase::criteriaLookup(const char* name, db::Query* list, const QString& key,
                                                       const QString& display, const QList<widgets::ListColumn>& columns)
{
    auto* c = new widgets::DBLookupCombo(Panel1);
    c->setObjectName(QLatin1String(name));
    // The list query belongs to the dialog, not the picker; the base destructor deletes the picker
    // before it.
    c->setListSource(list);
    c->setKeyField(key);
    c->setDisplayField(display);
    c->setColumns(columns);
    c->setDropOnType(true);
    c->setFreeText(false);
    c->setAllowClear(true);
    return c;
}

void TfrmLookupBase::clearCriteria()
{
    // findChildren is recursive, so controls nested deeper in Panel1 are reached too.
    for (QWidget* w : Panel1->findChildren<QWidget*>()) {
        // The branches are tried in order, and a widget matched by one is not tested again.
        // Pickers and date edits lose their value and combo boxes go to index 0. A line edit is
        // cleared unless its parent is a spin box, because then it is that box's own text field.
        if (auto* picker = qobject_cast<widgets::DBLookupCombo*>(w))
            picker->setValue(QVariant());
        else if (auto* date = qobject_cast<widgets::DBDateEdit*>(w))
            date->setValue(QDate());
        else if (auto* list = qobject_cast<QComboBox*>(w))
            list->setCurrentIndex(0);
        else if (auto* edit = qobject_cast<QLineEdit*>(w); edit && !qobject_cast<QAbstractSpinBox*>(edit->parentWidget()))
            edit->clear();
    }
}

void TfrmLookupBase::onClick(QPushButton* button, std::function<void()> handler)
{
    // With this as context, the connection ends when the dialog is destroyed. Each click runs the
    // moved-in handler inside os::guarded.
    connect(button, &QPushButton::clicked, this, [handler = std::move(handler)] { os::guarded(handler); });
}

void TfrmLookupBase::onDateChange(widgets::DBDateEdit* edit, std::function<void()> handler)
{
    connect(edit, &widgets::DBDateEdit::dateChanged, this, [handler = std::move(handler)] { os::guarded(handler); });
}

void TfrmLookupBase::placeWindow()
{
    if (layout())
        layout()->setSizeConstraint(QLayout::SetFixedSize);
    // The owner's window is used only when it is another window and visible; otherwise the
    // dialog's screen, or else the primary screen, is used.
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    QRect area;
    if (owner && owner != this && owner->isVisible())
        area = owner->frameGeometry();
    else if (const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen())
        area = s->availableGeometry();
    // With neither, the area stays invalid and the dialog keeps its position. Example: a 400×300
    // frame over an owner frame at (100,100) of 800×600 gets its top-left moved to (300,250).
    if (area.isValid()) {
        QRect r = frameGeometry();
        r.moveCenter(area.center());
        move(r.topLeft());
    }
}

void TfrmLookupBase::showEvent(QShowEvent* event)
{
    TfrmBase::showEvent(event);
    if (event->spontaneous())
        return;  // shown again by the window system (restored), not opened
    // The window's focus child: focused now when the window is active, else when it becomes so.
    for (QWidget* w = nextInFocusChain(); w != this; w = w->nextInFocusChain())
        if (Panel1->isAncestorOf(w) && w->isVisibleTo(this) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
            // This is the first widget after the dialog in the focus chain that lies on Panel1, is
            // visible, is enabled and takes Tab focus. If none does, the loop returns to the
            // dialog and leaves focus as it is.
            w->setFocus(Qt::ActiveWindowFocusReason);
            return;
        }
}

void TfrmLookupBase::keyPressEvent(QKeyEvent* event)
{
    // Only a bare Escape is taken, and it is accepted even when Close is hidden or disabled, so
    // TfrmBase never sees it. Escape with a modifier goes on to the base.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (bitbtnClose->isVisible() && bitbtnClose->isEnabled())
            bitbtnClose->click();
        event->accept();
        return;
    }
    TfrmBase::keyPressEvent(event);
}

// --- clause helpers ------------------------------------------------------------------------

void TfrmLookupBase::criteriaError(const QString& text)
{
    qCWarning(lcDocuments).noquote() << text;
    os::messageBox(text, QStringLiteral("错误"), os::Icon::Critical, os::Ok, os::Ok);
}

void TfrmLookupBase::addRange(Clause& c, const QString& column, const QVariant& low, const QVariant& high,
                              const QString& name)
{
    // Example: column fDate, name "date", both ends set adds " and fDate >= :dateBegin and fDate
    // <= :dateEnd". With a null low, only the <= part is added.
    if (low.isValid() && !low.isNull()) {
        c.where += QStringLiteral(" and %1 >= :%2Begin").arg(column, name);
        c.params.insert(QString(name + QStringLiteral("Begin")), low);
    }
    if (high.isValid() && !high.isNull()) {
        c.where += QStringLiteral(" and %1 <= :%2End").arg(column, name);
        c.params.insert(QString(name + QStringLiteral("End")), high);
    }
}

void TfrmLookupBase::addEquals(Clause& c, const QString& column, const QString& text, const QString& name)
{
    // Whitespace-only text adds nothing, and the trimmed text is what gets bound.
    const QString value = text.trimmed();
    if (value.isEmpty())
        return;
    c.where += QStringLiteral(" and %1 = :%2").arg(column, name);
    c.params.insert(name, value);
}

void TfrmLookupBase::addIssueAndAudit(Clause& c, const widgets::DBDateEdit* dateBegin, const widgets::DBDateEdit* dateEnd,
                                      const widgets::DBDateEdit* submitBegin, const widgets::DBDateEdit* submitEnd,
                                      const QLineEdit* maker, const QLineEdit* submitUser)
{
    const QString issued = QStringLiteral("制单日期");
    const QString audited = QStringLiteral("审核日期");
    // This uses the parameter names dateBegin, dateEnd, submitDateBegin, submitDateEnd, maker and
    // submitUser. A later insert under any of these names would replace its value.
    addRange(c, QStringLiteral("fDate"), dateOf(dateBegin, issued), dateOf(dateEnd, issued), QStringLiteral("date"));
    addRange(c, QStringLiteral("fSubmitDate"), dateOf(submitBegin, audited), dateOf(submitEnd, audited),
             QStringLiteral("submitDate"));
    addEquals(c, QStringLiteral("fMaker"), maker->text(), QStringLiteral("maker"));
    addEquals(c, QStringLiteral("fSubmitUser"), submitUser->text(), QStringLiteral("submitUser"));
}

QVariant TfrmLookupBase::dateOf(const widgets::DBDateEdit* edit, const QString& what)
{
    QDate date;
    try {
        // The error is rethrown with what in front of the original message, e.g. "制单日期" followed
        // by that message, so the user sees which box is wrong.
        date = edit->typedDate();
    } catch (const os::Error& e) {
        throw os::Error(what + e.text());
    }
    return date.isValid() ? QVariant(date) : QVariant();
}

void TfrmLookupBase::commitPicker(widgets::DBLookupCombo* box, const QString& what)
{
    const QString typed = box->text().trimmed();
    // If, after updateRecord, the picker shows text other than what was typed (ignoring case), the
    // typing matched no entry. Example: typed "a01" now shown as "A01" passes.
    box->updateRecord();
    if (!typed.isEmpty() && box->text().trimmed().compare(typed, Qt::CaseInsensitive) != 0)
        throw os::Error(what + QStringLiteral("“") + typed + QStringLiteral("”不在列表中，请从列表中选择。"));
}

void TfrmLookupBase::addPicked(Clause& c, const QString& column, const widgets::DBLookupCombo* box,
                               const QString& what, const QString& name)
{
    // Shown text must come with a non-null key that converts to a 64-bit integer. Example: key 17
    // with name "customer" adds " and fCustomerID = :customer" bound to 17.
    if (box->text().trimmed().isEmpty())
        return;
    bool ok = false;
    const qint64 id = box->value().toLongLong(&ok);
    if (!ok || box->value().isNull())
        throw os::Error(what + QStringLiteral("“") + box->text().trimmed() + QStringLiteral("”不在列表中，请从列表中选择。"));
    c.where += QStringLiteral(" and %1 = :%2").arg(column, name);
    c.params.insert(name, id);
}

void TfrmLookupBase::beginChanged(widgets::DBDateEdit* begin, widgets::DBDateEdit* end)
{
    // The end takes the begin's value as it is, so clearing the begin also clears the end.
    end->setValue(begin->value());
}

void TfrmLookupBase::endChanged(widgets::DBDateEdit* begin, widgets::DBDateEdit* end)
{
    const QDate b = begin->value();
    const QDate e = end->value();
    // Only two set dates are compared. Example: begin on the 10th and end on the 5th shows the
    // error and moves the end to the 10th.
    if (b.isValid() && e.isValid() && e < b) {
        criteriaError(QStringLiteral("不能小于起始日期！"));
        end->setValue(b);
    }
}
