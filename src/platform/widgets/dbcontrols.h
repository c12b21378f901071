#pragma once
#include "platform/widgets/fieldlink.h"

#include <QCheckBox>
#include <QDate>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

// Data-aware controls: each shows one field of the current row of its data source and, when
// the user changes it, asks the data source for an edit (DataSource::edit()) before writing.
// When no edit may start (auto-edit off and the row not being edited, a read-only field), the
// control shows the field again and changes nothing.
class QCalendarWidget;

namespace widgets {

enum class CharCase { Normal, Upper, Lower };

class DBEdit : public QLineEdit, public DataBinding {
    Q_OBJECT
public:
    explicit DBEdit(QWidget* parent = nullptr);

    CharCase charCase() const { return charCase_; }
    void setCharCase(CharCase c) { charCase_ = c; }
    // Read-only controls show the field and refuse typing (independent of QLineEdit's own flag,
    // which the control sets from both this and the field).
    bool isDataReadOnly() const { return readOnly_; }
    void setDataReadOnly(bool on);
    // Writes a pending change into the field now (errors propagate).
    void updateRecord() { link_.store(); }

Q_SIGNALS:
    void doubleClicked();

protected:
    virtual void load(db::Field* field);
    virtual void store(db::Field& field);
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void commit();

private:
    void userEdited(const QString& text);
    void applyReadOnly();
    CharCase charCase_ = CharCase::Normal;
    bool readOnly_ = false;
};

// A number box: right-aligned, shown in the field's display format (or its own), typed plain.
// Layouts never make it narrower than an amount of -99,999,999.99 in that format.
class DBCurrencyEdit : public DBEdit {
    Q_OBJECT
public:
    explicit DBCurrencyEdit(QWidget* parent = nullptr);
    QString displayFormat() const { return format_; }
    void setDisplayFormat(const QString& format) { format_ = format; link_.reload(); updateGeometry(); }
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void load(db::Field* field) override;
    void store(db::Field& field) override;

private:
    QString format_;
};

// A multi-line text box; typing stops at the field's width, as in DBEdit. Without a data
// source it is a plain memo whose typing stops at maxLength() characters (0: no limit).
class DBMemo : public QPlainTextEdit, public DataBinding {
    Q_OBJECT
public:
    explicit DBMemo(QWidget* parent = nullptr);
    int maxLength() const { return maxLength_; }
    void setMaxLength(int length) { maxLength_ = length; }
    bool isDataReadOnly() const { return readOnly_; }
    void setDataReadOnly(bool on);
    void updateRecord() { link_.store(); }

protected:
    void focusOutEvent(QFocusEvent* e) override;

private:
    void userChanged();
    void limitToWidth();
    void applyReadOnly();
    int maxLength_ = 0;
    bool loading_ = false;
    bool readOnly_ = false;
};

class DBCheckBox : public QCheckBox, public DataBinding {
    Q_OBJECT
public:
    explicit DBCheckBox(const QString& text = QString(), QWidget* parent = nullptr);
    bool isDataReadOnly() const { return readOnly_; }
    void setDataReadOnly(bool on) { readOnly_ = on; }

protected:
    void nextCheckState() override;

private:
    bool readOnly_ = false;
};

// A date box that can be empty (a Null date shows as nothing). The user types the date as
// yyyy-MM-dd or yyyyMMdd, or picks it from a calendar (the button in the box, F4 or Alt+Down)
// that opens on the date shown, or on today when the box is empty. The typed text is taken on
// Enter or on leaving the box and then shown as yyyy-MM-dd; emptying the text empties the date.
// Bound to a field, a text that is no date is reported and stays in the box for correction.
// Without a data source it is a plain date box for criteria (value(), typedDate(), dateChanged).
class DBDateEdit : public DBEdit {
    Q_OBJECT
public:
    explicit DBDateEdit(QWidget* parent = nullptr);

    // The date last taken (typed and confirmed, picked, set or shown from the field); a null
    // QDate when empty.
    QDate value() const { return date_; }
    // Sets the date as the user would (asks for an edit, writes the field).
    void setValue(const QDate& date);
    // No text in the box.
    bool isEmpty() const { return text().trimmed().isEmpty(); }
    // The date the box's text shows now (null when empty); os::Error with a message for the
    // user when the text is no date.
    QDate typedDate() const;

    // The calendar drop-down (created on first use).
    QCalendarWidget* calendarWidget();
    void showCalendar();

Q_SIGNALS:
    // The user (or setValue) changed the date; not sent when the field is shown again.
    void dateChanged(const QDate& date);

protected:
    void load(db::Field* field) override;
    void store(db::Field& field) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void take();  // unbound: takes the typed text as the date
    void setDate(const QDate& date);
    QDate date_;
    QWidget* popup_ = nullptr;
    QCalendarWidget* calendar_ = nullptr;
};

// A combo box bound to a text field; the items are offered, an editable one takes any text.
// Items added with data map what is shown to what is stored: the field holds the chosen item's
// data, and the item whose data the field holds is shown.
class DBComboBox : public QComboBox, public DataBinding {
    Q_OBJECT
public:
    explicit DBComboBox(QWidget* parent = nullptr);
    bool isDataReadOnly() const { return readOnly_; }
    void setDataReadOnly(bool on) { readOnly_ = on; }
    void updateRecord() { link_.store(); }
    // Opens the list only when the field may change.
    void showPopup() override;
    bool isMapped() const;

protected:
    void focusOutEvent(QFocusEvent* e) override;

private:
    void userChose(int index);
    void userEdited(const QString& text);
    bool loading_ = false;
    bool readOnly_ = false;
};

// A picture held as file bytes (JPEG) in a blob field.
class DBImage : public QLabel, public DataBinding {
    Q_OBJECT
public:
    explicit DBImage(QWidget* parent = nullptr);

    QByteArray imageBytes() const { return bytes_; }
    bool hasImage() const { return !image_.isNull(); }
    QImage image() const { return image_; }
    // Replaces the picture as the user would (asks for an edit); false when refused.
    // Bytes that are no picture raise os::Error.
    bool setImageBytes(const QByteArray& bytes);
    bool loadFromFile(const QString& path);   // os::Error when unreadable
    void saveToFile(const QString& path) const;  // os::Error when it cannot be written
    bool clearImage() { return setImageBytes({}); }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void show(const QByteArray& bytes);
    void rescale();
    QByteArray bytes_;
    QImage image_;
};

// A label showing a field's display text.
class DBText : public QLabel, public DataBinding {
    Q_OBJECT
public:
    explicit DBText(QWidget* parent = nullptr);

};

}  // namespace widgets
