/*
 * Manages user accounts over the shared dataset DM->Q_qxgl, with boxes for a new account on the
 * left and the list of existing accounts on the right. Two connections keep the list's current row
 * and the dataset's current row the same, and every model reset rearranges the columns so only
 * code and name show. The save and delete buttons stay hidden until the unlock word is typed in
 * the box under the list. Adding first settles any earlier add of unknown outcome, then checks the
 * code and posts the row in one write transaction. Deleting counts the accounts again inside its
 * transaction.
 */
#include "app/qxgl_form.h"

#include "app/log.h"

#include "data/mainmodule.h"
#include "forms/mainframe.h"
#include "platform/db/datasource.h"
#include "platform/db/querymodel.h"
#include "platform/db/transaction.h"
#include "platform/os/guarded.h"
#include "platform/os/messages.h"
#include "platform/widgets/fieldlink.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

TQXGL_F::TQXGL_F(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("QXGL_F"));
    setWindowTitle(QStringLiteral("用户管理"));
    // The window is freed after it closes, and closing it never ends the program, even when it is
    // the last window.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_QuitOnClose, false);
    buildLayout();
}

QString TQXGL_F::unlockWord() { return QStringLiteral("QXSZMM"); }

void TQXGL_F::buildLayout()
{
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    ZHGL_TS = new QWidget;
    ZHGL_TS->setObjectName(QStringLiteral("ZHGL_TS"));
    PageControl1->addTab(ZHGL_TS, QStringLiteral("帐户管理"));

    auto edit = [](QWidget* parent, const QString& name, bool secret) {
        auto* e = new QLineEdit(parent);
        e->setObjectName(name);
        if (secret)
            e->setEchoMode(QLineEdit::Password);
        return e;
    };
    auto button = [](QWidget* parent, const QString& name, const QString& caption) {
        auto* b = new QPushButton(caption, parent);
        b->setObjectName(name);
        return b;
    };

    FlatGroupBox8 = new QGroupBox(QStringLiteral("信息："), ZHGL_TS);
    FlatGroupBox8->setObjectName(QStringLiteral("FlatGroupBox8"));
    QXBH_FE = edit(FlatGroupBox8, QStringLiteral("QXBH_FE"), false);
    QXXM_FE = edit(FlatGroupBox8, QStringLiteral("QXXM_FE"), false);
    XMM_FE = edit(FlatGroupBox8, QStringLiteral("XMM_FE"), true);
    QXZX_FBtn = button(FlatGroupBox8, QStringLiteral("QXZX_FBtn"), QStringLiteral("保存"));
    // Hidden until Edit2KeyPress accepts the unlock word; the delete button follows the same rule.
    QXZX_FBtn->hide();
    FlatButton1 = button(FlatGroupBox8, QStringLiteral("FlatButton1"), QStringLiteral("关闭"));
    auto* info = new QGridLayout(FlatGroupBox8);
    info->addWidget(new QLabel(QStringLiteral("编号："), FlatGroupBox8), 0, 0);
    info->addWidget(QXBH_FE, 0, 1);
    info->addWidget(new QLabel(QStringLiteral("姓名："), FlatGroupBox8), 1, 0);
    info->addWidget(QXXM_FE, 1, 1);
    info->addWidget(new QLabel(QStringLiteral("密码："), FlatGroupBox8), 2, 0);
    info->addWidget(XMM_FE, 2, 1);
    auto* infoButtons = new QHBoxLayout;
    infoButtons->addStretch();
    infoButtons->addWidget(QXZX_FBtn);
    infoButtons->addWidget(FlatButton1);
    info->addLayout(infoButtons, 3, 0, 1, 2);
    // The empty row 4 takes the spare height, so the boxes stay at the top.
    info->setRowStretch(4, 1);

    FlatGroupBox5 = new QGroupBox(QStringLiteral("已有帐户："), ZHGL_TS);
    FlatGroupBox5->setObjectName(QStringLiteral("FlatGroupBox5"));
    QX_DS = new db::DataSource(DM->Q_qxgl, this);
    QX_DS->setObjectName(QStringLiteral("QX_DS"));
    QX_DS->setAutoEdit(false);
    QX_DG = new QTableView(FlatGroupBox5);
    QX_DG->setObjectName(QStringLiteral("QX_DG"));
    // The model reads the same query as QX_DS and is parented to the view, so it is freed with the
    // view.
    model_ = new db::QueryModel(DM->Q_qxgl, QX_DG);
    QX_DG->setModel(model_);
    QX_DG->setSelectionBehavior(QAbstractItemView::SelectRows);
    QX_DG->setSelectionMode(QAbstractItemView::SingleSelection);
    // The list is read-only; rows change only through the save and delete buttons.
    QX_DG->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QX_DG->verticalHeader()->setDefaultSectionSize(22);
    QX_DG->horizontalHeader()->setStretchLastSection(true);
    QXDel_FBtn = button(FlatGroupBox5, QStringLiteral("QXDel_FBtn"), QStringLiteral("删除"));
    QXDel_FBtn->hide();
    Edit2 = edit(FlatGroupBox5, QStringLiteral("Edit2"), true);
    Edit2->setMaximumWidth(120);
    // These filters let eventFilter handle Enter in Edit2 and in the three new-account boxes.
    Edit2->installEventFilter(this);
    for (QLineEdit* e : {QXBH_FE, QXXM_FE, XMM_FE})
        e->installEventFilter(this);
    auto* list = new QVBoxLayout(FlatGroupBox5);
    list->addWidget(QX_DG);
    auto* listButtons = new QHBoxLayout;
    listButtons->addWidget(Edit2);
    listButtons->addStretch();
    listButtons->addWidget(QXDel_FBtn);
    list->addLayout(listButtons);

    auto* page = new QHBoxLayout(ZHGL_TS);
    page->addWidget(FlatGroupBox8, 1);
    page->addWidget(FlatGroupBox5, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
    resize(560, 340);

    // The list's cursor is the dataset's.
    connect(QX_DG->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // The move is skipped when the dataset is closed, already on that row, or editing.
                // The second check stops the currentChanged connection below from starting a loop,
                // and the third keeps a click in the list from leaving a row that is being edited.
                if (current.isValid() && DM->Q_qxgl->isActive() && DM->Q_qxgl->recNo() != current.row()
                    && !DM->Q_qxgl->isEditing())
                    os::guarded([&] { DM->Q_qxgl->moveTo(current.row()); });
            });
    connect(DM->Q_qxgl, &db::Query::currentChanged, this, [this](int row) {
        // The view follows moves made on the dataset, such as locate after an add. It keeps the
        // current column, or uses column 0 when the view has none (-1).
        if (row >= 0 && row < model_->rowCount() && QX_DG->currentIndex().row() != row)
            QX_DG->setCurrentIndex(model_->index(row, qMax(0, QX_DG->currentIndex().column())));
    });
    // Each reset, for example after a requery, clears the labels, hidden columns and current
    // index, so they are set again.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { arrangeColumns(); });

    connect(QXZX_FBtn, &QPushButton::clicked, this, [this] { os::guarded([this] { QXZX_FBtnClick(); }); });
    connect(QXDel_FBtn, &QPushButton::clicked, this, [this] { os::guarded([this] { QXDel_FBtnClick(); }); });
    connect(FlatButton1, &QPushButton::clicked, this, [this] { FlatButton1Click(); });
}

