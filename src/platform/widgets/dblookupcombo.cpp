/*
 * Shows a record's key field in a line edit as the text of a matching row from a second dataset,
 * with that dataset's rows in a drop-down of columns (LookupListModel) or, in DBTreePicker, a
 * tree. The field link calls load, which finds the key's row through rowOfKey and shows its
 * display text. Typing goes through userEdited, which starts an edit, sets typed_ and moves the
 * list to the first row whose text begins with the input. commitTyped later turns the text into a
 * key through rowOfText and writes it with storeValue. While the popup is open it sends its keys
 * back to the box and reports a choice through chosen, which leads to choose(row). The text and
 * key indexes are built on first use and dropped by listChanged whenever the list's rows change.
 */
#include "platform/widgets/dblookupcombo.h"

#include "platform/os/guarded.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScreen>
#include <QStandardItemModel>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

namespace widgets {

// --- LookupListModel ------------------------------------------------------------------------

LookupListModel::LookupListModel(QObject* parent) : QAbstractTableModel(parent) {}

void LookupListModel::setList(db::Query* list, const QList<ListColumn>& columns)
{
    // Clearing the cached field positions makes data() look them up again for the new list and
    // columns on its next call.
    beginResetModel();
    list_ = list;
    columns_ = columns;
    fieldIndex_.clear();
    endResetModel();
}

void LookupListModel::reset()
{
    // Views read the row count and cells again, and the field positions are resolved afresh,
    // because the list's rows or layout may have changed since the last read.
    beginResetModel();
    fieldIndex_.clear();
    endResetModel();
}

int LookupListModel::rowCount(const QModelIndex& parent) const
{
    // Only top-level rows exist (a flat table); with no list, or a list that is not open, the
    // model is empty.
    return parent.isValid() || !list_ || !list_->isActive() ? 0 : list_->recordCount();
}

int LookupListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant LookupListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !list_ || role != Qt::DisplayRole)
        return {};
    // Field positions are resolved lazily and cached through a const_cast, since data() is const;
    // a size mismatch means setList or reset cleared them. A column whose field the list lacks
    // caches -1 and shows nothing.
    if (fieldIndex_.size() != columns_.size()) {
        auto* self = const_cast<LookupListModel*>(this);
        self->fieldIndex_.clear();
        for (const ListColumn& c : columns_)
            self->fieldIndex_ << list_->fieldIndex(c.field);
    }
    // A column past the cached positions also yields -1, so it shows an empty cell instead of
    // reading outside the list.
    const int fi = fieldIndex_.value(index.column(), -1);
    return fi < 0 ? QVariant() : QVariant(list_->displayTextAt(index.row(), fi));
}

QVariant LookupListModel::headerData(int section, Qt::Orientation o, int role) const
{
    // Captions come from the columns; other roles, vertical headers and sections past the column
    // list fall back to the base class.
    if (o == Qt::Horizontal && role == Qt::DisplayRole && section < columns_.size())
        return columns_[section].caption;
    return QAbstractTableModel::headerData(section, o, role);
}

// --- LookupPopup ----------------------------------------------------------------------------

LookupPopup::LookupPopup(QWidget* box) : QFrame(box, Qt::Popup), box_(box)
{
    setFrameShape(QFrame::Box);
    // The popup's window hands its focus object, and with it input-method text, to the box.
    setFocusProxy(box);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    view_ = new QTreeView(this);
    view_->setObjectName(QStringLiteral("lookupList"));
    // The list never takes focus, so the box keeps the keyboard focus and its text cursor while
    // the popup is open.
    view_->setFocusPolicy(Qt::NoFocus);
    view_->setRootIsDecorated(false);
    view_->setUniformRowHeights(true);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setAllColumnsShowFocus(true);
    layout->addWidget(view_);
    // Keys that reach the view itself go through handleKey first.
    view_->installEventFilter(this);
    connect(view_, &QTreeView::clicked, this, [this](const QModelIndex& i) { choose(i); });
}

void LookupPopup::choose(const QModelIndex& index)
{
    // choosing_ stays true while chosen is handled, so the hide a handler performs does not also
    // emit dismissed; the rollback resets it on any exit.
    QScopedValueRollback<bool> choosing(choosing_, true);
    Q_EMIT chosen(index);
}

