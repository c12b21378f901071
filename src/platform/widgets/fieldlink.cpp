/*
 * Connects a control to one field of a data source. The control supplies onLoad and onStore; a
 * link calls onLoad when the source's data, current row, record or state changes, and onStore when
 * pending input is written. Attached links sit in a process-wide registry keyed by source, next to
 * a list of other pending input, so updateRecord() can write all input of one source before a
 * post. beginUserChange() marks input pending, and store() writes it.
 */
#include "platform/widgets/fieldlink.h"

#include "platform/db/connection.h"
#include "platform/os/guarded.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHash>
#include <QMetaMethod>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>

namespace widgets {

namespace {
// Holds the links of each data source. attach() inserts a link, and detach() or the source's
// destroyed handler removes it, so updateRecord() finds a source's links here.
QMultiHash<db::DataSource*, FieldLink*>& registry()
{
    static QMultiHash<db::DataSource*, FieldLink*> links;
    return links;
}
}  // namespace

FieldLink::FieldLink(QObject* parent) : QObject(parent) {}

FieldLink::~FieldLink() { detach(); }

// Setting the same source again does nothing, so no connection is made twice. Otherwise the old
// connections go before the new ones are made.
void FieldLink::setDataSource(db::DataSource* source)
{
    if (source_ == source)
        return;
    detach();
    source_ = source;
    attach();
    reload();
}

void FieldLink::setFieldName(const QString& name)
{
    fieldName_ = name;
    reload();
}

db::Query* FieldLink::dataSet() const { return source_ ? source_->dataSet() : nullptr; }

db::Field* FieldLink::field() const
{
    db::Query* q = dataSet();
    if (!q || !q->isActive() || fieldName_.isEmpty())
        return nullptr;
    return q->findField(fieldName_);
}

bool FieldLink::editing() const
{
    db::Query* q = dataSet();
    return q && q->isEditing();
}

// The field must exist, be writable and be of Kind::Data. The dataset must also already be
// editing, or the source must start edits itself (autoEdit).
bool FieldLink::canModify() const
{
    db::Field* f = field();
    if (!f || f->isReadOnly() || f->kind() != db::Field::Kind::Data)
        return false;
    return editing() || source_->autoEdit();
}

bool FieldLink::edit()
{
    if (!canModify())
        return false;
    if (editing())
        return true;
    return source_->edit();
}

void FieldLink::reload()
{
    modified_ = false;
    if (onLoad)
        onLoad(field());
}

// storing_ blocks re-entry. With no field or no onStore the change is dropped. If onStore throws,
// modified_ stays set, so the input remains pending for another try.
void FieldLink::store()
{
    if (!modified_ || storing_)
        return;
    db::Field* f = field();
    if (!f || !onStore) {
        modified_ = false;
        return;
    }
    if (!edit()) {
        reload();
        return;
    }
    // Makes onRecordChanged and onStateChanged ignore the signals the write itself may raise,
    // which would otherwise reload the control in the middle of the write.
    storing_ = true;
    try {
        onStore(*f);
    } catch (...) {
        storing_ = false;
        throw;
    }
    storing_ = false;
    modified_ = false;
    // Show the stored value as the field formats it (upper case, rounding, ...).
    if (onLoad)
        onLoad(field());
}

void FieldLink::attach()
{
    if (!source_)
        return;
    registry().insert(source_, this);
    connections_ << connect(source_, &db::DataSource::dataChanged, this, &FieldLink::reload);
    connections_ << connect(source_, &db::DataSource::currentChanged, this, &FieldLink::reload);
    connections_ << connect(source_, &db::DataSource::recordChanged, this, &FieldLink::onRecordChanged);
    connections_ << connect(source_, &db::DataSource::stateChanged, this, &FieldLink::onStateChanged);
    db::DataSource* source = source_;  // the QPointer is already empty when destroyed() arrives
    connections_ << connect(source_, &QObject::destroyed, this, [this, source] {
        registry().remove(source, this);
        connections_.clear();
        source_ = nullptr;
        reload();
    });
    // A data source that announces an imminent post lets the controls write first.
    const int signal = source_->metaObject()->indexOfSignal("updateRecord()");
    const int slot = metaObject()->indexOfSlot("flush()");
    // The signal is looked up at run time, so a source without one simply gets no connection.
    // DirectConnection runs flush() inside the emit, before the source continues.
    if (signal >= 0 && slot >= 0)
        connections_ << connect(source_, source_->metaObject()->method(signal), this,
                                metaObject()->method(slot), Qt::DirectConnection);
}

void FieldLink::detach()
{
    for (const auto& c : connections_)
        disconnect(c);
    connections_.clear();
    if (source_)
        registry().remove(source_.data(), this);
}

void FieldLink::flush() { store(); }

// A negative index means the whole record changed. Otherwise only this link's own field, or a
// missing field, reloads the control.
void FieldLink::onRecordChanged(int fieldIndex)
{
    if (storing_)
        return;
    db::Field* f = field();
    if (fieldIndex < 0 || !f || f->index() == fieldIndex)
        reload();
}

void FieldLink::onStateChanged()
{
    if (storing_)
        return;
    // Leaving the edit (post, cancel, close) shows the stored value; entering it keeps what
    // the user is typing.
    if (!editing() || !modified_)
        reload();
    Q_EMIT activeChanged(active());
}

namespace {
struct Pending {
    QPointer<QObject> owner;
    std::function<void()> flush;
};
QMultiHash<db::DataSource*, Pending>& pendingInputs()
{
    static QMultiHash<db::DataSource*, Pending> inputs;
    return inputs;
}
}  // namespace

void registerPendingInput(db::DataSource* source, QObject* owner, std::function<void()> flush)
{
    auto& all = pendingInputs();
    if (!all.contains(source))  // a later source at the same address must not inherit these
        QObject::connect(source, &QObject::destroyed, [source] { pendingInputs().remove(source); });
    all.insert(source, Pending{owner, std::move(flush)});
}

void unregisterPendingInput(db::DataSource* source, QObject* owner)
{
    auto& all = pendingInputs();
    // Visits only this source's entries, and drops entries whose owner is gone along the way.
    for (auto it = all.find(source); it != all.end() && it.key() == source;) {
        if (it->owner == owner || !it->owner)
            it = all.erase(it);
        else
            ++it;
    }
}

void updateRecord(db::DataSource* source)
{
    if (!source)
        return;
    // Works on copies, so a flush that registers or unregisters does not disturb the loop. Grid
    // editors are written before field links.
    const QList<Pending> pending = pendingInputs().values(source);
    for (const Pending& p : pending)
        if (p.owner && p.flush)
            p.flush();
    const QList<FieldLink*> links = registry().values(source);
    for (FieldLink* link : links)
        link->store();
}

// The first mark keeps onStateChanged from reloading while edit() enters the edit. It is set again
// because other signals from the edit may reload and clear it.
bool FieldLink::beginUserChange(bool readOnly)
{
    setModified(true);
    if (readOnly || !edit()) {
        reload();
        return false;
    }
    setModified(true);
    return true;
}

void FieldLink::storeKeepingInput(QWidget* control)
{
    os::guarded([this, control] {
        try {
            store();
        } catch (...) {
            if (control->isVisible()) {
                control->setFocus();
            } else {
                // Left by a switch of pages, which is still going on: its page comes back
                // once the switch is done.
                QTimer::singleShot(0, control, [control] {
                    showPagesOf(control);
                    if (control->isVisible())
                        control->setFocus();
                });
            }
            throw;
        }
    });
}

bool leavesControl(const QFocusEvent* event, const QWidget* control)
{
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason)
        return false;
    // Hidden with the focus (its page switched away): left, whoever takes the focus.
    if (!control->isVisible())
        return true;
    // By now the application's focus widget is the one taking the focus.
    const QWidget* next = QApplication::focusWidget();
    // Input stays pending only when the focus goes to a widget that contains the control.
    return !next || next == control || !next->isAncestorOf(control);
}

