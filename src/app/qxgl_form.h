#pragma once
#include <QPointer>
#include <QWidget>

class QGroupBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;
namespace db { class DataSource; class QueryModel; }

// The user accounts window: lists the accounts of DM.Q_qxgl; once unlocked, adds and
// deletes accounts.
class TQXGL_F : public QWidget {
    Q_OBJECT
public:
    explicit TQXGL_F(QWidget* parent = nullptr);

    // The word that unlocks adding and deleting.
    static QString unlockWord();

    QTabWidget* PageControl1 = nullptr;
    QWidget* ZHGL_TS = nullptr;
    QGroupBox* FlatGroupBox8 = nullptr;
    QLineEdit* QXBH_FE = nullptr;    // code
    QLineEdit* QXXM_FE = nullptr;    // name
    QLineEdit* XMM_FE = nullptr;     // password
    QPushButton* QXZX_FBtn = nullptr;   // 保存
    QPushButton* FlatButton1 = nullptr; // 关闭
    QGroupBox* FlatGroupBox5 = nullptr;
    QTableView* QX_DG = nullptr;
    db::DataSource* QX_DS = nullptr;
    QPushButton* QXDel_FBtn = nullptr;  // 删除
    QLineEdit* Edit2 = nullptr;      // unlock word

    void Edit2KeyPress();
    void QXZX_FBtnClick();
    void QXDel_FBtnClick();
    void FlatButton1Click();

protected:
    void FormShow();
    void FormClose();
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildLayout();
    void arrangeColumns();
    // Before an add: an add whose commit's outcome was not known is learned first. True when it
    // was stored and is the add of code asked again: the list then shows that account and
    // nothing is written. Says so and throws db::Abort while the server cannot tell.
    bool settleUnknownAdd(const QString& code);
    db::QueryModel* model_ = nullptr;
};

inline QPointer<TQXGL_F> QXGL_F;
