/*
 * Runs the modal login dialog and its password change. The constructor creates a query on the data
 * module's connection and builds the layout. Each show the program makes clears the fields, caps
 * their lengths and focuses the user code. An event filter turns Enter in the code field into a
 * lookup that fills in the user's name, and Enter in the password field into accepting the dialog;
 * the password itself is compared afterwards by the main window's CheckLogin. 修改 reveals a hidden
 * group whose own button checks the old password and stores the new one, after first settling any
 * earlier change whose commit outcome was unknown.
 */
#include "app/enter_form.h"

#include "app/log.h"
#include "app/pictures.h"
#include "data/mainmodule.h"
#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "platform/os/guarded.h"
#include "platform/widgets/fieldlink.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TEnter_F::TEnter_F(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                          | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("Enter_F"));
    setWindowTitle(QStringLiteral("登录"));
    setModal(true);
    // Q1 is created even without a data module; each handler sets its connection again before use,
    // so it follows whatever DM->ADOCon is at that moment.
    Q1 = new db::Query(DM ? DM->ADOCon : nullptr, this);
    Q1->setObjectName(QStringLiteral("Q1"));
    buildLayout();
}

void TEnter_F::buildLayout()
{
    auto edit = [this](const QString& name, bool secret) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        if (secret)
            e->setEchoMode(QLineEdit::Password);
        return e;
    };
    auto button = [this](const QString& name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        // No button becomes the dialog's default, so Enter never presses 确定 or 取消 by itself and is
        // left to the fields' event filter.
        b->setAutoDefault(false);
        return b;
    };

    RzEdit2 = edit(QStringLiteral("RzEdit2"), false);
    RzEdit3 = edit(QStringLiteral("RzEdit3"), false);
    RzEdit1 = edit(QStringLiteral("RzEdit1"), true);
    // Tab skips the three fields; Enter moves between them.
    for (QLineEdit* e : {RzEdit2, RzEdit3, RzEdit1}) {
        // ClickFocus takes the fields out of the Tab chain, so focus moves only by a click, the
        // Enter handlers or setFocus calls.
        e->setFocusPolicy(Qt::ClickFocus);
        e->installEventFilter(this);
    }

    RzBitBtn1 = button(QStringLiteral("RzBitBtn1"), QStringLiteral("确定"));
    RzBitBtn2 = button(QStringLiteral("RzBitBtn2"), QStringLiteral("取消"));
    Button2 = button(QStringLiteral("Button2"), QStringLiteral("修改"));

    auto* title = new QLabel(QStringLiteral("采购单管理系统"), this);
    title->setObjectName(QStringLiteral("Label1"));
    QFont f = title->font();
    f.setPointSize(f.pointSize() + 6);
    f.setBold(true);
    title->setFont(f);
    title->setStyleSheet(QStringLiteral("color:#1c4f8c;"));

    auto* form = new QGridLayout;
    auto* codeLabel = new QLabel(QStringLiteral("帐户："), this);
    codeLabel->setObjectName(QStringLiteral("Label2"));
    auto* pwdLabel = new QLabel(QStringLiteral("密码："), this);
    pwdLabel->setObjectName(QStringLiteral("Label3"));
    form->addWidget(codeLabel, 0, 0);
    form->addWidget(RzEdit2, 0, 1);
    form->addWidget(RzEdit3, 0, 2);
    form->addWidget(pwdLabel, 1, 0);
    form->addWidget(RzEdit1, 1, 1);

    Label5 = new QLabel(QStringLiteral("初始帐户：001，初始密码：123。\n输入帐户后按回车键，再输入密码。"), this);
    Label5->setObjectName(QStringLiteral("Label5"));
    Label5->setStyleSheet(QStringLiteral("color:red;"));
    Label5->setWordWrap(true);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(RzBitBtn1);
    buttons->addWidget(RzBitBtn2);
    buttons->addWidget(Button2);

    // The change group starts hidden; Button2Click shows it and Button1Click hides it again after
    // a stored change.
    GroupBox1 = new QGroupBox(QStringLiteral("修改密码"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    Edit1 = new QLineEdit(GroupBox1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setEchoMode(QLineEdit::Password);
    Edit2 = new QLineEdit(GroupBox1);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setEchoMode(QLineEdit::Password);
    Button1 = new QPushButton(QStringLiteral("修改"), GroupBox1);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setAutoDefault(false);
    auto* group = new QGridLayout(GroupBox1);
    auto* oldLabel = new QLabel(QStringLiteral("原密码:"), GroupBox1);
    oldLabel->setObjectName(QStringLiteral("Label6"));
    auto* newLabel = new QLabel(QStringLiteral("新密码:"), GroupBox1);
    newLabel->setObjectName(QStringLiteral("Label7"));
    group->addWidget(oldLabel, 0, 0);
    group->addWidget(Edit1, 0, 1);
    group->addWidget(newLabel, 1, 0);
    group->addWidget(Edit2, 1, 1);
    group->addWidget(Button1, 1, 2);
    GroupBox1->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    layout->addSpacing(8);
    layout->addLayout(form);
    layout->addWidget(Label5);
    layout->addLayout(buttons);
    layout->addWidget(GroupBox1);
    // With SetFixedSize the dialog follows the layout's size hint, so revealing GroupBox1 grows
    // the dialog and resizeEvent redraws the background.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    setAutoFillBackground(true);

    // Handlers run inside os::guarded; 取消 rejects directly, so exec returns Rejected and the main
    // window skips the login check.
    connect(RzBitBtn1, &QPushButton::clicked, this, [this] { os::guarded([this] { RzBitBtn1Click(); }); });
    connect(RzBitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button2, &QPushButton::clicked, this, [this] { os::guarded([this] { Button2Click(); }); });
    connect(Button1, &QPushButton::clicked, this, [this] { os::guarded([this] { Button1Click(); }); });
}

void TEnter_F::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    QPalette pal = palette();
    // The window brush is rebuilt from the picture for the current size on each resize, so the
    // background fits the new dimensions.
    pal.setBrush(QPalette::Window, app::pictures::loginBackground(size()));
    setPalette(pal);
}

void TEnter_F::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, for example un-minimising; only shows the
    // program makes reset the fields, so restoring the window keeps what was typed.
    if (!event->spontaneous())
        FormShow();
}