void showPagesOf(QWidget* control)
{
    // page is always the child of parent on the way up to the window, so each stack is switched to
    // the page that holds the control.
    for (QWidget *page = control, *parent = control->parentWidget(); parent && !page->isWindow();
         page = parent, parent = parent->parentWidget()) {
        auto* stack = qobject_cast<QStackedWidget*>(parent);
        if (!stack)
            continue;
        // A tab widget's pages lie on its stack; its tab bar follows only its own switch.
        auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget());
        if (tabs && tabs->indexOf(page) >= 0)
            tabs->setCurrentWidget(page);
        else
            stack->setCurrentWidget(page);
    }
}

int textWidth(const db::Field* f)
{
    // Only strings with a positive size count: a string of size 20 gives 20, a number gives 0.
    return f && f->dataType() == db::FieldType::String && f->size() > 0 ? f->size() : 0;
}

int textWidth(db::Connection& connection, const QString& table, const QString& column)
{
    if (!connection.isOpen())
        return 0;
    const db::TableInfo* t = connection.schema().table(table);
    const db::ColumnInfo* c = t ? t->column(column) : nullptr;
    return c && c->type.type == db::FieldType::String && c->type.size > 0 ? c->type.size : 0;
}

// 32767 is QLineEdit's default maximum, so width 0 means no limit.
int maxLengthFor(int width) { return width > 0 ? width : 32767; }

void FieldLink::storeNow()
{
    os::guarded([this] {
        try {
            store();
        } catch (...) {
            reload();
            throw;
        }
    });
}

}  // namespace widgets
