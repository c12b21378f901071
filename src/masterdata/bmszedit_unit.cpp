/*
 * The salesman dialog's behaviour: the constructor builds the boxes and wires both save buttons
 * through os::guarded, showing only the one for its mode, and in edit mode copies the list's
 * current row into the boxes and keeps its record number in row_. Both saves check the name, open
 * the shared DM->Qdepartment list if needed, then append or move back to row_ and hand the boxes
 * to writeRow, which posts or cancels and rethrows. An event filter on the child widgets turns
 * Enter into a move to the next control.
 */
#include "masterdata/bmszedit_unit.h"

#include "data/mainmodule.h"
#include "platform/os/guarded.h"
#include "platform/os/messages.h"
#include "platform/widgets/dbcontrols.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>

Tbmszeditform::Tbmszeditform(Mode mode, QWidget* parent) : Tbaseeditform(parent), mode_(mode)
{
    setObjectName(QStringLiteral("bmszeditform"));
    setWindowTitle(QStringLiteral("业务员设置"));
    buildLayout();
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { os::guarded([this] { SpeedButton1Click(); }); });
    connect(editbutton, &QToolButton::clicked, this, [this] { os::guarded([this] { editbuttonClick(); }); });
    SpeedButton1->setVisible(mode == Mode::Add);
    editbutton->setVisible(mode == Mode::Edit);
    // Nothing is loaded when the list is closed or empty; row_ then stays -1 and editbuttonClick
    // saves nothing.
    if (mode == Mode::Edit) {
        db::Query* list = DM ? DM->Qdepartment : nullptr;
        if (list && list->isActive() && !list->isEmpty()) {
            // The record number is kept so that editbuttonClick can move the list back to this row
            // even if the list's position changes while the dialog is open.
            row_ = list->recNo();
            const auto text = [list](const char* field) {
                const db::Field& f = list->fieldByName(QLatin1String(field));
                // A null field shows as an empty box rather than going through asString.
                return f.isNull() ? QString() : f.asString();
            };
            FlatEdit1->setText(text("fcode"));
            FlatEdit2->setText(text("fname"));
            FlatMemo1->setPlainText(text("fnotes"));
        }
        // The code cannot be typed over in edit mode, so writeRow writes back the loaded code,
        // trimmed.
        FlatEdit1->setEnabled(false);
    }
}

void Tbmszeditform::buildLayout()
{
    auto* grid = new QGridLayout(GroupBox1);
    const auto label = [this, grid](int row, const QString& text) {
        grid->addWidget(new QLabel(text, GroupBox1), row, 0, Qt::AlignRight | Qt::AlignTop);
    };
    label(0, QStringLiteral("编   号："));
    FlatEdit1 = new QLineEdit(GroupBox1);
    FlatEdit1->setObjectName(QStringLiteral("FlatEdit1"));
    FlatEdit1->setMaxLength(50);
    grid->addWidget(FlatEdit1, 0, 1);
    label(1, QStringLiteral("名     称："));
    FlatEdit2 = new QLineEdit(GroupBox1);
    FlatEdit2->setObjectName(QStringLiteral("FlatEdit2"));
    FlatEdit2->setMaxLength(50);
    grid->addWidget(FlatEdit2, 1, 1);
    label(2, QStringLiteral("备        注："));
    auto* memo = new widgets::DBMemo(GroupBox1);
    memo->setMaxLength(200);
    FlatMemo1 = memo;
    FlatMemo1->setObjectName(QStringLiteral("FlatMemo1"));
    FlatMemo1->setFixedHeight(80);
    grid->addWidget(FlatMemo1, 2, 1);
    GroupBox1->setMinimumWidth(340);

    // The edit-mode 保存 stands where the add-mode one does.
    editbutton = new QToolButton(this);
    editbutton->setObjectName(QStringLiteral("editbutton"));
    editbutton->setText(SpeedButton1->text());
    editbutton->setIcon(SpeedButton1->icon());
    editbutton->setToolButtonStyle(SpeedButton1->toolButtonStyle());
    editbutton->setAutoRaise(true);
    // The edit button goes right after SpeedButton1 in the first box layout found that holds it;
    // if no layout holds it, the button is not placed in any row.
    for (QBoxLayout* row : layout()->findChildren<QBoxLayout*>())
        if (const int at = row->indexOf(SpeedButton1); at >= 0) {
            row->insertWidget(at + 1, editbutton);
            break;
        }

    // The filter goes on each child widget present at this point, the memo included, so Enter
    // there moves the focus on instead of starting a new line.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
}

bool Tbmszeditform::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        bool consumed = false;
        // Only key presses on widgets reach FormKeyPress; if the call does not complete, consumed
        // stays false and the event goes on to the base filter.
        os::guarded([&] { consumed = FormKeyPress(static_cast<QWidget*>(watched), static_cast<QKeyEvent*>(event)->key()); });
        if (consumed)
            return true;
    }
    return Tbaseeditform::eventFilter(watched, event);
}

bool Tbmszeditform::FormKeyPress(QWidget* control, int key)
{
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    Q_UNUSED(control);
    focusNextChild();
    return true;
}

bool Tbmszeditform::nameGiven()
{
    if (!FlatEdit2->text().trimmed().isEmpty())
        return true;
    os::messageBox(QStringLiteral("名称不能为空，请名称。"), QStringLiteral("提示"), os::Icon::Information, os::Ok | os::Cancel, os::Ok);
    FlatEdit2->setFocus();
    return false;
}

void Tbmszeditform::writeRow(db::Query& list)
{
    // The catch leaves no half-written insert or edit pending on the shared list, and the rethrow
    // stops the caller before it clears the boxes.
    try {
        list.fieldByName(QStringLiteral("fcode")).setAsString(FlatEdit1->text().trimmed());
        list.fieldByName(QStringLiteral("fname")).setAsString(FlatEdit2->text().trimmed());
        list.fieldByName(QStringLiteral("fnotes")).setAsString(FlatMemo1->toPlainText().trimmed());
        list.post();
    } catch (...) {
        if (list.isEditing())
            list.cancel();
        throw;
    }
}

db::Query* Tbmszeditform::openList()
{
    db::Query* list = DM ? DM->Qdepartment : nullptr;
    if (list && !list->isActive())
        list->open();
    return list;
}

void Tbmszeditform::SpeedButton1Click()
{
    // The list is opened only after the name check passes; a missing data module gives nullptr and
    // also ends the save here.
    db::Query* opened = nameGiven() ? openList() : nullptr;
    if (!opened)
        return;
    db::Query& list = *opened;
    list.append();
    writeRow(list);  // the salesman stored stays the current row
    // Reached only after a successful post, so a refused write keeps the typed salesman in the
    // boxes.
    FlatEdit1->clear();
    FlatEdit2->clear();
    FlatMemo1->clear();
    FlatEdit1->setFocus();
}

void Tbmszeditform::editbuttonClick()
{
    db::Query* opened = nameGiven() ? openList() : nullptr;
    // The range check also stops the save when the list holds fewer rows than when the dialog
    // opened.
    if (!opened || row_ < 0 || row_ >= opened->recordCount())
        return;
    db::Query& list = *opened;
    list.moveTo(row_);
    list.edit();
    writeRow(list);
}
