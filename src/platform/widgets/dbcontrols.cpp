#include "platform/widgets/dbcontrols.h"

#include "platform/os/guarded.h"

#include <QCalendarWidget>
#include <QFile>
#include <QFocusEvent>
#include <QKeyEvent>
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
    QLineEdit::setReadOnly(readOnly_ || (f && (f->isReadOnly() || f->isCalculated())));
}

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
        link_.setModified(true);
    }
    if (text() != typed) {
        setText(typed);
        setCursorPosition(cursor);
    }
}

void DBEdit::commit()
{
    if (!link_.modified())
        return;
    link_.storeKeepingInput(this);
}

void DBEdit::focusInEvent(QFocusEvent* e)
{
    QLineEdit::focusInEvent(e);
    if (!link_.modified() && link_.active())
        link_.reload();
}

void DBEdit::focusOutEvent(QFocusEvent* e)
{
    QLineEdit::focusOutEvent(e);
    if (e->reason() == Qt::PopupFocusReason || e->reason() == Qt::ActiveWindowFocusReason)
        return;
    if (link_.modified())
        commit();
    else if (link_.active())
        link_.reload();
}

void DBEdit::keyPressEvent(QKeyEvent* e)
{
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

void DBCurrencyEdit::load(db::Field* f)
{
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

void DBMemo::limitToWidth()
{
    // Input stops at the column's width: what goes beyond it is taken back where it was typed.
    const int width = textWidth(link_.field());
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
    if (link_.modified())
        return;
    const QString typed = toPlainText();
    const int cursor = textCursor().position();
    link_.setModified(true);
    if (!link_.edit()) {
        link_.reload();
        return;
    }
    link_.setModified(true);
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
    if (e->reason() == Qt::PopupFocusReason || e->reason() == Qt::ActiveWindowFocusReason)
        return;
    if (link_.modified())
        link_.storeKeepingInput(this);
}

// --- DBCheckBox -----------------------------------------------------------------------------

DBCheckBox::DBCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent)
{
    link_.onLoad = [this](db::Field* f) {
        QSignalBlocker block(this);
        setChecked(f && !f->isNull() && f->asBoolean());
    };
    link_.onStore = [this](db::Field& f) { f.setAsBoolean(isChecked()); };
}

void DBCheckBox::nextCheckState()
{
    if (readOnly_)
        return;
    link_.setModified(true);
    if (!link_.edit()) {
        link_.reload();
        return;
    }
    QCheckBox::nextCheckState();
    link_.setModified(true);
    link_.storeNow();
}

// --- DBDateEdit -----------------------------------------------------------------------------

namespace {
const QDate kEmptyDate(1752, 9, 14);
}

DBDateEdit::DBDateEdit(QWidget* parent) : QDateEdit(parent)
{
    setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    setCalendarPopup(true);
    setMinimumDate(kEmptyDate);
    setSpecialValueText(QStringLiteral(" "));
    link_.onLoad = [this](db::Field* f) {
        show(f && !f->isNull() ? f->asDate() : QDate());
        applyReadOnly();
    };
    link_.onStore = [this](db::Field& f) {
        const QDate d = value();
        if (!d.isValid())
            f.clear();
        else
            f.setAsDate(d);
    };
    connect(this, &QDateEdit::dateChanged, this, &DBDateEdit::userChanged);
    show(QDate());
}

QDate DBDateEdit::value() const
{
    const QDate d = date();
    return d == kEmptyDate ? QDate() : d;
}

void DBDateEdit::show(const QDate& d)
{
    loading_ = true;
    setDate(d.isValid() ? d : kEmptyDate);
    loading_ = false;
}

void DBDateEdit::setValue(const QDate& d)
{
    if (d == value())
        return;
    setDate(d.isValid() ? d : kEmptyDate);  // runs userChanged
}

void DBDateEdit::setDataReadOnly(bool on)
{
    readOnly_ = on;
    applyReadOnly();
}

void DBDateEdit::applyReadOnly()
{
    db::Field* f = link_.field();
    QDateEdit::setReadOnly(readOnly_ || (f && f->isReadOnly()));
}

void DBDateEdit::userChanged(const QDate&)
{
    if (loading_ || !link_.dataSource())
        return;
    if (link_.beginUserChange(readOnly_))
        link_.storeNow();
}

void DBDateEdit::keyPressEvent(QKeyEvent* e)
{
    const bool clearKey = e->key() == Qt::Key_Delete || e->key() == Qt::Key_Backspace;
    if (clearKey && !isReadOnly() &&
        (e->modifiers() & Qt::ControlModifier || lineEdit()->selectedText() == lineEdit()->text())) {
        setValue(QDate());
        e->accept();
        return;
    }
    QDateEdit::keyPressEvent(e);
}

void DBDateEdit::mousePressEvent(QMouseEvent* e)
{
    // An empty box opens its calendar on the current month.
    if (isEmpty() && calendarWidget())
        calendarWidget()->setCurrentPage(QDate::currentDate().year(), QDate::currentDate().month());
    QDateEdit::mousePressEvent(e);
}

// --- DBComboBox -----------------------------------------------------------------------------

DBComboBox::DBComboBox(QWidget* parent) : QComboBox(parent)
{
    link_.onLoad = [this](db::Field* f) {
        loading_ = true;
        const QString t = f ? f->asString() : QString();
        if (isEditable())
            lineEdit()->setMaxLength(maxLengthFor(textWidth(f)));
        if (isMapped())
            setCurrentIndex(findData(t.trimmed()));
        else if (isEditable())
            setEditText(t);
        else
            setCurrentIndex(findText(t));
        loading_ = false;
    };
    link_.onStore = [this](db::Field& f) {
        if (isMapped())
            storeText(f, currentIndex() < 0 ? QString() : currentData().toString());
        else
            storeText(f, currentText());
    };
    connect(this, &QComboBox::activated, this, &DBComboBox::userChose);
    connect(this, &QComboBox::editTextChanged, this, &DBComboBox::userEdited);
}

bool DBComboBox::isMapped() const { return count() > 0 && itemData(0).isValid(); }

void DBComboBox::showPopup()
{
    if (readOnly_ || !link_.canModify())
        return;
    QComboBox::showPopup();
}

void DBComboBox::userChose(int)
{
    if (loading_)
        return;
    if (link_.beginUserChange(readOnly_))
        link_.storeNow();
}

void DBComboBox::userEdited(const QString& text)
{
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
    if (e->reason() == Qt::PopupFocusReason || e->reason() == Qt::ActiveWindowFocusReason)
        return;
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
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes_) != bytes_.size() || !file.commit())
        throw os::Error(QStringLiteral("无法写入文件 %1：%2").arg(path, file.errorString()));
}

void DBImage::show(const QByteArray& bytes)
{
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
    link_.onLoad = [this](db::Field* f) { setText(f ? f->displayText() : QString()); };
}

}  // namespace widgets
