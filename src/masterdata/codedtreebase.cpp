/*
 * A tree form over a self-referencing coded table, set up by CodedTreeSetup, where a child's code
 * must start with its parent code. Three actions append a root, a sibling or a child with the
 * parent fields filled in; field validators keep the prefix rule both for typed codes and for
 * parents changed by a drop in the tree. Before a post, carryCode rewrites the descendants' codes
 * and the user table's references inside the base class's transaction, and after the post the list
 * is read again. A row with children cannot be deleted.
 */
#include "masterdata/codedtreebase.h"

#include "masterdata/log.h"
#include "platform/db/sql.h"
#include "platform/os/errors.h"
#include "platform/os/guarded.h"

#include <QAction>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSplitter>
#include <QSqlQuery>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const QString kInheritCode = QStringLiteral("子类的代码必须继承父类的代码");
}

TfrmCodedTreeBase::TfrmCodedTreeBase(const CodedTreeSetup& setup, QWidget* parent) : TfrmBaseInfoBase(parent), setup_(setup)
{
    setWindowState(Qt::WindowMaximized);
    QBaseInfo->setSQL(setup_.listSQL);
    // On a drop the validator computes dropPrefix_ and the change handler writes it to
    // fParentCode, so fParentCode follows the new parent only if validation runs before the
    // change.
    db::Field* parentID = QBaseInfo->defineField(QStringLiteral("fParentID"));
    parentID->onValidate = [this](db::Field&, const QVariant& v) { QBaseInfofParentIDValidate(v); };
    parentID->onChange = [this](db::Field&) {
        if (dxDBTreeList1->isDropping())
            QBaseInfo->fieldByName(QStringLiteral("fParentCode")).setAsString(dropPrefix_);
    };
    buildLayout();
    hideToolButton(acNew);  // Ctrl+Ins still appends a row
    addRequiredField(QStringLiteral("fCode"), setup_.codeRequired);
    addRequiredField(QStringLiteral("fName"), setup_.nameRequired);
    setUniqueCode(setup_.table, setup_.duplicate);
    setFindColumns({{QStringLiteral("fCode"), setup_.codeTitle}, {QStringLiteral("fName"), setup_.nameTitle}});
    // Deletion is refused while rows name this one as parent, or while the user table refers to it
    // by id or by code.
    addDeleteCheck(QStringLiteral("select 1 from %1 where fParentID = :id limit 1").arg(setup_.table),
                   QStringLiteral("请先删除子类"));
    addDeleteCheck(QStringLiteral("select 1 from %1 where %2 = :id or %3 = :code limit 1")
                       .arg(setup_.userTable, setup_.userIDColumn, setup_.userCodeColumn),
                   setup_.inUse);
}

// --- layout --------------------------------------------------------------------------------

QToolButton* TfrmCodedTreeBase::addButton(QAction* action, const char* name)
{
    auto* b = new QToolButton(pnlClient);
    b->setObjectName(QLatin1String(name));
    b->setDefaultAction(action);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    return b;
}

