#pragma once
#include "platform/widgets/fieldlink.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

// Data-aware controls: each shows one field of the current row of its data source and, when
// the user changes it, asks the data source for an edit (DataSource::edit()) before writing.
// When no edit may start (auto-edit off and the row not being edited, a read-only field), the
// control shows the field again and changes nothing.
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
class DBCurrencyEdit : public DBEdit {
    Q_OBJECT
public:
    explicit DBCurrencyEdit(QWidget* parent = nullptr);
    QString displayFormat() const { return format_; }
    void setDisplayFormat(const QString& format) { format_ = format; link_.reload(); }

protected:
    void load(db::Field* field) override;
    void store(db::Field& field) override;

private:
    QString format_;
};

// A multi-line text box; typing stops at the field's width, as in DBEdit.
class DBMemo : public QPlainTextEdit, public DataBinding {
    Q_OBJECT
public:
    explicit DBMemo(QWidget* parent = nullptr);
    bool isDataReadOnly() const { return readOnly_; }
    void setDataReadOnly(bool on);
    void updateRecord() { link_.store(); }

protected:
    void focusOutEvent(QFocusEvent* e) override;

private:
    void userChanged();
    void limitToWidth();
    void applyReadOnly();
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

// A date box that can be empty (a Null date shows as nothing); Delete or Backspace with the
// whole text selected empties it. Changes are written at once.
class DBDateEdit : public QDateEdit, public DataBinding {
    Q_OBJECT
public:
    explicit DBDateEdit(QWidget* parent = nullptr);
    bool isDataReadOnly() const { return readOnly_; }
    void setDataReadOnly(bool on);

    // The date shown; a null QDate when empty.
    QDate value() const;
    // Sets the date as the user would (asks for an edit, writes the field).
    void setValue(const QDate& date);
    bool isEmpty() const { return !value().isValid(); }

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    void show(const QDate& date);
    void userChanged(const QDate& date);
    void applyReadOnly();
    bool loading_ = false;
    bool readOnly_ = false;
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
