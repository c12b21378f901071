/*
 * Shows a dataset's rows through a LookupListModel behind a QSortFilterProxyModel that keeps,
 * without regard to case, the lines where any column contains the typed text. The current line is
 * tracked as a dataset row: currentRow and setCurrentRow map between the proxy's lines and the
 * source model, so the highlight can be kept across each change of the filter. choose() highlights
 * the dataset's current record and shows the dialog modally. It returns chosen_, which accept()
 * sets and which closes the dialog only when a line is highlighted.
 */
#include "masterdata/finddialog.h"

#include "platform/os/guarded.h"
#include "platform/widgets/dblookupcombo.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTreeView>
#include <QVBoxLayout>

namespace masterdata {

FindDialog::FindDialog(db::Query* dataSet, const QList<widgets::ListColumn>& columns, QWidget* owner)
    : TfrmDailogBase(owner), dataSet_(dataSet), columns_(columns)
{
    setObjectName(QStringLiteral("wwLookupDlg"));
    setWindowTitle(QStringLiteral("查找"));
    // Its caller reads the choice after the dialog has closed, and frees it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    buildLayout();
}

void FindDialog::buildLayout()
{
    auto* root = new QVBoxLayout(this);
    auto* searchRow = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("查找内容："), this);
    edtSearch = new QLineEdit(this);
    edtSearch->setObjectName(QStringLiteral("edtSearch"));
    label->setBuddy(edtSearch);
    searchRow->addWidget(label);
    searchRow->addWidget(edtSearch, 1);
    root->addLayout(searchRow);

    model_ = new widgets::LookupListModel(this);
    model_->setList(dataSet_, columns_);
    filter_ = new QSortFilterProxyModel(this);
    filter_->setSourceModel(model_);
    // A key column of -1 makes the filter test every column, so a line stays when any of its shown
    // columns contains the text.
    filter_->setFilterKeyColumn(-1);
    filter_->setFilterCaseSensitivity(Qt::CaseInsensitive);
    grdLookup = new QTreeView(this);
    grdLookup->setObjectName(QStringLiteral("grdLookup"));
    grdLookup->setRootIsDecorated(false);
    grdLookup->setUniformRowHeights(true);
    grdLookup->setAllColumnsShowFocus(true);
    grdLookup->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdLookup->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdLookup->setModel(filter_);
    const int charWidth = fontMetrics().horizontalAdvance(QLatin1Char('0'));
    for (int c = 0; c < columns_.size(); ++c)
        grdLookup->header()->resizeSection(c, charWidth * (columns_[c].widthChars > 0 ? columns_[c].widthChars : 16));
    grdLookup->setMinimumSize(420, 300);
    root->addWidget(grdLookup, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOK = new QPushButton(QStringLiteral("确定"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    root->addLayout(buttons);
    setDefaultButton(btnOK);
    setCancelButton(btnCancel);

    connect(edtSearch, &QLineEdit::textChanged, this, [this](const QString& t) { os::guarded([&] { searchChanged(t); }); });
    connect(grdLookup, &QTreeView::doubleClicked, this, [this] { os::guarded([this] { accept(); }); });
    connect(btnOK, &QPushButton::clicked, this, [this] { os::guarded([this] { accept(); }); });
    // Cancel sets the result directly, so chosen_ stays -1 and choose() returns -1.
    connect(btnCancel, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });
}

int FindDialog::currentRow() const
{
    const QModelIndex i = grdLookup->currentIndex();
    return i.isValid() ? filter_->mapToSource(i).row() : -1;
}

void FindDialog::setCurrentRow(int row)
{
    const QModelIndex i = filter_->mapFromSource(model_->index(row, 0));
    if (i.isValid())
        grdLookup->setCurrentIndex(i);
}

void FindDialog::searchChanged(const QString& text)
{
    // The dataset row highlighted before the filter changes is highlighted again if it is still
    // shown. Otherwise the first shown line becomes current, so Enter has a line to pick whenever
    // any line is shown.
    const int keep = currentRow();
    filter_->setFilterFixedString(text.trimmed());
    setCurrentRow(keep);
    if (!grdLookup->currentIndex().isValid() && filter_->rowCount() > 0)
        grdLookup->setCurrentIndex(filter_->index(0, 0));
}

void FindDialog::accept()
{
    // With no highlighted line (for example, when the filter left nothing), the dialog stays open.
    chosen_ = currentRow();
    if (chosen_ >= 0)
        setModalResult(mrOk);
}

bool FindDialog::FormKeyPress(QWidget* control, int key)
{
    if (control == grdLookup && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        accept();
        return true;
    }
    return TfrmDailogBase::FormKeyPress(control, key);
}

bool FindDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edtSearch && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Only plain Up and Down (the keypad flag allowed) go to the list, which moves its current
        // line while focus stays in the search box; with Shift or Ctrl they stay with the edit.
        if ((key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) && !(key->modifiers() & ~Qt::KeypadModifier)) {
            QCoreApplication::sendEvent(grdLookup, key);
            return true;
        }
    }
    return TfrmDailogBase::eventFilter(watched, event);
}

int FindDialog::choose()
{
    // Reset so that a choice from an earlier showing is never returned.
    chosen_ = -1;
    if (dataSet_ && dataSet_->isActive())
        setCurrentRow(dataSet_->recNo());
    edtSearch->setFocus();
    return ShowModal() == mrOk ? chosen_ : -1;
}

}  // namespace masterdata