bool LookupPopup::handleKey(QKeyEvent* k)
{
    switch (k->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (view_->currentIndex().isValid()) {
            choose(view_->currentIndex());
            return true;
        }
        // No row stands for the text: the list closes and the box takes Enter as it would
        // with the list closed.
        [[fallthrough]];
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
        // Tab chooses the highlighted row before moving on; Backtab, and Enter or Tab with no
        // highlighted row, only close the list.
        if (k->key() == Qt::Key_Tab && view_->currentIndex().isValid())
            choose(view_->currentIndex());
        else
            hide();
        // The box moves on as Tab does (a grid's cell editor to the next cell), or takes Enter.
        QPointer<QWidget> box(box_);
        if (box) {
            QKeyEvent again(k->type(), k->key(), k->modifiers(), k->text());
            QApplication::sendEvent(box, &again);
        }
        return true;
    }
    case Qt::Key_Escape:
    case Qt::Key_F4:
        hide();
        return true;
    case Qt::Key_Home:
    case Qt::Key_End:
        // Any modifier other than the keypad flag means text editing, so such keys go to the box.
        if (k->modifiers() & ~Qt::KeypadModifier) {
            QApplication::sendEvent(box_, k);  // Shift+Home selects text in the box
            return true;
        }
        // The list goes to its first or last row, also from no highlighted row (where the
        // view's own move would stop at the first).
        if (const int rows = view_->model() ? view_->model()->rowCount() : 0; rows > 0) {
            // With 5 rows, End goes to row 4 and Home to row 0. The index has no parent, so in a
            // tree these are the first and last top-level nodes.
            const QModelIndex end = view_->model()->index(k->key() == Qt::Key_End ? rows - 1 : 0, 0);
            view_->setCurrentIndex(end);
            view_->scrollTo(end);
        }
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // Plain arrows and paging return false so that they move the list; with Alt they close it.
        if (!(k->modifiers() & Qt::AltModifier))
            return false;  // the list moves
        hide();
        return true;
    default:
        // Typing goes on in the box.
        QApplication::sendEvent(box_, k);
        return true;
    }
}

bool LookupPopup::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::KeyPress: {
        auto* k = static_cast<QKeyEvent*>(e);
        if (forwarding_) {
            // The list ignored the key (Down on its last row) and Qt hands it on to its parent,
            // this popup: the highlight stays where it is.
            k->accept();
            return true;
        }
        // Keys that handleKey leaves to the list are sent to the view with forwarding_ set. A key
        // the view ignores and that comes back here is then swallowed instead of going through
        // handleKey again.
        if (!handleKey(k)) {
            QScopedValueRollback<bool> forwarding(forwarding_, true);
            QApplication::sendEvent(view_, k);
        }
        return true;
    }
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
        // The box decides on overrides (its typing keys are no shortcuts) and takes the text.
        QApplication::sendEvent(box_, e);
        return true;
    default:
        return QFrame::event(e);
    }
}

bool LookupPopup::eventFilter(QObject* o, QEvent* e)
{
    // Keys that event() forwards also pass here and are again left to the list, since handleKey
    // returns false for them.
    if (o == view_ && e->type() == QEvent::KeyPress)
        return handleKey(static_cast<QKeyEvent*>(e));
    return QFrame::eventFilter(o, e);
}

void LookupPopup::hideEvent(QHideEvent* e)
{
    QFrame::hideEvent(e);
    // Any hide outside a choice (Esc, Tab, Alt+arrow, a click outside the popup, closeUp(false))
    // reports a dismissal.
    if (!choosing_)
        Q_EMIT dismissed();
}

// --- DBLookupCombo --------------------------------------------------------------------------

DBLookupCombo::DBLookupCombo(QWidget* parent) : QLineEdit(parent)
{
    listModel_ = new LookupListModel(this);
    // The field link asks the box to show the field through load and to store pending typing
    // through commitTyped.
    link_.onLoad = [this](db::Field* f) { load(f); };
    link_.onStore = [this](db::Field&) { commitTyped(); };
    QAction* button = addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
    button->setObjectName(QStringLiteral("dropDownButton"));
    connect(button, &QAction::triggered, this, [this] {
        if (isDroppedDown())
            closeUp(false);
        else
            dropDown();
    });
    connect(this, &QLineEdit::textEdited, this, &DBLookupCombo::userEdited);
    // Enter commits the typed text through updateRecord, inside os::guarded.
    connect(this, &QLineEdit::returnPressed, this, [this] { os::guarded([this] { updateRecord(); }); });
}