void TfrmCodedTreeBase::buildLayout()
{
    // The three ways to add a row: buttons above the detail panel, no shortcut, image 17.
    const QIcon picture = acNew->icon();
    // The three actions share acNew's icon, belong to ALToolbar and run their handlers under
    // os::guarded.
    auto action = [&](const char* name, const QString& caption, void (TfrmCodedTreeBase::*handler)()) {
        auto* a = new QAction(picture, caption, ALToolbar);
        a->setObjectName(QLatin1String(name));
        a->setToolTip(caption);
        connect(a, &QAction::triggered, this, [this, handler] { os::guarded([&] { (this->*handler)(); }); });
        return a;
    };
    acParent = action("acParent", QStringLiteral("增加基类"), &TfrmCodedTreeBase::acParentExecute);
    acSelf = action("acSelf", QStringLiteral("增加同级类"), &TfrmCodedTreeBase::acSelfExecute);
    acChild = action("acChild", QStringLiteral("增加子类"), &TfrmCodedTreeBase::acChildExecute);

    auto* root = new QHBoxLayout(pnlClient);
    auto* splitter = new QSplitter(Qt::Horizontal, pnlClient);
    root->addWidget(splitter);

    dxDBTreeList1 = new masterdata::CodedTreeList(splitter);
    dxDBTreeList1->setObjectName(QStringLiteral("dxDBTreeList1"));
    dxDBTreeList1->setColumns({{QStringLiteral("fCode"), setup_.codeTitle, 22}, {QStringLiteral("fName"), setup_.nameTitle, 20}});
    dxDBTreeList1->setDataSource(dsBaseInfo);
    dxDBTreeList1->setDragDropEnabled(true);

    auto* right = new QWidget(splitter);
    auto* rightLayout = new QVBoxLayout(right);
    auto* buttons = new QHBoxLayout;
    bbtParent = addButton(acParent, "bbtParent");
    bbtSelf = addButton(acSelf, "bbtSelf");
    bbtChild = addButton(acChild, "bbtChild");
    for (QToolButton* b : {bbtParent, bbtSelf, bbtChild}) {
        // The buttons are made on pnlClient and then moved into the right-hand panel beside the
        // detail boxes.
        b->setParent(right);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    rightLayout->addLayout(buttons);

    Panel2 = new QWidget(right);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto* grid = new QGridLayout(Panel2);
    int row = 0;
    auto label = [&](const QString& text) {
        auto* l = new QLabel(text, Panel2);
        grid->addWidget(l, row, 0, Qt::AlignRight | Qt::AlignTop);
        return l;
    };
    auto edit = [&](const char* name, const char* field) {
        auto* e = new widgets::DBEdit(Panel2);
        e->setObjectName(QLatin1String(name));
        e->setDataSource(dsBaseInfo);
        e->setDataField(QLatin1String(field));
        grid->addWidget(e, row++, 1);
        return e;
    };
    if (setup_.showParentCode) {
        label(QStringLiteral("父类代码："));
        dbtxtParentCode = new widgets::DBText(Panel2);
        dbtxtParentCode->setObjectName(QStringLiteral("dbtxtParentCode"));
        dbtxtParentCode->setDataSource(dsBaseInfo);
        dbtxtParentCode->setDataField(QStringLiteral("fParentCode"));
        QFont bold = dbtxtParentCode->font();
        bold.setBold(true);
        dbtxtParentCode->setFont(bold);
        grid->addWidget(dbtxtParentCode, row++, 1);
    }
    label(setup_.codeLabel);
    dbedtCode = edit("dbedtCode", "fCode");
    // Codes are shown in upper case, while the prefix checks compare case-sensitively.
    dbedtCode->setCharCase(widgets::CharCase::Upper);
    label(setup_.nameLabel);
    dbedtName = edit("dbedtName", "fName");
    label(QStringLiteral("备    注："));
    dbmemNotes = new widgets::DBMemo(Panel2);
    dbmemNotes->setObjectName(QStringLiteral("dbmemNotes"));
    dbmemNotes->setDataSource(dsBaseInfo);
    dbmemNotes->setDataField(QStringLiteral("fNotes"));
    dbmemNotes->setMaximumHeight(120);
    grid->addWidget(dbmemNotes, row++, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(row, 1);
    rightLayout->addWidget(Panel2, 1);

    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({360, 480});
}

// --- adding rows ---------------------------------------------------------------------------

void TfrmCodedTreeBase::acParentExecute()
{
    QBaseInfo->append();
    // A root has parent id 0 and an empty parent code, so any code passes the prefix check.
    QBaseInfo->fieldByName(QStringLiteral("fParentID")).setAsInteger(0);
    QBaseInfo->fieldByName(QStringLiteral("fParentCode")).setAsString(QString());
}

void TfrmCodedTreeBase::appendUnder(const QVariant& parentID, const QString& parentCode, const QString& code)
{
    QBaseInfo->append();
    QBaseInfo->fieldByName(QStringLiteral("fParentID")).setValue(parentID);
    QBaseInfo->fieldByName(QStringLiteral("fParentCode")).setAsString(parentCode);
    QBaseInfo->fieldByName(QStringLiteral("fCode")).setAsString(code);  // validated: a duplicate stops here
    dbedtCode->setFocus();
    // The cursor goes to the end of the prefilled code so the user types the rest.
    dbedtCode->setCursorPosition(int(dbedtCode->text().size()));
}

void TfrmCodedTreeBase::acSelfExecute()
{
    qint64 parentID = 0;
    QString parentCode;
    // On an empty list the sibling becomes a root, with parent 0 and an empty code.
    if (!QBaseInfo->isEmpty()) {
        parentID = QBaseInfo->fieldByName(QStringLiteral("fParentID")).asInteger();
        parentCode = QBaseInfo->fieldByName(QStringLiteral("fParentCode")).asString();
    }
    appendUnder(parentID, parentCode, parentCode);
}

void TfrmCodedTreeBase::acChildExecute()
{
    qint64 id = 0;
    QString code;
    if (!QBaseInfo->isEmpty()) {
        id = QBaseInfo->fieldByName(QStringLiteral("fID")).asInteger();
        code = QBaseInfo->fieldByName(QStringLiteral("fCode")).asString();
    }
    // Example with an empty childSuffix: under a row coded A1 the new row gets fParentCode A1 and
    // starts with the code A1-.
    appendUnder(id, code + setup_.childSuffix, code + QLatin1Char('-'));
}

void TfrmCodedTreeBase::QBaseInfoAfterInsert() { dbedtCode->setFocus(); }

// --- checks --------------------------------------------------------------------------------

void TfrmCodedTreeBase::QBaseInfofCodeValidate(db::Field& field, const QVariant& value)
{
    const QString parentCode = QBaseInfo->fieldByName(QStringLiteral("fParentCode")).asString();
    // With parent code A1, the code A1-01 passes on to the base class's checks, while B2 or a1-01
    // throws kInheritCode.
    if (!value.toString().startsWith(parentCode, Qt::CaseSensitive))
        throw os::Error(kInheritCode);
    TfrmBaseInfoBase::QBaseInfofCodeValidate(field, value);
}

QString TfrmCodedTreeBase::prefixUnder(const QVariant& parentID) const
{
    if (parentID.isNull() || !parentID.isValid())
        return QString();
    // A linear scan over the cached rows; a null id or an id not found gives an empty prefix,
    // which makes the row a root.
    const QString key = widgets::keyText(parentID);
    const int id = QBaseInfo->fieldIndex(QStringLiteral("fID"));
    const int code = QBaseInfo->fieldIndex(QStringLiteral("fCode"));
    for (int r = 0; r < QBaseInfo->recordCount(); ++r)
        if (widgets::keyText(QBaseInfo->valueAt(r, id)) == key)
            return QBaseInfo->valueAt(r, code).toString() + setup_.childSuffix;
    return QString();  // no such row: a root
}

void TfrmCodedTreeBase::QBaseInfofParentIDValidate(const QVariant& value)
{
    // Only a drop changes the parent of a row that has a code already.
    if (!dxDBTreeList1->isDropping())
        return;
    dropPrefix_ = prefixUnder(value);
    if (!QBaseInfo->fieldByName(QStringLiteral("fCode")).asString().startsWith(dropPrefix_, Qt::CaseSensitive))
        throw os::Error(kInheritCode);
}

// --- a changed code carried to the descendants and users ------------------------------------

void TfrmCodedTreeBase::QBaseInfoBeforePost()
{
    // The base runs first, so carryCode's updates fall in the same transaction; a database error
    // among them is reported through QBaseInfoPostError and db::Abort stops the post.
    TfrmBaseInfoBase::QBaseInfoBeforePost();  // required fields, then the transaction
    try {
        carryCode();
    } catch (const db::DatabaseError& e) {
        db::DataAction action = db::DataAction::Abort;
        QBaseInfoPostError(e, action);  // "存盘失败!", rolled back
        throw db::Abort();
    }
}

void TfrmCodedTreeBase::carryCode()
{
    carried_ = 0;
    // Only an edit of an existing row can change a stored code; inserts carry nothing.
    if (QBaseInfo->state() != db::DataSetState::Edit)
        return;
    db::Connection& c = *connection();
    const qint64 id = QBaseInfo->fieldByName(QStringLiteral("fID")).asInteger();
    // The old code is read from the table, not from the cached row, so the comparison is between
    // the stored code and the typed one.
    const QString oldCode = c.scalar(QStringLiteral("select fCode from %1 where fID = :id").arg(setup_.table),
                                     {{QStringLiteral("id"), id}}).toString();
    const QString newCode = QBaseInfo->fieldByName(QStringLiteral("fCode")).asString();
    if (oldCode.isEmpty() || oldCode == newCode)
        return;

    // The node's descendants by their parent keys, as stored now (a cycle ends at a row seen).
    struct Node {
        qint64 id = 0;
        QString code;
        QString parentCode;
    };
    QList<Node> nodes;
    QMultiHash<qint64, int> children;
    // The whole table is read once and children are indexed by their parent id, before any update
    // runs.
    QSqlQuery rows = db::sql::read(c, QStringLiteral("select fID, fParentID, fCode, fParentCode from %1").arg(setup_.table));
    while (rows.next()) {
        if (!rows.value(1).isNull())
            children.insert(rows.value(1).toLongLong(), int(nodes.size()));
        nodes.append({rows.value(0).toLongLong(), rows.value(2).toString(), rows.value(3).toString()});
    }
    rows.finish();
    // A breadth-first walk from the edited row; seen keeps a cycle in the parent keys from
    // looping, and below lists the descendants nearest first.
    QSet<qint64> seen{id};
    QList<int> below;
    QList<qint64> queue{id};
    while (!queue.isEmpty()) {
        const QList<int> next = children.values(queue.takeFirst());
        for (int n : next)
            if (!seen.contains(nodes[n].id)) {
                seen.insert(nodes[n].id);
                below.append(n);
                queue.append(nodes[n].id);
            }
    }

    const auto carry = [&](const QString& text) {
        // Example: with A1 renamed B7, A1-02 becomes B7-02, a1x becomes B7x, and C3 is left alone.
        return text.startsWith(oldCode, Qt::CaseInsensitive) ? newCode + text.mid(oldCode.size()) : text;
    };
    QList<std::pair<QString, QString>> renamed{{oldCode, newCode}};
    const QString codeOwner = QStringLiteral("select fID from %1 where upper(trim(fCode)) = upper(trim(:c))").arg(setup_.table);
    // Every new code is checked before the first update below runs.
    for (int n : below) {
        const QString code = carry(nodes[n].code);
        if (code == nodes[n].code)
            continue;
        // A new code taken by any other row (renamed or not) would make two rows one.
        QSqlQuery owners = db::sql::read(c, codeOwner, {{QStringLiteral("c"), code}});
        // The owner query ignores case and surrounding spaces; the new code of the edited row
        // itself also counts as taken.
        bool taken = code.compare(newCode, Qt::CaseInsensitive) == 0;
        while (!taken && owners.next())
            taken = owners.value(0).toLongLong() != nodes[n].id;
        if (taken)
            refuse(QStringLiteral("下级的编码将改为%1，该编码已经存在，不能把%2改为%3。").arg(code, oldCode, newCode));
        // Each descendant's rename is kept for the user table update below.
        renamed.append({nodes[n].code, code});
    }
    // fParentCode goes through the same prefix replacement as fCode, so the parent links by code
    // stay consistent with the new codes.
    for (int n : below)
        c.execute(QStringLiteral("update %1 set fCode = :c, fParentCode = :pc where fID = :id").arg(setup_.table),
                  {{QStringLiteral("c"), carry(nodes[n].code)}, {QStringLiteral("pc"), carry(nodes[n].parentCode)},
                   {QStringLiteral("id"), nodes[n].id}});
    // No new code is an old one, so no row is carried twice.
    const QString users = QStringLiteral("update %1 set %2 = :new where %2 = :old").arg(setup_.userTable, setup_.userCodeColumn);
    // Each old code is replaced in the user table by exact match.
    for (const auto& [from, to] : renamed)
        c.execute(users, {{QStringLiteral("new"), to}, {QStringLiteral("old"), from}});
    qCInfo(lcMasterdata).noquote() << objectName() << "code" << oldCode << "->" << newCode << "carried to"
                                   << below.size() << "descendants";
    // carried_ is set only when every update has run, and QBaseInfoAfterPost reads it.
    carried_ = id;
}

void TfrmCodedTreeBase::QBaseInfoAfterPost()
{
    TfrmBaseInfoBase::QBaseInfoAfterPost();  // committed
    // exchange resets carried_, so a later post that carries nothing does not read the list again.
    const qint64 id = std::exchange(carried_, 0);
    if (!id)
        return;
    // The descendants' new codes shown; the saved node stays current.
    QBaseInfo->requery();
    // After the list is read again, locate makes the saved row current once more.
    QBaseInfo->locate(QStringLiteral("fID"), id);
}

// --- delete and rules ----------------------------------------------------------------------

void TfrmCodedTreeBase::acDeleteExecute()
{
    // A node with children in the tree is refused here, before the base class's delete and its
    // database checks.
    if (dxDBTreeList1->focusedHasChildren())
        throw os::Error(QStringLiteral("请先删除子类"));
    TfrmBaseInfoBase::acDeleteExecute();
}

void TfrmCodedTreeBase::dsBaseInfoStateChange()
{
    TfrmBaseInfoBase::dsBaseInfoStateChange();
    // The three add actions follow acNew's enabled state; the tree is locked while a row is being
    // edited, and the detail boxes are read-only otherwise.
    for (QAction* a : {acParent, acSelf, acChild})
        a->setEnabled(acNew->isEnabled());
    const bool editing = isEditing();
    dxDBTreeList1->setEnabled(!editing);
    setEditsReadOnly(Panel2, !editing);
}
