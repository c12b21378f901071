/*
 * Data-aware editing widgets, each tied to a dataset field through link_: onLoad puts the field's
 * value into the widget and onStore writes the widget's value back into the field. An editing
 * widget reacts to the first user change by marking the link modified and asking it to start an
 * edit, reloads the field when that fails, and stores on Enter, on leaving the control or at once
 * for single-step controls such as the check box, combo box and calendar. The loading_ flags and
 * signal blockers keep text set by onLoad from being taken for user input. DBText only shows the
 * field's display text.
 */
#include "platform/widgets/dbcontrols.h"

#include "platform/os/errors.h"
#include "platform/os/guarded.h"
#include "platform/os/text.h"

#include <QAction>
#include <QCalendarWidget>
#include <QFile>
#include <QFocusEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVBoxLayout>
#include <QSaveFile>
#include <QSignalBlocker>

namespace widgets {

namespace {

QString applyCase(const QString& text, CharCase c)
{
    switch (c) {
    case CharCase::Upper: return text.toUpper();
    case CharCase::Lower: return text.toLower();
    case CharCase::Normal: break;
    }
    return text;
}

// Writes text into a field: an empty text empties a field that is not a text field.
void storeText(db::Field& f, const QString& text)
{
    // A cleared date or number field becomes null instead of receiving an empty string; a string
    // field does take the empty text.
    if (text.isEmpty() && f.dataType() != db::FieldType::String)
        f.clear();
    else
        f.setAsString(text);
}

}  // namespace

// --- DBEdit ---------------------------------------------------------------------------------

DBEdit::DBEdit(QWidget* parent) : QLineEdit(parent)
{
    link_.onLoad = [this](db::Field* f) { load(f); };
    link_.onStore = [this](db::Field& f) { store(f); };
    connect(this, &QLineEdit::textEdited, this, &DBEdit::userEdited);
    connect(this, &QLineEdit::returnPressed, this, &DBEdit::commit);
    load(nullptr);
}

void DBEdit::setDataReadOnly(bool on)
{
    readOnly_ = on;
    applyReadOnly();
}

void DBEdit::applyReadOnly()
{
    db::Field* f = link_.field();
    // Calculated fields are also shown read-only, since a typed value could not be stored in them.
    QLineEdit::setReadOnly(readOnly_ || (f && (f->isReadOnly() || f->isCalculated())));
}

// While focused and editable the box shows asString(), the raw value for typing; otherwise it
// shows displayText(). The focus handlers reload so the box switches between the two.
void DBEdit::load(db::Field* f)
{
    if (!f) {
        setText(QString());
    } else if (hasFocus() && !isReadOnly()) {
        setText(f->asString());
    } else {
        setText(f->displayText());
    }
    setMaxLength(maxLengthFor(textWidth(f)));
    applyReadOnly();
}

void DBEdit::store(db::Field& f) { storeText(f, applyCase(text(), charCase_)); }

void DBEdit::userEdited(const QString& typedText)
{
    QString typed = applyCase(typedText, charCase_);
    const int cursor = cursorPosition();
    // Unbound, there is no field to edit; the case change made above is not applied either.
    if (!link_.dataSource())
        return;  // a plain box keeps what is typed
    if (readOnly_) {
        link_.reload();
        return;
    }
    if (!link_.modified()) {
        // Starting the edit may show the row again; what the user typed is put back after.
        link_.setModified(true);
        if (!link_.edit()) {
            link_.reload();
            return;
        }
        // Set again after edit(), which may have reloaded the field and cleared the flag; the text
        // check below then puts the typed text and cursor back.
        link_.setModified(true);
    }
    if (text() != typed) {
        setText(typed);
        setCursorPosition(cursor);
    }
}

void DBEdit::commit()
{
    // Enter without a change stores nothing.
    if (!link_.modified())
        return;
    link_.storeKeepingInput(this);
}

void DBEdit::focusInEvent(QFocusEvent* e)
{
    QLineEdit::focusInEvent(e);
    // Reloading on focus-in swaps the display text for the raw value, since load() tests
    // hasFocus().
    if (!link_.modified() && link_.active())
        link_.reload();
}

void DBEdit::focusOutEvent(QFocusEvent* e)
{
    QLineEdit::focusOutEvent(e);
    if (!leavesControl(e, this))
        return;
    if (link_.modified())
        commit();
    else if (link_.active())
        link_.reload();
}

void DBEdit::keyPressEvent(QKeyEvent* e)
{
    // Escape with a pending change reloads the field, dropping what was typed, and is consumed;
    // without a change it goes on to QLineEdit.
    if (e->key() == Qt::Key_Escape && link_.modified()) {
        link_.reload();
        selectAll();
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void DBEdit::mouseDoubleClickEvent(QMouseEvent* e)
{
    QLineEdit::mouseDoubleClickEvent(e);
    Q_EMIT doubleClicked();
}

// --- DBCurrencyEdit -------------------------------------------------------------------------

DBCurrencyEdit::DBCurrencyEdit(QWidget* parent) : DBEdit(parent)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

// The width is sized to -99999999.99 printed in the edit's own format, else the field's display
// format, else "0.00", so a column's largest amounts fit without scrolling.
QSize DBCurrencyEdit::minimumSizeHint() const
{
    QSize size = DBEdit::minimumSizeHint();
    const db::Field* f = link_.field();
    QString format = format_.isEmpty() && f ? f->displayFormat() : format_;
    if (format.isEmpty())
        format = QStringLiteral("0.00");
    const QString widest = db::formatNumber(-99999999.99, format);
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QMargins m = textMargins();
    const QSize text(fontMetrics().horizontalAdvance(widest) + m.left() + m.right() + 4, size.height());
    size.setWidth(qMax(size.width(), style()->sizeFromContents(QStyle::CT_LineEdit, &option, text, this).width()));
    return size;
}

QSize DBCurrencyEdit::sizeHint() const
{
    return DBEdit::sizeHint().expandedTo(minimumSizeHint());
}

void DBCurrencyEdit::load(db::Field* f)
{
    // Focused editing, null values and an empty format_ go through the normal load; otherwise the
    // text from DBEdit::load is replaced by the value printed with format_.
    if (!f || f->isNull() || (hasFocus() && !isReadOnly()) || format_.isEmpty()) {
        DBEdit::load(f);
        return;
    }
    DBEdit::load(f);
    if (f->dataType() == db::FieldType::Decimal)
        setText(db::formatNumber(f->asDecimal(), format_));
    else
        setText(db::formatNumber(f->asFloat(), format_));
}

void DBCurrencyEdit::store(db::Field& f)
{
    QString t = text().trimmed();
    // Group separators are removed before the check: "1,234.50" is stored as "1234.50"; the error
    // message quotes the text as typed.
    t.remove(QLatin1Char(','));
    if (t.isEmpty()) {
        f.clear();
        return;
    }
    bool ok = false;
    t.toDouble(&ok);
    if (!ok)
        throw os::Error(QStringLiteral("“%1”不是有效的数值").arg(text().trimmed()));
    f.setAsString(t);
}

// --- DBMemo ---------------------------------------------------------------------------------

DBMemo::DBMemo(QWidget* parent) : QPlainTextEdit(parent)
{
    link_.onLoad = [this](db::Field* f) {
        // loading_ makes userChanged ignore the textChanged that setPlainText emits.
        loading_ = true;
        setPlainText(f ? f->asString() : QString());
        loading_ = false;
        applyReadOnly();
    };
    link_.onStore = [this](db::Field& f) { storeText(f, toPlainText()); };
    connect(this, &QPlainTextEdit::textChanged, this, &DBMemo::userChanged);
}

void DBMemo::setDataReadOnly(bool on)
{
    readOnly_ = on;
    applyReadOnly();
}

void DBMemo::applyReadOnly()
{
    db::Field* f = link_.field();
    QPlainTextEdit::setReadOnly(readOnly_ || (f && f->isReadOnly()));
}

// Bound, the limit is the field's width; unbound, it is maxLength_. With a limit of 10, 12
// characters and the cursor at 7, the characters at 5 and 6 just typed are removed; when the
// cursor sits before the excess, the end of the text is cut instead.
void DBMemo::limitToWidth()
{
    // Input stops at the column's width: what goes beyond it is taken back where it was typed.
    const int width = link_.dataSource() ? textWidth(link_.field()) : maxLength_;
    const QString text = toPlainText();
    if (width <= 0 || text.size() <= width)
        return;
    const int excess = int(text.size()) - width;
    QTextCursor c = textCursor();
    const int end = c.position() >= excess ? c.position() : int(text.size());
    c.setPosition(end - excess);
    c.setPosition(end, QTextCursor::KeepAnchor);
    loading_ = true;
    c.removeSelectedText();
    loading_ = false;
    setTextCursor(c);
}

void DBMemo::userChanged()
{
    if (loading_)
        return;
    limitToWidth();
    // After the first change of an edit, later typing only passes through the width limit.
    if (!link_.dataSource() || link_.modified())
        return;  // a plain memo keeps what is typed
    const QString typed = toPlainText();
    const int cursor = textCursor().position();
    link_.setModified(true);
    if (!link_.edit()) {
        link_.reload();
        return;
    }
    link_.setModified(true);
    // As in DBEdit::userEdited, text changed by starting the edit is put back with the cursor
    // clamped to its length.
    if (toPlainText() != typed) {
        loading_ = true;
        setPlainText(typed);
        QTextCursor c = textCursor();
        c.setPosition(qMin(cursor, int(typed.size())));
        setTextCursor(c);
        loading_ = false;
    }
}

void DBMemo::focusOutEvent(QFocusEvent* e)
{
    QPlainTextEdit::focusOutEvent(e);
    if (!leavesControl(e, this))
        return;
    if (link_.modified())
        link_.storeKeepingInput(this);
}

// --- DBCheckBox -----------------------------------------------------------------------------

DBCheckBox::DBCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent)
{
    link_.onLoad = [this](db::Field* f) {
        // Blocks signals so that showing the field's value does not emit toggled; a null field
        // shows unchecked.
        QSignalBlocker block(this);
        setChecked(f && !f->isNull() && f->asBoolean());
    };
    link_.onStore = [this](db::Field& f) { f.setAsBoolean(isChecked()); };
}

void DBCheckBox::nextCheckState()
{
    // A read-only box ignores clicks and keys, so its state does not change.
    if (readOnly_)
        return;
    link_.setModified(true);
    // The edit is started before the box toggles, so a refused edit leaves it showing the stored
    // value.
    if (!link_.edit()) {
        link_.reload();
        return;
    }
    QCheckBox::nextCheckState();
    link_.setModified(true);
    link_.storeNow();
}

// --- DBDateEdit -----------------------------------------------------------------------------

DBDateEdit::DBDateEdit(QWidget* parent) : DBEdit(parent)
{
    // Takes at most ten digits and hyphens while typing, enough for both formats the error in
    // typedDate names; whether the text is a date is checked only when it is used.
    static const QRegularExpression typed(QStringLiteral("[0-9-]{0,10}"));
    setValidator(new QRegularExpressionValidator(typed, this));
    setPlaceholderText(QString());
    QAction* drop = addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
    drop->setObjectName(QStringLiteral("acCalendar"));
    drop->setToolTip(QStringLiteral("选择日期"));
    connect(drop, &QAction::triggered, this, &DBDateEdit::showCalendar);
    // Unbound, Enter takes the typed date at once (bound, the link writes it).
    connect(this, &QLineEdit::returnPressed, this, [this] {
        if (!link_.dataSource())
            take();
    });
}

QDate DBDateEdit::typedDate() const
{
    const QString t = text().trimmed();
    // An empty box means no date and returns an invalid QDate without an error.
    if (t.isEmpty())
        return {};
    const QDate d = os::parseTypedDate(t);
    if (!d.isValid())
        throw os::Error(QStringLiteral("“%1”不是有效的日期，请按“2026-12-01”或“20261201”的格式输入。").arg(t));
    return d;
}

void DBDateEdit::load(db::Field* f)
{
    DBEdit::load(f);
    // date_ follows the field so that dateChanged fires only on a real change; the text is then
    // overwritten with os::formatDate in place of the display text.
    date_ = f && !f->isNull() ? f->asDate() : QDate();
    setText(os::formatDate(date_));
}

void DBDateEdit::store(db::Field& f)
{
    const QDate d = typedDate();
    if (d.isValid())
        f.setAsDate(d);
    else
        f.clear();
    // Shows the stored date in standard form and emits dateChanged when it differs from the last
    // one.
    setDate(d);
}

void DBDateEdit::setDate(const QDate& d)
{
    setText(os::formatDate(d));
    // The text is refreshed even when the date is the same, so "20261201" is rewritten in
    // os::formatDate's form.
    if (d == date_)
        return;
    date_ = d;
    Q_EMIT dateChanged(d);
}

void DBDateEdit::take()
{
    // A text that is no date stays as typed: the window reports it when it uses the date
    // (typedDate()).
    const QString t = text().trimmed();
    const QDate d = os::parseTypedDate(t);
    if (t.isEmpty() || d.isValid())
        setDate(d);
}

void DBDateEdit::setValue(const QDate& d)
{
    if (!link_.dataSource()) {
        setText(os::formatDate(d));
        take();
        return;
    }
    // Nothing is stored when both the date and its shown text are already right; beginUserChange
    // returning false leaves the field as it was.
    if (d == value() && text() == os::formatDate(d))
        return;
    if (!link_.beginUserChange(isDataReadOnly()))
        return;
    setText(os::formatDate(d));
    link_.storeNow();
}

QCalendarWidget* DBDateEdit::calendarWidget()
{
    if (!calendar_) {
        // Created on first use as a Qt::Popup frame owned by the edit, so it closes when clicking
        // outside and goes away with the edit.
        popup_ = new QFrame(this, Qt::Popup);
        popup_->setObjectName(QStringLiteral("calendarPopup"));
        static_cast<QFrame*>(popup_)->setFrameShape(QFrame::StyledPanel);
        auto* layout = new QVBoxLayout(popup_);
        layout->setContentsMargins(1, 1, 1, 1);
        calendar_ = new QCalendarWidget(popup_);
        calendar_->setObjectName(QStringLiteral("calendar"));
        calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        layout->addWidget(calendar_);
        // One pick is one change: a click or Enter (arrow keys only move the selection).
        auto picked = [this](const QDate& d) {
            popup_->hide();
            // Focus returns to the edit with PopupFocusReason before the value is set, the same
            // reason focusOutEvent leaves alone.
            setFocus(Qt::PopupFocusReason);
            setValue(d);
        };
        connect(calendar_, &QCalendarWidget::clicked, this, picked);
        connect(calendar_, &QCalendarWidget::activated, this, picked);
    }
    return calendar_;
}

void DBDateEdit::showCalendar()
{
    if (isReadOnly() || !isEnabled())
        return;
    QCalendarWidget* calendar = calendarWidget();
    // The calendar opens at the typed date, else the last taken date, else today.
    QDate shown = os::parseTypedDate(text());
    if (!shown.isValid())
        shown = date_.isValid() ? date_ : QDate::currentDate();
    calendar->setSelectedDate(shown);
    calendar->setCurrentPage(shown.year(), shown.month());
    popup_->adjustSize();
    QPoint at = mapToGlobal(QPoint(0, height()));
    if (const QScreen* s = screen()) {
        const QRect area = s->availableGeometry();
        // Opens above the box when below it would pass the screen's bottom, and is moved sideways
        // to stay on the screen's available area.
        if (at.y() + popup_->height() > area.bottom())
            at.setY(mapToGlobal(QPoint(0, 0)).y() - popup_->height());
        at.setX(qBound(area.left(), at.x(), qMax(area.left(), area.right() - popup_->width())));
    }
    popup_->move(at);
    popup_->show();
    calendar->setFocus(Qt::PopupFocusReason);
}

void DBDateEdit::keyPressEvent(QKeyEvent* e)
{
    // F4 and Alt+Down open the calendar, as in a date picker; other keys go to DBEdit.
    if (e->key() == Qt::Key_F4 || (e->key() == Qt::Key_Down && e->modifiers() & Qt::AltModifier)) {
        showCalendar();
        e->accept();
        return;
    }
    DBEdit::keyPressEvent(e);
}

void DBDateEdit::focusOutEvent(QFocusEvent* e)
{
    DBEdit::focusOutEvent(e);
    // Unbound, leaving the box takes the typed date, except when focus goes to the calendar popup
    // or the window is deactivated.
    if (!link_.dataSource() && e->reason() != Qt::PopupFocusReason && e->reason() != Qt::ActiveWindowFocusReason)
        take();
}

// --- DBComboBox -----------------------------------------------------------------------------

DBComboBox::DBComboBox(QWidget* parent) : QComboBox(parent)
{
    link_.onLoad = [this](db::Field* f) {
        loading_ = true;
        const QString t = f ? f->asString() : QString();
        if (isEditable())
            lineEdit()->setMaxLength(maxLengthFor(textWidth(f)));
        // A mapped list holds codes as item data: the field's value selects by data, and a value
        // not found leaves no item selected (index -1).
        if (isMapped())
            setCurrentIndex(findData(t.trimmed()));
        else if (isEditable())
            setEditText(t);
        else
            setCurrentIndex(findText(t));
        loading_ = false;
    };
    link_.onStore = [this](db::Field& f) {
        // A mapped box stores the code of the chosen item, or empties the field when nothing is
        // chosen.
        if (isMapped())
            storeText(f, currentIndex() < 0 ? QString() : currentData().toString());
        else
            storeText(f, currentText());
    };
    connect(this, &QComboBox::activated, this, &DBComboBox::userChose);
    connect(this, &QComboBox::editTextChanged, this, &DBComboBox::userEdited);
}

// Decided by the first item alone: if it has data, the whole list is taken as mapped.
bool DBComboBox::isMapped() const { return count() > 0 && itemData(0).isValid(); }

void DBComboBox::showPopup()
{
    // The list does not open while the combo is read-only or the link reports it cannot be
    // changed.
    if (readOnly_ || !link_.canModify())
        return;
    QComboBox::showPopup();
}

void DBComboBox::userChose(int)
{
    if (loading_)
        return;
    // activated comes only from the user, so a choice is stored at once.
    if (link_.beginUserChange(readOnly_))
        link_.storeNow();
}

void DBComboBox::userEdited(const QString& text)
{
    // Only the first typed change with the line edit focused starts an edit; later typing waits
    // for focus to leave.
    if (loading_ || link_.modified() || !lineEdit() || !lineEdit()->hasFocus())
        return;
    if (!link_.beginUserChange(readOnly_))
        return;
    if (currentText() != text) {
        loading_ = true;
        setEditText(text);
        loading_ = false;
    }
}

void DBComboBox::focusOutEvent(QFocusEvent* e)
{
    QComboBox::focusOutEvent(e);
    if (!leavesControl(e, this))
        return;
    // The store runs through os::guarded, since Qt's focus event offers no caller to pass an
    // exception to.
    if (link_.modified())
        os::guarded([this] { link_.store(); });
}

// --- DBImage --------------------------------------------------------------------------------

DBImage::DBImage(QWidget* parent) : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
    setMinimumSize(16, 16);
    link_.onLoad = [this](db::Field* f) { show(f ? f->asBytes() : QByteArray()); };
    link_.onStore = [this](db::Field& f) {
        if (bytes_.isEmpty())
            f.clear();
        else
            f.setAsBytes(bytes_);
    };
}

bool DBImage::setImageBytes(const QByteArray& bytes)
{
    // Bytes that do not decode as an image are refused before any edit starts; empty bytes clear
    // the picture.
    if (!bytes.isEmpty()) {
        QImage probe;
        if (!probe.loadFromData(bytes))
            throw os::Error(QStringLiteral("不是有效的图片文件"));
    }
    link_.setModified(true);
    if (!link_.edit()) {
        link_.reload();
        return false;
    }
    bytes_ = bytes;
    link_.setModified(true);
    // Stored at once, so loading a picture is a single change of the field.
    link_.store();
    return true;
}

bool DBImage::loadFromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw os::Error(QStringLiteral("无法读取文件 %1：%2").arg(path, file.errorString()));
    return setImageBytes(file.readAll());
}