void TEnter_F::FormShow()
{
    RzEdit1->clear();
    RzEdit2->clear();
    RzEdit3->clear();
    // The boxes stop at the widths of the account columns they are compared with.
    if (DM) {
        db::Connection& c = *DM->ADOCon;
        auto limit = [&c](QLineEdit* edit, const char* column) {
            edit->setMaxLength(widgets::maxLengthFor(widgets::textWidth(c, QStringLiteral("tuser"), QLatin1String(column))));
        };
        limit(RzEdit2, "fcode");
        limit(RzEdit3, "fname");
        // The old and new password boxes of the change group get the same fpwd width as the login
        // password.
        for (QLineEdit* password : {RzEdit1, Edit1, Edit2})
            limit(password, "fpwd");
    }
    RzEdit2->setFocus();
}

bool TEnter_F::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Return and the keypad Enter key are handled alike.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == RzEdit2) {
                os::guarded([this] { RzEdit2KeyPress(); });
                // Returning true consumes the key, so neither the line edit nor the dialog sees
                // it.
                return true;
            }
            if (watched == RzEdit1) {
                os::guarded([this] { RzEdit1KeyPress(); });
                return true;
            }
            if (watched == RzEdit3)
                return true;  // the name field takes no Enter of its own
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TEnter_F::RzEdit2KeyPress()
{
    // Rebinds Q1 and closes any earlier result before the new SQL; the code is trimmed, so ' abc '
    // looks up 'abc'.
    Q1->setConnection(DM->ADOCon);
    Q1->close();
    Q1->setSQL(QStringLiteral("SELECT * FROM tuser where fcode=:fcode"));
    Q1->setParam(QStringLiteral("fcode"), RzEdit2->text().trimmed());
    Q1->open();
    // No row for that code: the field is cleared and kept focused, while the name field keeps its
    // earlier text.
    if (Q1->isEmpty()) {
        os::showMessage(QStringLiteral("用户代码错误!"));
        RzEdit2->clear();
        RzEdit2->setFocus();
        return;
    }
    // The user's name comes from the found row, and focus moves on to the password.
    RzEdit3->setText(Q1->fieldByName(QStringLiteral("fname")).asString());
    RzEdit1->setFocus();
}

