#pragma once
#include <QDialog>
#include <QToolButton>

class QFrame;
class QGroupBox;

// Base of the edit dialogs of the list windows: a fixed-size dialog whose group box holds the
// descendant's edits, with "保存" (bound by the descendant) and "退出" (closes the dialog).
class Tbaseeditform : public QDialog {
    Q_OBJECT
public:
    explicit Tbaseeditform(QWidget* parent = nullptr);

protected:
    virtual void SpeedButton2Click();
    void showEvent(QShowEvent* event) override;

    QGroupBox* GroupBox1 = nullptr;
    QFrame* Panel1 = nullptr;
    QToolButton* SpeedButton1 = nullptr;  // 保存
    QToolButton* SpeedButton2 = nullptr;  // 退出

private:
    void buildLayout();
};
