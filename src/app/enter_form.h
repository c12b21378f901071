#pragma once
#include <QDialog>
#include <QPointer>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
namespace db { class Query; }

// The login dialog: user code, name and password, and the password change.
class TEnter_F : public QDialog {
    Q_OBJECT
public:
    explicit TEnter_F(QWidget* parent = nullptr);

    QLineEdit* RzEdit2 = nullptr;   // user code
    QLineEdit* RzEdit3 = nullptr;   // user's name
    QLineEdit* RzEdit1 = nullptr;   // password
    QPushButton* RzBitBtn1 = nullptr;  // 确定
    QPushButton* RzBitBtn2 = nullptr;  // 取消
    QPushButton* Button2 = nullptr;    // 修改: shows the password change
    QGroupBox* GroupBox1 = nullptr;
    QLineEdit* Edit1 = nullptr;     // old password
    QLineEdit* Edit2 = nullptr;     // new password
    QPushButton* Button1 = nullptr;    // 修改: carries out the change
    QLabel* Label5 = nullptr;
    db::Query* Q1 = nullptr;

    void RzEdit2KeyPress();   // Enter in the user code field
    void RzEdit1KeyPress();   // Enter in the password field
    void RzBitBtn1Click();
    void Button2Click();
    void Button1Click();

protected:
    void FormShow();
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildLayout();
};

inline QPointer<TEnter_F> Enter_F;
