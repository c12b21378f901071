#include "app/startup.h"

#include "app/enter_form.h"
#include "app/log.h"
#include "app/mainwindow.h"
#include "app/welcome_form.h"
#include "data/database.h"
#include "data/datamodule.h"
#include "data/mainmodule.h"
#include "platform/os/guarded.h"
#include "platform/os/locale.h"
#include "platform/os/messages.h"

#include <QApplication>

namespace app {

int run(QApplication& application)
{
    QCoreApplication::setApplicationName(QStringLiteral("采购单管理系统"));
    QCoreApplication::setOrganizationName(QStringLiteral("purchasing"));
    os::installChineseLocale(application);

    // The splash picture is visible while the data modules load.
    welForm = new TwelForm;
    welForm->show();
    welForm->repaint();
    QCoreApplication::processEvents();

    DM = new TDM(&application);
    try {
        // Opens on the data-link file of the current directory.
        dmClient = new TdmClient(&application);
    } catch (const std::exception& e) {
        qCWarning(lcApp).noquote() << "start refused:" << os::errorText(e);
        os::messageBox(os::errorText(e), QStringLiteral("Application Error"), os::Icon::Critical, os::Ok);
        delete welForm;
        return 1;
    }
    // A database of an earlier build lacks the unique indexes of the codes and works without
    // them; the codes it already holds twice are named here so that they can be mended.
    try {
        for (const QString& line : data::codesStoredTwice(*dmClient->adocnClothing))
            qCWarning(lcApp).noquote() << "code stored twice:" << line;
    } catch (const std::exception& e) {
        qCWarning(lcApp).noquote() << "codes stored twice not read:" << os::errorText(e);
    }

    frmmain = new Tfrmmain;
    QObject::connect(frmmain, &Tfrmmain::quitRequested, &application, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    Enter_F = new TEnter_F;
    Enter_F->hide();

    frmmain->showMaximized();
    const int code = application.exec();

    if (welForm) {
        welForm->hide();
        welForm->close();
    }
    delete Enter_F;
    delete frmmain;
    delete welForm;
    return code;
}

}  // namespace app