void DBLookupCombo::setListSource(db::Query* list)
{
    // Only this box's connections to the previous list are removed.
    if (list_)
        disconnect(list_, nullptr, this, nullptr);
    list_ = list;
    listChanged();
    if (list_) {
        for (auto signal : {&db::Query::rowInserted, &db::Query::rowRemoved, &db::Query::rowChanged})
            connect(list_, signal, this, [this] { listChanged(); });
        // A full reset also makes the popup model read again. Unless the user has an unsaved
        // change, the box reloads its text, which depends on the list's rows.
        connect(list_, &db::Query::rowsReset, this, [this] {
            listChanged();
            listModel_->reset();
            if (!link_.modified() && link_.dataSource())
                link_.reload();
        });
    }
    listModel_->setList(list_, columns_);
    // Reloading looks the field's key up in the new list.
    link_.reload();
}

void DBLookupCombo::setColumns(const QList<ListColumn>& columns)
{
    columns_ = columns;
    listModel_->setList(list_, columns_);
}

void DBLookupCombo::setDataReadOnly(bool on)
{
    readOnly_ = on;
    // The flag blocks edits and the drop-down; QLineEdit's own read-only state stops typing.
    setReadOnly(on);
}

QVariant DBLookupCombo::listValue(int row, const QString& field) const
{
    // Gives Null for an out-of-range row or a field the list lacks.
    if (!list_ || row < 0 || row >= list_->recordCount())
        return {};
    const int fi = list_->fieldIndex(field);
    return fi < 0 ? QVariant() : list_->valueAt(row, fi);
}

void DBLookupCombo::listChanged()
{
    // The indexes are only marked stale and emptied; the next lookup rebuilds them.
    textIndexed_ = false;
    keyIndexed_ = false;
    textIndex_.clear();
    keyIndex_.clear();
}

int DBLookupCombo::findRowByKey(const QVariant& key) const
{
    if (!list_ || !list_->isActive())
        return -1;
    const QString k = keyText(key);
    // Keys are compared in their keyText form; an empty form matches no row.
    if (k.isEmpty())
        return -1;
    if (!keyIndexed_) {
        const int fi = list_->fieldIndex(keyField());
        if (fi < 0)
            return -1;
        const int n = list_->recordCount();
        keyIndex_.reserve(n);
        // Walking backwards lets an earlier row overwrite a later one with the same key: rows 2
        // and 7 both keyed "A" leave "A" mapped to 2.
        for (int r = n - 1; r >= 0; --r)
            keyIndex_.insert(keyText(list_->valueAt(r, fi)), r);  // the first row of a key stays
        keyIndexed_ = true;
    }
    return keyIndex_.value(k, -1);
}

int DBLookupCombo::rowOfKey(const QVariant& key) const
{
    // Several rows may share a key (a name): the one the list stands on, when it is one of them,
    // is the one chosen.
    const int current = listRow();
    const int fi = current >= 0 ? list_->fieldIndex(keyField()) : -1;
    // A current row past recordCount, or a current row with a different key, falls back to the
    // index lookup.
    if (fi >= 0 && current < list_->recordCount() && !keyText(key).isEmpty()
        && keyText(list_->valueAt(current, fi)) == keyText(key))
        return current;
    return findRowByKey(key);
}

int DBLookupCombo::rowOfText(const QString& text) const
{
    const int current = listRow();
    const int fi = current >= 0 ? list_->fieldIndex(displayField_) : -1;
    // The comparison is case-folded and exact: with the current row showing "Paris", the text
    // "paris" keeps that row even when another row reads the same.
    if (fi >= 0 && current < list_->recordCount() && !text.isEmpty()
        && list_->displayTextAt(current, fi).toCaseFolded() == text.toCaseFolded())
        return current;
    return findRowByText(text, false);
}

int DBLookupCombo::findRowByText(const QString& text, bool prefix) const
{
    if (!list_ || !list_->isActive() || text.isEmpty())
        return -1;
    if (!textIndexed_) {
        const int fi = list_->fieldIndex(displayField_);
        if (fi < 0)
            return -1;
        const int n = list_->recordCount();
        textIndex_.reserve(n);
        for (int r = 0; r < n; ++r)
            textIndex_.append({list_->displayTextAt(r, fi).toCaseFolded(), r});
        // Pairs sort by folded text, then by row, so equal texts stand in row order.
        std::sort(textIndex_.begin(), textIndex_.end());
        textIndexed_ = true;
    }
    // The matches stand together in the sorted index; the first row among them is the answer.
    const QString wanted = text.toCaseFolded();
    // Example: for the index (apple,3), (apricot,1), (banana,0), the prefix "ap" starts at apple
    // and covers apple and apricot, giving row 1; the exact text "ap" stops at apple and gives -1.
    auto it = std::lower_bound(textIndex_.cbegin(), textIndex_.cend(), wanted,
                               [](const std::pair<QString, int>& e, const QString& t) { return e.first < t; });
    int row = -1;
    for (; it != textIndex_.cend(); ++it) {
        if (prefix ? !it->first.startsWith(wanted) : it->first != wanted)
            break;
        // A prefix can match several different texts, so the smallest row is kept instead of the
        // first one in sort order.
        if (row < 0 || it->second < row)
            row = it->second;
    }
    return row;
}

