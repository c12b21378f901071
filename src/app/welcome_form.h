#pragma once
#include <QLabel>
#include <QPointer>
#include <QWidget>

// The splash window: one picture filling a borderless white window. Clicking the picture
// hides the window for good; closing it only hides it.
class TwelForm : public QWidget {
    Q_OBJECT
public:
    explicit TwelForm(QWidget* parent = nullptr);

    QLabel* Image1 = nullptr;

protected:
    void Image1Click();
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

inline QPointer<TwelForm> welForm;