void DBImage::saveToFile(const QString& path) const
{
    QSaveFile file(path);
    // QSaveFile leaves an existing file untouched when the open, a short write or the commit
    // fails, and each of these throws.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes_) != bytes_.size() || !file.commit())
        throw os::Error(QStringLiteral("无法写入文件 %1：%2").arg(path, file.errorString()));
}

void DBImage::show(const QByteArray& bytes)
{
    // The bytes are kept even when they do not decode; the label then shows nothing.
    bytes_ = bytes;
    image_ = QImage();
    if (!bytes.isEmpty())
        image_.loadFromData(bytes);
    rescale();
}

void DBImage::rescale()
{
    if (image_.isNull()) {
        setPixmap(QPixmap());
        return;
    }
    QImage img = image_;
    // Only shrinks, keeping the aspect ratio; a small image is shown at its own size. Scaling
    // always starts from image_, so repeated resizes do not lose quality.
    if (img.width() > width() || img.height() > height())
        img = img.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    setPixmap(QPixmap::fromImage(img));
}

void DBImage::resizeEvent(QResizeEvent* e)
{
    QLabel::resizeEvent(e);
    rescale();
}

// --- DBText ---------------------------------------------------------------------------------

DBText::DBText(QWidget* parent) : QLabel(parent)
{
    // Display only: there is no onStore, so the link never writes from this label.
    link_.onLoad = [this](db::Field* f) { setText(f ? f->displayText() : QString()); };
}

}  // namespace widgets
