#pragma once
#include <QIcon>
#include <QList>
#include <QPixmap>

// The program's own pictures, drawn when first asked for.
namespace app::pictures {

QPixmap splash();               // the start-up picture
QPixmap loginBackground(const QSize& size);
QIcon windowIcon();
QIcon login();                  // main tool bar: operator login
QIcon exit();                   // main tool bar: exit
// ToolButtonImages: small tool bar pictures by index (4 save, 5 cancel, 8 first, 9 prior,
// 10 next, 11 last, 14 find, 15 modify, 16 delete, 17 new, 20 exit, 24 filter, ...).
QList<QIcon> toolButtonImages();

}  // namespace app::pictures