// Only the code and the name are shown; passwords never.
void TQXGL_F::arrangeColumns()
{
    db::Query* q = DM->Q_qxgl;
    // View column c is taken to be the query's field c. For the fields fcode, fname and fpwd,
    // columns 0 and 1 get labels and stay visible, and column 2 is hidden, as is any other field.
    // The names are compared without regard to case.
    for (int c = 0; c < model_->columnCount(); ++c) {
        const QString name = q->field(c)->fieldName();
        const bool code = name.compare(QLatin1String("fcode"), Qt::CaseInsensitive) == 0;
        const bool person = name.compare(QLatin1String("fname"), Qt::CaseInsensitive) == 0;
        if (code)
            q->field(c)->setDisplayLabel(QStringLiteral("编号"));
        if (person)
            q->field(c)->setDisplayLabel(QStringLiteral("姓名"));
        QX_DG->setColumnHidden(c, !code && !person);
    }
    QX_DG->horizontalHeader()->viewport()->update();
    // The reset cleared the view's current index, so the dataset's row is selected again when the
    // model has it.
    if (q->recNo() >= 0 && q->recNo() < model_->rowCount())
        QX_DG->setCurrentIndex(model_->index(q->recNo(), 0));
}

void TQXGL_F::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Runs only when the program shows the window, not when the window system shows it again, for
    // example after it was minimised. Centring uses the window's screen, or the primary screen if
    // there is none.
    if (!event->spontaneous()) {
        os::guarded([this] { FormShow(); });
        if (const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen()) {
            QRect r = frameGeometry();
            r.moveCenter(s->availableGeometry().center());
            move(r.topLeft());
        }
    }
}

