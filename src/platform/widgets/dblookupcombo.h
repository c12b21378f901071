#pragma once
#include "platform/widgets/codedtree.h"
#include "platform/widgets/fieldlink.h"

#include <QAbstractTableModel>
#include <QFrame>
#include <QHash>
#include <QLineEdit>
#include <QPointer>
#include <functional>

class QTreeView;
class QStandardItemModel;

namespace widgets {

// Rows of a list dataset in the columns of a drop-down (read in place).
class LookupListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit LookupListModel(QObject* parent = nullptr);
    void setList(db::Query* list, const QList<ListColumn>& columns);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    void reset();

private:
    QPointer<db::Query> list_;
    QList<ListColumn> columns_;
    QList<int> fieldIndex_;
};

// The drop-down window: a list or a tree. While it is open the window system sends the keys to
// it: typing (and input-method text) goes on in the box, Up/Down/PageUp/PageDown move in the
// list, Home/End go to its first/last row, Enter chooses (with no row standing for the text the
// box takes the Enter), Tab chooses and moves on from the box, Esc (Alt+Up, F4) closes it.
class LookupPopup : public QFrame {
    Q_OBJECT
public:
    LookupPopup(QWidget* box);
    QTreeView* view() const { return view_; }

Q_SIGNALS:
    void chosen(const QModelIndex& index);
    void dismissed();

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    // Handles a key that reached the popup or its list; false: the list moves by it.
    bool handleKey(QKeyEvent* k);
    void choose(const QModelIndex& index);

    QWidget* box_ = nullptr;
    QTreeView* view_ = nullptr;
    bool choosing_ = false;
    bool forwarding_ = false;  // a key is on its way to the list
};

// A lookup combo: a box with a drop-down list from another dataset. The list shows several
// columns; the box shows displayField of the chosen row and stores keyField of that row in
// the bound field (or keeps it as value() when unbound). Typing positions the list on the
// first row whose displayField begins with the text (the list dataset's current row follows,
// as the windows read it); the list opens on its button (Alt+Down, F4) or, with dropOnType,
// as the user types, on the row the box stands for (at its top when it stands for none). A row
// chosen from the list stays the list's current row while the box shows its key, also where
// several rows share that key. With freeText any text may be typed and is stored as such; otherwise
// only rows of the list can be chosen. With allowClear, emptying the box (or Ctrl+Delete)
// stores Null.
class DBLookupCombo : public QLineEdit, public DataBinding {
    Q_OBJECT
public:
    explicit DBLookupCombo(QWidget* parent = nullptr);


    void setListSource(db::Query* list);
    db::Query* listSource() const { return list_; }
    void setKeyField(const QString& field) { keyField_ = field; listChanged(); link_.reload(); }
    QString keyField() const { return keyField_.isEmpty() ? displayField_ : keyField_; }
    void setDisplayField(const QString& field) { displayField_ = field; listChanged(); link_.reload(); }
    QString displayField() const { return displayField_; }
    void setColumns(const QList<ListColumn>& columns);
    QList<ListColumn> columns() const { return columns_; }
    void setDropDownRows(int rows) { dropDownRows_ = rows; }

    bool dropOnType() const { return dropOnType_; }
    void setDropOnType(bool on) { dropOnType_ = on; }
    bool freeText() const { return freeText_; }
    void setFreeText(bool on) { freeText_ = on; }
    bool allowClear() const { return allowClear_; }
    void setAllowClear(bool on) { allowClear_ = on; }
    bool isDataReadOnly() const { return readOnly_; }
    void setDataReadOnly(bool on);

    // Asked before the list opens; returning false refuses it silently.
    std::function<bool()> canDropDown;

    // The stored value: the bound field's, or the chosen key (the typed text with freeText).
    QVariant value() const;
    // Shows the row whose key equals value (unbound use; bound boxes follow their field): the
    // list's current row when its key is value, else the first such row.
    void setValue(const QVariant& value);
    // The list row the box stands on (-1 when none).
    int listRow() const;

    bool isDroppedDown() const;
    void dropDown();
    void closeUp(bool accept);
    // Chooses a list row as the user would by clicking it (asks the data source for an edit).
    bool choose(int listRow);
    // Writes pending typing now (errors propagate).
    void updateRecord();

Q_SIGNALS:
    void closedUp(bool chosen);
    void doubleClicked();
    void valueChanged();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    virtual void preparePopup();
    virtual int rowOfPopupIndex(const QModelIndex& index) const;
    virtual QModelIndex popupIndexOfRow(int row) const;
    LookupPopup* popup();

    QPointer<db::Query> list_;
    QList<ListColumn> columns_;
    QString keyField_;
    QString displayField_;
    int dropDownRows_ = 10;

private:
    void load(db::Field* f);
    void userEdited(const QString& text);
    void commitTyped();
    int findRowByKey(const QVariant& key) const;
    int findRowByText(const QString& text, bool prefix) const;
    // The row standing for a key or an exact text: the list's current row when it is one,
    // else the first (a choice among rows of one name stays the choice).
    int rowOfKey(const QVariant& key) const;
    int rowOfText(const QString& text) const;
    void listChanged();
    QVariant listValue(int row, const QString& field) const;
    bool startEdit();
    void storeValue(const QVariant& v);

    LookupListModel* listModel_ = nullptr;
    LookupPopup* popup_ = nullptr;
    // Indexes of the list, built on first use and dropped when the list changes: the shown
    // texts (case-folded) sorted with their rows, and the first row of each key.
    mutable QList<std::pair<QString, int>> textIndex_;
    mutable QHash<QString, int> keyIndex_;
    mutable bool textIndexed_ = false;
    mutable bool keyIndexed_ = false;
    QVariant unboundValue_;
    bool dropOnType_ = false;
    bool freeText_ = false;
    bool allowClear_ = true;
    bool readOnly_ = false;
    bool typed_ = false;
};

// A lookup combo whose list is a tree of coded rows (keyField fID, parentField fParentID):
// any node, parent or leaf, may be chosen; the box shows the node's displayField.
class DBTreePicker : public DBLookupCombo {
    Q_OBJECT
public:
    explicit DBTreePicker(QWidget* parent = nullptr);
    void setParentField(const QString& field) { parentField_ = field; }
    QString parentField() const { return parentField_; }
    QStandardItemModel* treeModel() const { return tree_; }

protected:
    void preparePopup() override;
    int rowOfPopupIndex(const QModelIndex& index) const override;
    QModelIndex popupIndexOfRow(int row) const override;

private:
    QString parentField_ = QStringLiteral("fParentID");
    QStandardItemModel* tree_ = nullptr;
};

}  // namespace widgets
