#pragma once
#include "platform/db/datasource.h"

#include <QObject>
#include <QPointer>
#include <functional>

class QFocusEvent;
class QWidget;

namespace widgets {

// The link of one control to one field of a data source. It tells the control when to show
// the field again, and lets it start an edit and write the field.
//
// A control keeps what the user typed until it writes it (on leaving, on Enter, or when the
// window flushes the data source's pending input before a post, see updateRecord()).
class FieldLink : public QObject {
    Q_OBJECT
public:
    explicit FieldLink(QObject* parent = nullptr);
    ~FieldLink() override;

    db::DataSource* dataSource() const { return source_; }
    void setDataSource(db::DataSource* source);
    QString fieldName() const { return fieldName_; }
    void setFieldName(const QString& name);

    db::Query* dataSet() const;
    // The linked field of the open dataset, or nullptr.
    db::Field* field() const;
    bool active() const { return field() != nullptr; }
    bool editing() const;
    // True when the control may change the field now or after starting an edit.
    bool canModify() const;
    // Asks the data source for an edit (DataSource::edit()); false when the field must stay.
    bool edit();

    // The user changed the control's value since it was last shown or written.
    bool modified() const { return modified_; }
    void setModified(bool on) { modified_ = on; }

    // Called to show the field (with nullptr when there is none).
    std::function<void(db::Field*)> onLoad;
    // Called to write the control's value into the field (only while modified).
    std::function<void(db::Field&)> onStore;

    void reload();
    // The user changed the control: starts an edit where allowed; false (the field shown again)
    // when the field may not change.
    bool beginUserChange(bool readOnly);
    // Writes the control's value at once; a value the field refuses is reported and the field
    // shown again.
    void storeNow();
    // Writes the control's value at once; a value the field refuses is reported and stays in
    // the control, which takes the focus so the user can correct it (its page shown again when
    // a switch of pages hid it).
    void storeKeepingInput(QWidget* control);
    // Writes a pending change into the field. Errors propagate (the field refused the value);
    // the control keeps its text so the user can correct it.
    void store();

Q_SIGNALS:
    void activeChanged(bool active);

private Q_SLOTS:
    void flush();

private:
    void attach();
    void detach();
    void onRecordChanged(int fieldIndex);
    void onStateChanged();

    QPointer<db::DataSource> source_;
    QString fieldName_;
    bool modified_ = false;
    bool storing_ = false;
    QList<QMetaObject::Connection> connections_;
};

// The binding every data-aware control has: a data source, a field name and the link to them.
class DataBinding {
public:
    void setDataSource(db::DataSource* source) { link_.setDataSource(source); }
    db::DataSource* dataSource() const { return link_.dataSource(); }
    void setDataField(const QString& field) { link_.setFieldName(field); }
    QString dataField() const { return link_.fieldName(); }
    FieldLink& link() { return link_; }

protected:
    FieldLink link_;
};

// True when a control that loses the focus is left, so that its pending input is written (and
// checked) now. It is not left when a popup takes the focus, when its window is deactivated (a
// dialog opens over it), or when a widget holding it takes the focus: the window's frame, which
// a click on the tool bar, a label or the title bar focuses before handing the focus back. Such
// a click (取消, 关闭, 保存) leaves the input pending for the action: a save writes it, a
// cancel drops it unchecked. A control that is hidden as it loses the focus (a click on another
// tab of its page control, which the frame takes first) is left.
bool leavesControl(const QFocusEvent* event, const QWidget* control);

// Makes current the page of every tab widget and stacked widget that control lies on.
void showPagesOf(QWidget* control);

// The characters a text field holds: its column's width (Text(n) holds n characters); 0 when
// the field is no text or its column has no width. Data-aware edits stop input there.
int textWidth(const db::Field* field);
// The same for a column of a table of the connection's database; 0 when unknown.
int textWidth(db::Connection& connection, const QString& table, const QString& column);
// QLineEdit's maximum for a width (0: no limit).
int maxLengthFor(int width);

// Writes every control's pending input linked to the data source into its fields. The
// windows call it before posting from a tool button or shortcut, which leave the focus where
// it is; an error from a field's check propagates.
void updateRecord(db::DataSource* source);

// Other pending input of a data source (an open grid cell editor) that updateRecord writes:
// flush runs while owner lives.
void registerPendingInput(db::DataSource* source, QObject* owner, std::function<void()> flush);
void unregisterPendingInput(db::DataSource* source, QObject* owner);

}  // namespace widgets