void DBLookupCombo::load(db::Field* f)
{
    // Loading discards any pending typing.
    typed_ = false;
    if (!link_.dataSource())
        return;  // unbound: the box keeps its own text
    // Typed text is stored as it stands: it stops at the field's width.
    setMaxLength(maxLengthFor(freeText_ ? textWidth(f) : 0));
    if (!f || f->isNull()) {
        setText(QString());
        return;
    }
    // A key found in the list shows that row's display text. A key the list lacks shows the raw
    // value only when the key field is the display field (or no display field is set); otherwise
    // the box is emptied.
    const int row = rowOfKey(f->value());
    if (row >= 0) {
        setText(list_->displayTextAt(row, list_->fieldIndex(displayField_)));
    } else if (keyField().compare(displayField_, Qt::CaseInsensitive) == 0 || displayField_.isEmpty()) {
        setText(f->asString());
    } else {
        setText(QString());
    }
}

QVariant DBLookupCombo::value() const
{
    if (link_.dataSource()) {
        db::Field* f = link_.field();
        return f ? f->value() : QVariant();
    }
    return unboundValue_;
}

void DBLookupCombo::setValue(const QVariant& v)
{
    const int row = rowOfKey(v);
    // unboundValue_ keeps the value even when no row has it, so Esc and rejected typing can bring
    // it back.
    unboundValue_ = v;
    if (row >= 0) {
        list_->moveTo(row);
        setText(list_->displayTextAt(row, list_->fieldIndex(displayField_)));
    } else {
        setText(v.isNull() ? QString() : v.toString());
    }
    typed_ = false;
}

int DBLookupCombo::listRow() const { return list_ && list_->isActive() ? list_->recNo() : -1; }

bool DBLookupCombo::startEdit()
{
    // Returns false when the box is read-only, or when the bound source refuses the edit, in which
    // case the field is loaded again. An unbound box can always edit.
    if (readOnly_)
        return false;
    if (!link_.dataSource())
        return true;
    link_.setModified(true);
    if (!link_.edit()) {
        link_.reload();
        return false;
    }
    link_.setModified(true);
    return true;
}

void DBLookupCombo::storeValue(const QVariant& v)
{
    if (link_.dataSource()) {
        if (db::Field* f = link_.field()) {
            // Null clears the field; otherwise the key is written.
            if (v.isNull())
                f->clear();
            else
                f->setValue(v);
        }
        // The box then loads what the field now holds, so it shows the display text of the stored
        // key.
        link_.setModified(false);
        load(link_.field());
    } else {
        unboundValue_ = v;
    }
    typed_ = false;
    Q_EMIT valueChanged();
}

void DBLookupCombo::userEdited(const QString& typedText)
{
    // The first edit of a round starts the record edit. If starting it changed the box's text, the
    // typed text and cursor position are put back.
    const int cursor = cursorPosition();
    if (!typed_) {
        if (!startEdit())
            return;
        if (text() != typedText) {
            setText(typedText);
            setCursorPosition(cursor);
        }
    }
    typed_ = true;
    // The list follows the typing: with "ap", rows apricot (1) and apple (3) move the list to row
    // 1; it stays where it is when nothing matches.
    const int row = findRowByText(typedText, true);
    if (row >= 0 && list_->recNo() != row)
        list_->moveTo(row);
    if (dropOnType_ && !typedText.isEmpty() && !isDroppedDown())
        dropDown();
    if (isDroppedDown())
        popup_->view()->setCurrentIndex(popupIndexOfRow(row));  // none when no row begins so
}

bool DBLookupCombo::choose(int row)
{
    // Out-of-range rows, or a refused edit, leave everything unchanged and return false.
    if (!list_ || row < 0 || row >= list_->recordCount())
        return false;
    if (!startEdit())
        return false;
    list_->moveTo(row);
    setText(list_->displayTextAt(row, list_->fieldIndex(displayField_)));
    storeValue(listValue(row, keyField()));
    return true;
}

