/*
 * Builds the splash window: a borderless white window holding one centred picture, sized to that
 * picture and placed at the centre of the primary screen. The picture's mouse events pass through
 * eventFilter, where a left-button release closes the window.
 */
#include "app/welcome_form.h"

#include "app/pictures.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>

TwelForm::TwelForm(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("welForm"));
    // The splash is left out of the windows whose closing ends the program, so closing it never
    // quits the application.
    setAttribute(Qt::WA_QuitOnClose, false);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    const QPixmap picture = app::pictures::splash();
    Image1->setPixmap(picture);
    Image1->setAlignment(Qt::AlignCenter);
    Image1->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Image1);
    resize(picture.size());
    if (const QScreen* s = QGuiApplication::primaryScreen()) {
        // The frame is centred after the resize, so the centred rectangle has the picture's size.
        QRect r = frameGeometry();
        r.moveCenter(s->availableGeometry().center());
        move(r.topLeft());
    }
}

void TwelForm::Image1Click() { close(); }

void TwelForm::closeEvent(QCloseEvent* event)
{
    // Closing only hides the window.
    event->accept();
}

bool TwelForm::eventFilter(QObject* watched, QEvent* event)
{
    // Only a left-button release on the picture is consumed; every other event goes on to the base
    // filter.
    if (watched == Image1 && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        Image1Click();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
