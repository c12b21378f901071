#pragma once
#include "forms/base.h"

#include <QPushButton>
#include <QVariantMap>
#include <functional>

class QLabel;
class QLineEdit;
class QWidget;

namespace db {
class Query;
}

namespace widgets {
class DBDateEdit;
class DBLookupCombo;
struct ListColumn;
}  // namespace widgets

// Base of the document search dialogs: a criteria panel (Panel1) with "确定" (bitbtnOk, the
// default button: Enter in a text box presses it), "取消" (bitbtnClose: Escape presses it) and
// "清除" (bitbtnClear). Fixed border, centred on its owner, an ordinary (non-child) window.
// Closing only hides the dialog: it keeps its criteria until it is destroyed with its owner.
// Each time it is shown, the first criterion in the Tab order takes the keyboard (also when the
// window system activates the dialog's window later).
// The base binds no click handler; each dialog binds its own.
class TfrmLookupBase : public TfrmBase {
    Q_OBJECT
public:
    explicit TfrmLookupBase(QWidget* owner = nullptr);
    ~TfrmLookupBase() override;

    // A search clause: " and ..." conditions with named parameters.
    struct Clause {
        QString where;
        QVariantMap params;
    };

protected:
    // Does nothing: the dialog is hidden, not freed.
    void FormClose() override {}
    void placeWindow() override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

    // Named criteria controls on Panel1: a plain edit, an unbound date edit (empty at first) and
    // an unbound picker (list opens on typing, only list entries, may be emptied).
    QLabel* criteriaLabel(const char* name, const QString& text);
    QLineEdit* criteriaEdit(const char* name);
    widgets::DBDateEdit* criteriaDate(const char* name);
    widgets::DBLookupCombo* criteriaLookup(const char* name, db::Query* list, const QString& key, const QString& display,
                                           const QList<widgets::ListColumn>& columns);
    // Empties every criterion on Panel1: edits, pickers, date edits, lists (first entry).
    void clearCriteria();
    // Handlers run through os::guarded.
    void onClick(QPushButton* button, std::function<void()> handler);
    void onDateChange(widgets::DBDateEdit* edit, std::function<void()> handler);

    // A refused criterion: an error box (title "错误") that is also logged.
    static void criteriaError(const QString& text);

    // Clause helpers. A range, both ends included; an empty (null) end sets no bound on its
    // side. Parameters are named name + "Begin" / "End".
    static void addRange(Clause& c, const QString& column, const QVariant& low, const QVariant& high,
                         const QString& name);
    // A text criterion: when the trimmed text is not empty, column must equal it.
    static void addEquals(Clause& c, const QString& column, const QString& text, const QString& name);
    // The criteria both document searches offer: date of issue and audit date ranges, maker
    // and auditor.
    static void addIssueAndAudit(Clause& c, const widgets::DBDateEdit* dateBegin, const widgets::DBDateEdit* dateEnd,
                                 const widgets::DBDateEdit* submitBegin, const widgets::DBDateEdit* submitEnd,
                                 const QLineEdit* maker, const QLineEdit* submitUser);
    // The date a box holds, null when empty; os::Error naming what when its typed text is no date.
    static QVariant dateOf(const widgets::DBDateEdit* edit, const QString& what);
    // Takes typing not yet taken by a picker; os::Error naming what when the text is no entry of
    // its list (rather than silently searching without it).
    static void commitPicker(widgets::DBLookupCombo* box, const QString& what);
    // A picker criterion: when the picker shows text, column must equal the key of the entry it
    // shows; os::Error naming what when it shows none.
    static void addPicked(Clause& c, const QString& column, const widgets::DBLookupCombo* box, const QString& what,
                          const QString& name);
    // Date pairs: a changed begin moves the end along; an end before the begin shows
    // "不能小于起始日期！" and is set to the begin.
    static void beginChanged(widgets::DBDateEdit* begin, widgets::DBDateEdit* end);
    static void endChanged(widgets::DBDateEdit* begin, widgets::DBDateEdit* end);

    QWidget* Panel1 = nullptr;
    QPushButton* bitbtnOk = nullptr;
    QPushButton* bitbtnClose = nullptr;
    QPushButton* bitbtnClear = nullptr;
};