void DBLookupCombo::commitTyped()
{
    if (!typed_)
        return;
    const QString t = text();
    // Whitespace-only text counts as empty: with allowClear the value becomes Null, otherwise the
    // stored value is shown again.
    if (t.trimmed().isEmpty()) {
        if (allowClear_) {
            storeValue(QVariant());
        } else {
            link_.reload();
            typed_ = false;
        }
        return;
    }
    // An exact, case-folded match stores that row's key; with freeText, unmatched text is stored
    // as typed.
    const int row = rowOfText(t);
    if (row >= 0) {
        list_->moveTo(row);
        storeValue(listValue(row, keyField()));
    } else if (freeText_) {
        storeValue(t);
    } else {
        // Only rows of the list may be chosen: show the stored value again.
        if (link_.dataSource())
            link_.reload();
        else
            setValue(unboundValue_);
        typed_ = false;
    }
}

void DBLookupCombo::updateRecord()
{
    if (typed_)
        commitTyped();
}

LookupPopup* DBLookupCombo::popup()
{
    if (!popup_) {
        // The popup is created on first use, with the box as its parent.
        popup_ = new LookupPopup(this);
        connect(popup_, &LookupPopup::chosen, this, [this](const QModelIndex& i) {
            // The row is read before the popup hides. The hide happens while choosing_ is set, so
            // only closedUp is reported, carrying whether choose succeeded.
            const int row = rowOfPopupIndex(i);
            popup_->hide();
            bool ok = false;
            os::guarded([&] { ok = choose(row); });
            Q_EMIT closedUp(ok);
        });
        connect(popup_, &LookupPopup::dismissed, this, [this] { Q_EMIT closedUp(false); });
    }
    return popup_;
}

void DBLookupCombo::preparePopup()
{
    LookupPopup* p = popup();
    // The flat model is attached only when it is missing. Resetting it makes the view read rows
    // that may have changed since the last opening.
    if (p->view()->model() != listModel_)
        p->view()->setModel(listModel_);
    listModel_->reset();
    bool captions = false;
    for (const ListColumn& c : columns_)
        captions = captions || !c.caption.isEmpty();
    p->view()->setHeaderHidden(!captions);
}

// In the flat list, a popup row is the list row.
int DBLookupCombo::rowOfPopupIndex(const QModelIndex& index) const { return index.row(); }

QModelIndex DBLookupCombo::popupIndexOfRow(int row) const
{
    return row >= 0 ? listModel_->index(row, 0) : QModelIndex();
}

bool DBLookupCombo::isDroppedDown() const { return popup_ && popup_->isVisible(); }

void DBLookupCombo::dropDown()
{
    // The list does not open when already open, with no list, when read-only, when the bound
    // source cannot be modified, or when canDropDown refuses.
    if (isDroppedDown() || !list_ || readOnly_)
        return;
    if (link_.dataSource() && !link_.canModify())
        return;
    if (canDropDown && !canDropDown())
        return;
    preparePopup();
    LookupPopup* p = popup();
    QTreeView* v = p->view();
    const QFontMetrics fm(font());
    int width = 0;
    for (int c = 0; c < columns_.size(); ++c) {
        // Each column is widthChars average characters wide (12 when unset), plus 12 pixels: at a
        // 7-pixel average, 20 characters give 152.
        const int w = columns_[c].widthChars > 0 ? fm.averageCharWidth() * columns_[c].widthChars + 12
                                                 : fm.averageCharWidth() * 12 + 12;
        v->setColumnWidth(c, w);
        width += w;
    }
    // The popup is 24 pixels wider than its columns, and at least as wide as the box.
    width = qMax(width + 24, this->width());
    const int rowHeight = fm.height() + 6;
    // Height fits dropDownRows_ rows plus a header row when the header shows: 10 rows at 20 pixels
    // with a header give 20*11+6 = 226.
    const int height = rowHeight * (dropDownRows_ + (v->isHeaderHidden() ? 0 : 1)) + 6;
    QPoint pos = mapToGlobal(QPoint(0, this->height()));
    if (QScreen* s = screen()) {
        const QRect avail = s->availableGeometry();
        // The popup opens above the box when it would pass the screen's bottom, and shifts left to
        // stay within the screen's right edge.
        if (pos.y() + height > avail.bottom())
            pos.setY(mapToGlobal(QPoint(0, 0)).y() - height);
        pos.setX(qMin(pos.x(), avail.right() - width));
    }
    p->setGeometry(QRect(pos, QSize(width, height)));
    // The list opens on the row the box stands for; with nothing chosen, at its top.
    const int row = typed_ ? findRowByText(text(), true) : rowOfKey(value());
    const QModelIndex current = row >= 0 || typed_ ? popupIndexOfRow(row) : v->model()->index(0, 0);
    v->setCurrentIndex(current);
    if (current.isValid())
        v->scrollTo(current);
    else
        v->scrollToTop();
    p->show();
    // Focus stays in the box, so typing goes on there.
    setFocus();
}