// Enter in the password field does exactly what 确定 does.
void TEnter_F::RzEdit1KeyPress() { RzBitBtn1Click(); }

void TEnter_F::RzBitBtn1Click()
{
    // The operator pane is written by an accepted login, not here.
    accept();
}

void TEnter_F::Button2Click()
{
    // Only checks that a code was typed; whether it exists and matches the old password is left to
    // Button1Click.
    if (RzEdit2->text().trimmed().isEmpty()) {
        os::showMessage(QStringLiteral("请输入用户代码!"));
        return;
    }
    GroupBox1->show();
}

void TEnter_F::Button1Click()
{
    const QString code = RzEdit2->text().trimmed();
    const QString newPassword = Edit2->text().trimmed();
    // Code and old password are trimmed, and so is the new password, so leading or trailing spaces
    // are not stored.
    const QVariantMap params{{QStringLiteral("fcode"), code}, {QStringLiteral("oldpwd"), Edit1->text().trimmed()}};
    // The subject lowercases the code, so changes for 'ABC' and 'abc' are recorded and looked up
    // under the same 'password abc'.
    const QString subject = QStringLiteral("password ") + code.toLower();
    // A change of unknown outcome is learned before the old password is checked: found stored,
    // the same change is done.
    try {
        // If earlier unknown writes cannot be settled, the CommitUnknown is shown and logged and
        // no change is attempted.
        DM->ADOCon->learnUnknownWrites();
    } catch (const db::CommitUnknown& e) {
        const QString text = QStringLiteral("修改结果未知！\r\n") + e.text();
        qCWarning(lcApp).noquote() << text;
        os::showErrorDialog(text);
        return;
    }
    bool done = false;
    // Each learned write for this subject is taken from the connection; done turns true only if
    // one was committed with exactly this new password, and then the old-password check, which
    // would fail against the stored new value, is skipped.
    for (const db::LearnedWrite& l : DM->ADOCon->takeLearnedWrites(subject)) {
        qCInfo(lcApp) << "password change of" << code << "of unknown outcome was" << (l.committed ? "stored" : "not stored");
        // any_cast yields null when the detail is not a QString, and such a write counts as no
        // match.
        const auto* changed = std::any_cast<QString>(&l.write.detail);
        done = done || (l.committed && changed && *changed == newPassword);
    }
    if (!done) {
        Q1->setConnection(DM->ADOCon);
        Q1->close();
        // Code and old password must match the same row; otherwise the old-password box is cleared
        // and focused.
        Q1->setSQL(QStringLiteral("SELECT * FROM tuser where fcode=:fcode and fpwd=:oldpwd"));
        Q1->setParam(QStringLiteral("fcode"), params.value(QStringLiteral("fcode")));
        Q1->setParam(QStringLiteral("oldpwd"), params.value(QStringLiteral("oldpwd")));
        Q1->open();
        if (Q1->isEmpty()) {
            os::showMessage(QStringLiteral("用户代码错误或原密码有误!"));
            Edit1->clear();
            Edit1->setFocus();
            return;
        }
        QVariantMap update = params;
        update.insert(QStringLiteral("newpwd"), newPassword);
        try {
            // The update runs inside a transaction, and its where clause repeats the old password,
            // so a row changed in the meantime is not touched.
            db::Transaction transaction(*DM->ADOCon);
            DM->ADOCon->execute(QStringLiteral("update tuser set fpwd=:newpwd where fcode=:fcode and fpwd=:oldpwd"), update);
            transaction.commit();
        } catch (const db::CommitUnknown& e) {
            // An unknown commit is recorded under the subject with the new password as detail,
            // which is what the learned-write loop compares on the next attempt; it is then
            // rethrown so 修改成功 is not shown.
            DM->ADOCon->describeUnknownWrite(e.transactionId(), subject, newPassword);
            throw;
        }
    }
    os::showMessage(QStringLiteral("修改成功!"));
    GroupBox1->hide();
    // The boxes of the hidden group had the focus: the new password is typed next.
    RzEdit1->setFocus();
}
