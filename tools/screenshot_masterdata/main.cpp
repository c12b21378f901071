// screenshot_masterdata <output folder> [--db FILE]: the units, company record, supplier price
// list and salesmen windows and the two pick dialogs on a copy of FILE (default /work/gen/demo.db), saved as pictures,
// with the time the price list takes to open and to search. Run it under a display (Xvfb).
#include "data/datamodule.h"
#include "data/mainmodule.h"
#include "masterdata/basecompanyinfo.h"
#include "masterdata/baseunits.h"
#include "masterdata/bmsz_form.h"
#include "masterdata/bmszedit_unit.h"
#include "masterdata/customerfilter.h"
#include "masterdata/khbj_form.h"
#include "masterdata/productfilter.h"
#include "platform/widgets/dblookupcombo.h"
#include "databasecopy.h"
#include "pictures.h"
#include "windowtools.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>

namespace {

using tools::say;

void save(QWidget* w, const QString& folder, const char* name)
{
    tools::savePicture(w, QDir(folder).filePath(QLatin1String(name)), 300);
}

template <class W>
W* showWindow(W* w, QSize size)
{
    w->setWindowState(Qt::WindowNoState);
    w->resize(size);
    w->show();
    return w;
}

}  // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    tools::PrintedMessages messages;
    if (argc < 2) {
        say(QStringLiteral("usage: screenshot_masterdata <output folder> [--db FILE]"));
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QString source = QStringLiteral("/work/gen/demo.db");
    for (int i = 2; i + 1 < argc; ++i)
        if (qstrcmp(argv[i], "--db") == 0)
            source = QString::fromLocal8Bit(argv[++i]);
    QDir().mkpath(folder);
    // Work on a copy: the shared database is never written.
    const tools::DatabaseCopy copy(source, QStringLiteral("shots.db"));
    if (!copy.copied()) {
        say(QStringLiteral("cannot copy %1").arg(source));
        return 1;
    }
    const QString connection = QStringLiteral("Provider=SQLite;Data Source=") + copy.path();
    dmClient = new TdmClient(nullptr, connection);
    DM = new TDM;
    DM->ADOCon->setConnectionString(connection);
    DM->ADOCon->open();
    db::Connection& c = *dmClient->adocnClothing;
    // Supplier names on the price list rows, as orders write them.
    c.execute(QStringLiteral("update tkhbj set fkhname = (select fName from tCustomer where fCode = tkhbj.fkhcode) "
                             "where fkhname = '' and exists (select 1 from tCustomer where fCode = tkhbj.fkhcode)"));
    c.execute(QStringLiteral("update tCompanyInfo set fAddress = '上海市浦东新区张江路 88 号', fTel = '021-5080 1234', "
                             "fBank = '工商银行张江支行', fBankAccount = '1001 2345 6789 0123', fTaxRate = 1700 "
                             "where fAddress is null or fAddress = ''"));

    auto* units = showWindow(new TfrmBaseUnits, QSize(760, 420));
    save(units, folder, "units.png");
    tools::control<QAction>(units, "acModify")->trigger();
    save(units, folder, "units-editing.png");
    units->setCloseAgreed(true);
    units->close();

    auto* company = showWindow(new TfrmBaseCompanyInfo, QSize(820, 330));
    save(company, folder, "company.png");
    tools::control<QPushButton>(company, "btModify")->click();
    save(company, folder, "company-editing.png");
    company->setCloseAgreed(true);
    company->close();

    QElapsedTimer t;
    t.start();
    auto* prices = showWindow(new Tkhbjform, QSize(1100, 600));
    app.processEvents();
    say(QStringLiteral("price list opened on %1 rows in %2 ms").arg(DM->QBj->recordCount()).arg(t.elapsed()));
    save(prices, folder, "pricelist.png");
    auto* supplier = tools::control<widgets::DBLookupCombo>(prices, "dblk1");
    db::Query* suppliers = supplier->listSource();
    suppliers->locate(QStringLiteral("fcode"), DM->QBj->fieldByName(QStringLiteral("fkhcode")).value());
    supplier->choose(suppliers->recNo());
    Q_EMIT supplier->closedUp(true);
    t.restart();
    tools::control<QPushButton>(prices, "Button1")->click();
    say(QStringLiteral("search for supplier %1: %2 rows in %3 ms").arg(supplier->toolTip()).arg(DM->QBj->recordCount()).arg(t.elapsed()));
    save(prices, folder, "pricelist-supplier.png");
    prices->close();

    auto* salesmen = showWindow(new Tbmszform, QSize(900, 500));
    save(salesmen, folder, "salesmen.png");
    auto* dialog = new Tbmszeditform(Tbmszeditform::Mode::Edit, salesmen);
    dialog->show();
    save(dialog, folder, "salesman-dialog.png");
    delete dialog;
    salesmen->close();

    // The supplier pick dialog as it opens (an empty list) and after a search with no
    // criteria; the product pick dialog as it opens (every product listed).
    auto* suppliersPick = new TfrmCustomerFilter;
    suppliersPick->show();
    save(suppliersPick, folder, "pick-suppliers.png");
    suppliersPick->findChild<QPushButton*>(QStringLiteral("btnSearch"))->click();
    save(suppliersPick, folder, "pick-suppliers-searched.png");
    suppliersPick->hide();
    delete suppliersPick;
    auto* productsPick = new TfrmProductFilter;
    productsPick->show();
    save(productsPick, folder, "pick-products.png");
    productsPick->hide();
    delete productsPick;

    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    say(QStringLiteral("pictures saved in %1").arg(folder));
    delete DM;
    delete dmClient;
    return 0;
}