void DBLookupCombo::closeUp(bool accept)
{
    if (!isDroppedDown())
        return;
    // Accepting with a highlighted row goes the same way as a click; otherwise the list just
    // closes.
    if (accept && popup_->view()->currentIndex().isValid()) {
        Q_EMIT popup_->chosen(popup_->view()->currentIndex());
        return;
    }
    popup_->hide();
}

void DBLookupCombo::keyPressEvent(QKeyEvent* e)
{
    const bool alt = e->modifiers() & Qt::AltModifier;
    if ((e->key() == Qt::Key_Down && alt) || e->key() == Qt::Key_F4) {
        dropDown();
        e->accept();
        return;
    }
    if (e->key() == Qt::Key_Delete && (e->modifiers() & Qt::ControlModifier)) {
        // Ctrl+Delete clears only with allowClear and an edit granted, but the key is consumed
        // either way.
        if (allowClear_ && startEdit()) {
            setText(QString());
            os::guarded([this] { storeValue(QVariant()); });
        }
        e->accept();
        return;
    }
    // Esc with pending typing shows the stored value again; without typing, Esc goes on to
    // QLineEdit.
    if (e->key() == Qt::Key_Escape && typed_) {
        if (link_.dataSource())
            link_.reload();
        else
            setValue(unboundValue_);
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void DBLookupCombo::focusOutEvent(QFocusEvent* e)
{
    QLineEdit::focusOutEvent(e);
    // Typing is committed only when leavesControl reports that focus leaves the control and the
    // list is closed.
    if (!leavesControl(e, this) || isDroppedDown())
        return;
    if (typed_)
        os::guarded([this] { updateRecord(); });
}

void DBLookupCombo::mouseDoubleClickEvent(QMouseEvent* e)
{
    QLineEdit::mouseDoubleClickEvent(e);
    Q_EMIT doubleClicked();
}

// --- DBTreePicker ---------------------------------------------------------------------------

DBTreePicker::DBTreePicker(QWidget* parent) : DBLookupCombo(parent)
{
    tree_ = new QStandardItemModel(this);
    // Tree picker defaults: fID keys, fName shown, 15 rows, and only rows of the list may be
    // chosen.
    keyField_ = QStringLiteral("fID");
    displayField_ = QStringLiteral("fName");
    dropDownRows_ = 15;
    setFreeText(false);
}

void DBTreePicker::preparePopup()
{
    LookupPopup* p = popup();
    QList<ListColumn> cols = columns_;
    // Without columns, the tree shows the display field 30 characters wide.
    if (cols.isEmpty())
        cols << ListColumn{displayField_, QString(), 30};
    if (list_)
        buildCodedTree(*tree_, *list_, keyField(), parentField_, cols);
    if (p->view()->model() != tree_)
        p->view()->setModel(tree_);
    p->view()->setRootIsDecorated(true);
    p->view()->setHeaderHidden(true);
    p->view()->expandAll();
}

int DBTreePicker::rowOfPopupIndex(const QModelIndex& index) const
{
    // Any column of a node maps to its column 0, where RowRole holds the list row; a node without
    // one gives -1.
    const QModelIndex first = index.sibling(index.row(), 0);
    const QVariant r = first.data(RowRole);
    return r.isValid() ? r.toInt() : -1;
}

QModelIndex DBTreePicker::popupIndexOfRow(int row) const
{
    if (row < 0)
        return {};
    // A recursive search from the first top-level node finds the node of a list row at any depth.
    const QModelIndexList hits =
        tree_->match(tree_->index(0, 0), RowRole, row, 1, Qt::MatchExactly | Qt::MatchRecursive);
    return hits.isEmpty() ? QModelIndex() : hits.first();
}

}  // namespace widgets