void TQXGL_F::FormShow()
{
    // The dataset is opened on first show and left open when the window closes.
    if (!DM->Q_qxgl->isActive())
        DM->Q_qxgl->open();
    // The new account's boxes stop at the widths of its columns.
    db::Connection& c = *DM->Q_qxgl->connection();
    for (const auto& [edit, column] : {std::pair{QXBH_FE, "fcode"}, std::pair{QXXM_FE, "fname"}, std::pair{XMM_FE, "fpwd"}})
        edit->setMaxLength(widgets::maxLengthFor(widgets::textWidth(c, QStringLiteral("tuser"), QLatin1String(column))));
    // Runs here as well, because a dataset that was already open sends no reset.
    arrangeColumns();
}

bool TQXGL_F::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Only Enter or Return in these four boxes is consumed; every other key passes on.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == Edit2) {
                Edit2KeyPress();
                return true;
            }
            // Enter in the new account's boxes moves on as Tab does.
            if (watched == QXBH_FE || watched == QXXM_FE || watched == XMM_FE) {
                focusNextChild();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TQXGL_F::Edit2KeyPress()
{
    // A wrong word does nothing and shows no message. Once shown, the buttons stay visible until
    // this window is freed; a new window starts with them hidden again.
    if (Edit2->text().trimmed() != unlockWord())
        return;
    QXZX_FBtn->show();
    QXDel_FBtn->show();
}

void TQXGL_F::QXZX_FBtnClick()
{
    const QString code = QXBH_FE->text().trimmed();
    // An empty code stops the add before any transaction starts.
    if (code.isEmpty()) {
        os::showMessage(QStringLiteral("请输入编号!"));
        QXBH_FE->setFocus();
        return;
    }
    // If an earlier add of this same code turns out to be stored, that row is already listed and
    // selected, so nothing is added again.
    if (settleUnknownAdd(code))
        return;
    db::Connection* connection = DM->Q_qxgl->connection();
    // The check and the new row in one write transaction: two workstations cannot both add
    // the code.
    db::Transaction transaction(*connection);
    if (connection->scalar(QStringLiteral("select count(*) from tuser where fcode=:fcode"),
                           {{QStringLiteral("fcode"), code}})
            .toInt()
        > 0) {
        os::showMessage(QStringLiteral("编号") + code + QStringLiteral("已经存在，请换一个编号!"));
        QXBH_FE->setFocus();
        return;
    }
    db::Query* q = DM->Q_qxgl;
    if (!q->isActive())
        q->open();
    // The fields are set from the trimmed box texts.
    q->append();
    try {
        q->fieldByName(QStringLiteral("fcode")).setAsString(code);
        q->fieldByName(QStringLiteral("fname")).setAsString(QXXM_FE->text().trimmed());
        q->fieldByName(QStringLiteral("fpwd")).setAsString(XMM_FE->text().trimmed());
        q->post();
        transaction.commit();
    } catch (const std::exception& e) {
        // Not stored, or not known to be: the list shows what is known stored (the posted row
        // goes back to its insert and is dropped); the edits keep their text.
        if (!q->isEditing())
            q->reopenLastPost();
        if (q->isEditing())
            q->cancel();
        // The transaction id and code are recorded on the connection, so settleUnknownAdd at the
        // next add can learn whether the row was stored.
        if (const auto* unknown = dynamic_cast<const db::CommitUnknown*>(&e)) {
            // Said as it is thrown; the next add learns the outcome first.
            q->connection()->describeUnknownWrite(unknown->transactionId(), QStringLiteral("account"), code);
            qCWarning(lcApp) << "account" << code << "added in transaction" << unknown->transactionId() << "of unknown outcome";
        }
        // The error goes on to the os::guarded wrapper around the click.
        throw;
    }
}

bool TQXGL_F::settleUnknownAdd(const QString& code)
{
    db::Query* q = DM->Q_qxgl;
    try {
        // If the outcome is still unknown, an error dialog is shown and db::Abort stops the add.
        q->connection()->learnUnknownWrites();
    } catch (const db::CommitUnknown& e) {
        const QString text = QStringLiteral("存盘结果未知！\r\n") + e.text();
        qCWarning(lcApp).noquote() << objectName() << text;
        os::showErrorDialog(text);
        throw db::Abort();
    }
    // Only writes tagged "account", the tag QXZX_FBtnClick records, are taken here. same becomes
    // true when a stored write carries this code.
    const QList<db::LearnedWrite> learned = q->connection()->takeLearnedWrites(QStringLiteral("account"));
    bool same = false;
    for (const db::LearnedWrite& l : learned) {
        const auto* added = std::any_cast<QString>(&l.write.detail);
        qCInfo(lcApp) << "account" << (added ? *added : QString()) << "of unknown outcome was" << (l.committed ? "stored" : "not stored");
        same = same || (l.committed && added && *added == code);
    }
    if (learned.isEmpty())
        return false;
    // The list as stored; an add found stored is shown as added.
    q->requery();
    // Example: an add of A01 had an unknown outcome and is now found stored. If the user saves A01
    // again, the list is requeried, A01 is located, and true stops the second insert. A stored add
    // with a different code only refreshes the list, and the add continues.
    if (same)
        q->locate(QStringLiteral("fcode"), code);
    return same;
}

void TQXGL_F::QXDel_FBtnClick()
{
    db::Query* q = DM->Q_qxgl;
    if (!q->isActive() || q->isEmpty() || q->recNo() < 0)
        return;
    // The count is taken before the confirmation, so the user is not asked to confirm a delete
    // that would be refused. With one account left, the count is 1 and the delete stops here.
    if (q->connection()->scalar(QStringLiteral("select count(*) from tuser")).toInt() <= 1) {
        os::showMessage(QStringLiteral("不能删除最后一个帐户，否则将无人能够登录系统!"));
        return;
    }
    if (os::messageBox(QStringLiteral("警告：删除是永久的不可恢复的！确认删除吗？"), QStringLiteral("确认删除"),
                       os::Icon::Warning, os::Ok | os::Cancel)
        != os::Ok)
        return;
    // Counted again with the delete, in one write transaction: the last account stays even
    // when another workstation deleted one meanwhile.
    db::Transaction transaction(*q->connection());
    if (q->connection()->scalar(QStringLiteral("select count(*) from tuser")).toInt() <= 1) {
        transaction.rollback();
        os::showMessage(QStringLiteral("不能删除最后一个帐户，否则将无人能够登录系统!"));
        return;
    }
    // Removes the dataset's current row, which the list keeps in step with the selection.
    q->remove();
    // Asked again, the list no longer shows the row (and a twin account would go instead).
    transaction.commit(false);
}

// close() leads to closeEvent and then, through WA_DeleteOnClose, to the window being freed.
void TQXGL_F::FlatButton1Click() { close(); }

void TQXGL_F::closeEvent(QCloseEvent* event)
{
    FormClose();
    // The close is always accepted; nothing can veto it.
    event->accept();
}

void TQXGL_F::FormClose()
{
    // Freed after closing (WA_DeleteOnClose); DM.Q_qxgl stays open.
    if (MainFrame* frame = mainFrame())
        frame->showToolBar();
}
