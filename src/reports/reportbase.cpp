/*
 * Common base of the report windows. It creates the lookup lists, the helper query q1 and the
 * result query qrkmx with its data source. It hides most inherited tool buttons, adds print and
 * print-setup buttons, and stacks a filter panel over the result grid in a vertical splitter.
 * Derived windows pick filter rows with showFilters and give qrkmx its SQL. The query button opens
 * qrkmx from statement() and then records the period. Print and design first fill the header query
 * and attach the data sets, then load the template. Button, lookup and grid handlers run inside
 * os::guarded.
 */
#include "reports/reportbase.h"

#include "data/datamodule.h"
#include "data/global.h"
#include "data/mainmodule.h"
#include "forms/mainframe.h"
#include "masterdata/customerfilter.h"
#include "platform/os/errors.h"
#include "platform/os/guarded.h"
#include "platform/os/messages.h"
#include "platform/os/text.h"
#include "platform/widgets/workprogress.h"
#include "reports/log.h"

#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QSplitter>
#include <QStyle>
#include <QVBoxLayout>

using Filter = TfrmReportBase::Filter;

TfrmReportBase::TfrmReportBase(QWidget* parent) : Tbaseform(parent)
{
    // Either data module may be absent, and then its queries get a null connection.
    db::Connection* main = DM ? DM->ADOCon : nullptr;
    db::Connection* client = dmClient ? dmClient->adocnClothing : nullptr;
    // With empty SQL the query is left unset; q1 and qrkmx get theirs later.
    auto query = [this](const char* name, db::Connection* connection, const QString& sql) {
        auto* q = new db::Query(connection, this);
        q->setObjectName(QLatin1String(name));
        if (!sql.isEmpty())
            q->setSQL(sql);
        return q;
    };
    // The supplier list carries the id: a chosen supplier is matched by it.
    qgys = query("qgys", main, QStringLiteral("select fid,fcode,fname from tcustomer order by fname"));
    qcpmc = query("qcpmc", client, QStringLiteral("select * from view_cpname order by fname"));
    Qseller = query("Qseller", client, QStringLiteral("Select fcode,fname from tseller order by fcode"));
    QSHCH = query("QSHCH", client, QStringLiteral("Select * FROM VIEW_SHCH ORDER BY FSHCH"));
    // Lowered once per row (case-insensitive order without lowering at every comparison);
    // products alike in code and name in the order they were added.
    Qproduct = query("Qproduct", main,
                     QStringLiteral("select fcode,fname,fspec from tproduct order by lower(fcode), lower(fname), fID"));
    // q1 reads the record picked in the selection dialog (loadSelected).
    q1 = query("q1", main, QString());
    // Derived windows set the SQL of qrkmx, and statement() starts from that text.
    qrkmx = query("qrkmx", main, QString());
    S_rkmx = new db::DataSource(qrkmx, this);
    S_rkmx->setObjectName(QStringLiteral("S_rkmx"));
    S_rkmx->setAutoEdit(false);

    // This must follow the queries, because the lookups and grid take them as sources. It must
    // also come before the connects, because the buttons and dblk1 are created inside it.
    buildLayout();

    // ToolButton6Click is virtual, so a derived window's override runs here and on Enter in a date
    // box.
    connect(ToolButton6, &QToolButton::clicked, this, [this] { os::guarded([this] { ToolButton6Click(); }); });
    connect(ToolButton11, &QToolButton::clicked, this, [this] { os::guarded([this] { ToolButton11Click(); }); });
    connect(ToolButton10, &QToolButton::clicked, this, [this] { os::guarded([this] { ToolButton10Click(); }); });
    // Both typed text and a picked value refresh the supplier hint.
    connect(dblk1, &QLineEdit::textChanged, this, [this] { os::guarded([this] { dblk1Change(); }); });
    connect(dblk1, &widgets::DBLookupCombo::valueChanged, this, [this] { os::guarded([this] { dblk1Change(); }); });
    connect(dblk1, &widgets::DBLookupCombo::closedUp, this, [this] { os::guarded([this] { dblk1CloseUp(); }); });
    connect(dblk1, &widgets::DBLookupCombo::doubleClicked, this, [this] { os::guarded([this] { dblk1DblClick(); }); });
    connect(DBLK_SELLER, &QLineEdit::textChanged, this, [this] { os::guarded([this] { DBLK_SELLERChange(); }); });
    connect(DBLK_SELLER, &widgets::DBLookupCombo::closedUp, this, [this] { os::guarded([this] { DBLK_SELLERChange(); }); });
    connect(dxDBGrid1, &widgets::DBGrid::doubleClicked, this, [this] { os::guarded([this] { dxDBGrid1DblClick(); }); });
}

TfrmReportBase::~TfrmReportBase() = default;

void TfrmReportBase::buildLayout()
{
    // Only 查询, 导出EXCEL and 关闭 of the base stay; the print buttons follow 关闭.
    for (QWidget* w : {static_cast<QWidget*>(ToolButton1), static_cast<QWidget*>(ToolButtonSep1),
                       static_cast<QWidget*>(ToolButton2), static_cast<QWidget*>(ToolButtonSep2),
                       static_cast<QWidget*>(ToolButton3), static_cast<QWidget*>(ToolButtonSep3),
                       static_cast<QWidget*>(ToolButton5), static_cast<QWidget*>(ToolButtonSep5)})
        w->hide();
    ToolButton5->setText(QStringLiteral("打印预览"));
    // addToolButton returns the separator it adds, stored through separator so setPrintable can
    // hide it with its button.
    auto button = [this](const char* name, const QString& caption, QStyle::StandardPixmap icon, QFrame** separator) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setText(caption);
        b->setIcon(style()->standardIcon(icon));
        *separator = addToolButton(b);
        return b;
    };
    ToolButton11 = button("ToolButton11", QStringLiteral("打   印"), QStyle::SP_FileDialogListView, &ToolButtonSep11);
    ToolButton10 = button("ToolButton10", QStringLiteral(" 打印设置"), QStyle::SP_FileDialogDetailedView, &ToolButtonSep10);

    // Result grid: whole rows, no editing, no deleting.
    dxDBGrid1->setDataSource(S_rkmx);
    // The grid may not delete rows of the result.
    dxDBGrid1->setDeleteEnabled(false);

    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFrameShape(QFrame::StyledPanel);
    buildFilters();

    // This expects the inherited layout to be a QVBoxLayout that holds dxDBGrid1; the grid moves
    // into the splitter below the filter panel.
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    layout->removeWidget(dxDBGrid1);
    Splitter1 = new QSplitter(Qt::Vertical, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setChildrenCollapsible(false);
    Splitter1->addWidget(Panel2);
    Splitter1->addWidget(dxDBGrid1);
    // The filter panel keeps its height and the grid takes the rest.
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    layout->addWidget(Splitter1, 1);
}

void TfrmReportBase::buildFilters()
{
    filterGrid_ = new QGridLayout(Panel2);
    filterGrid_->setContentsMargins(8, 6, 8, 6);
    filterGrid_->setHorizontalSpacing(6);
    filterGrid_->setVerticalSpacing(6);

    auto label = [this](const char* name, const QString& text) {
        auto* l = new QLabel(text, Panel2);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    auto date = [this](const char* name) {
        auto* d = new widgets::DBDateEdit(Panel2);
        d->setObjectName(QLatin1String(name));
        // The filter lets Enter in a date box run the query (eventFilter).
        d->installEventFilter(this);
        return d;
    };
    auto edit = [this](const char* name) {
        auto* e = new QLineEdit(Panel2);
        e->setObjectName(QLatin1String(name));
        return e;
    };
    auto lookup = [this](const char* name, db::Query* list, const QString& field,
                         const QList<widgets::ListColumn>& columns) {
        auto* c = new widgets::DBLookupCombo(Panel2);
        c->setObjectName(QLatin1String(name));
        c->setListSource(list);
        c->setKeyField(field);
        c->setDisplayField(field);
        c->setColumns(columns);
        // Free text lets the user type part of a name that is not in the list.
        c->setFreeText(true);
        c->setAllowClear(true);
        return c;
    };

    dt1 = date("dt1");
    dt2 = date("dt2");
    // The supplier picker reads qgys, which carries fid, so a chosen supplier is matched by id.
    dblk1 = new reports::SupplierPicker(Panel2);
    dblk1->setObjectName(QStringLiteral("dblk1"));
    dblk1->setListSource(qgys);
    // dblk2 starts on qcpmc; FormShow opens Qproduct or qcpmc depending on which one is the list
    // source.
    dblk2 = lookup("dblk2", qcpmc, QStringLiteral("fname"), {{QStringLiteral("fname"), QString(), 30}});
    Edit2 = edit("Edit2");
    // Keyed by seller code; DBLK_SELLERChange puts the seller name into Edit3.
    DBLK_SELLER = lookup("DBLK_SELLER", Qseller, QStringLiteral("fcode"),
                         {{QStringLiteral("fcode"), QStringLiteral("编号"), 10},
                          {QStringLiteral("fname"), QStringLiteral("姓名"), 14}});
    Edit3 = edit("Edit3");
    dblk_ch = lookup("dblk_ch", QSHCH, QStringLiteral("fShch"), {{QStringLiteral("fShch"), QStringLiteral("送货车号"), 20}});
    Edit4 = edit("Edit4");
    for (QWidget* w : {static_cast<QWidget*>(dt1), static_cast<QWidget*>(dt2), static_cast<QWidget*>(dblk1),
                       static_cast<QWidget*>(dblk2), static_cast<QWidget*>(Edit2), static_cast<QWidget*>(DBLK_SELLER),
                       static_cast<QWidget*>(dblk_ch), static_cast<QWidget*>(Edit4)})
        w->setMinimumWidth(130);
    Edit3->setMinimumWidth(90);

    // Each filter is a list of widgets with its label first; labelOf depends on that order.
    filterWidgets_[Filter::Dates] = {label("Label1", QStringLiteral("日期:")), dt1, label("Label2", QStringLiteral("到")), dt2};
    filterWidgets_[Filter::Supplier] = {label("Label3", QStringLiteral("供应商:")), dblk1};
    filterWidgets_[Filter::ProductName] = {label("Label4", QStringLiteral("品名:")), dblk2};
    filterWidgets_[Filter::ProductSize] = {label("Label5", QStringLiteral("规  格:")), Edit2};
    filterWidgets_[Filter::Seller] = {label("Label6", QStringLiteral("业务员：")), DBLK_SELLER, Edit3};
    filterWidgets_[Filter::Vehicle] = {label("Label7", QStringLiteral("送货车号：")), dblk_ch};
    filterWidgets_[Filter::OrderNo] = {label("Label8", QStringLiteral("订单号：")), Edit4};
    // Dates alone is the default row; derived windows call showFilters again with their own rows.
    showFilters({{Filter::Dates}});
}

void TfrmReportBase::showFilters(const QList<QList<Filter>>& rows)
{
    // Every filter widget is removed and hidden first, so filters not listed stay hidden.
    for (const QList<QWidget*>& widgets : std::as_const(filterWidgets_))
        for (QWidget* w : widgets) {
            filterGrid_->removeWidget(w);
            w->hide();
        }
    // columns becomes the widest row. For example, in the statement window the supplier (2
    // widgets) plus dates with the check box (5) give columns 0–6, and column 7 stretches.
    int columns = 0;
    for (int r = 0; r < rows.size(); ++r) {
        int c = 0;
        for (Filter f : rows[r]) {
            for (QWidget* w : std::as_const(filterWidgets_[f])) {
                // Labels align right against their field; other widgets keep the default
                // alignment.
                filterGrid_->addWidget(w, r, c++, qobject_cast<QLabel*>(w) ? Qt::AlignRight | Qt::AlignVCenter
                                                                           : Qt::Alignment());
                w->show();
            }
        }
        columns = qMax(columns, c);
    }
    // An earlier call may have left a stretch on another column, so stretches are reset through
    // columns + 1. The empty last column then takes the spare width and keeps the filters packed
    // left.
    for (int c = 0; c <= columns + 1; ++c)
        filterGrid_->setColumnStretch(c, 0);
    filterGrid_->setColumnStretch(columns + 1, 1);
}

QLabel* TfrmReportBase::labelOf(Filter filter) const
{
    // Returns null when the filter has no widgets or its first widget is not a label.
    return qobject_cast<QLabel*>(filterWidgets_.value(filter).value(0));
}

void TfrmReportBase::setPrintable(bool on)
{
    // The print and print-setup buttons are shown or hidden together with their separators.
    for (QWidget* w : {static_cast<QWidget*>(ToolButtonSep11), static_cast<QWidget*>(ToolButton11),
                       static_cast<QWidget*>(ToolButtonSep10), static_cast<QWidget*>(ToolButton10)})
        w->setVisible(on);
}

void TfrmReportBase::addFilterWidget(Filter filter, QWidget* widget)
{
    // The widget joins the filter's list after its existing widgets and shows only once
    // showFilters places that filter.
    widget->setParent(Panel2);
    filterWidgets_[filter] << widget;
}

void TfrmReportBase::setReportDataSets(const QString& resultName, bool withCompany)
{
    resultName_ = resultName;
    withCompany_ = withCompany;
}

widgets::GridColumn TfrmReportBase::gridColumn(const QString& field, const QString& caption, int width,
                                               const QString& format, bool sum)
{
    widgets::GridColumn c;
    c.fieldName = field;
    c.caption = caption;
    c.widthChars = width;
    c.displayFormat = format;
    c.summary = sum ? widgets::SummaryKind::Sum : widgets::SummaryKind::None;
    return c;
}

QString TfrmReportBase::templatePath() const
{
    // The template path is relative to the application directory.
    return os::joinPath(QCoreApplication::applicationDirPath(), FTemplate);
}

// --- show ------------------------------------------------------------------------------------

void TfrmReportBase::openList(db::Query* list)
{
    // A list already open is queried again, so it reflects changes in the master data.
    if (list->isActive())
        list->requery();
    else
        list->open();
}

void TfrmReportBase::FormShow()
{
    // Both dates reset to today each time the window is shown.
    dt1->setValue(QDate::currentDate());
    dt2->setValue(QDate::currentDate());
    // The lists behind the visible filters, read as the master data stands now.
    auto shown = [](const QWidget* w) { return !w->isHidden(); };
    QList<db::Query*> lists;
    // Only the lists behind visible filters are opened; hidden filters cost no query.
    if (shown(dblk1))
        lists << dblk1->listSource();
    if (shown(dblk2) && dblk2->listSource() == Qproduct)
        lists << Qproduct;
    if (shown(DBLK_SELLER))
        lists << Qseller;
    if (shown(dblk_ch))
        lists << QSHCH;
    if (shown(dblk2) && dblk2->listSource() == qcpmc)
        lists << qcpmc;
    for (db::Query* list : lists)
        openList(list);
}

// --- filters ---------------------------------------------------------------------------------

void TfrmReportBase::dblk1Change() { dblk1->updateHint(); }

void TfrmReportBase::dblk1CloseUp() { dblk1->updateHint(); }

void TfrmReportBase::dblk1DblClick() { pickSupplier(); }

// A non-empty name starts the dialog's search on it. Returns true only when a supplier was picked
// and still exists; SelectedID of zero or below means nothing was picked.
bool TfrmReportBase::pickSupplier(const QString& name)
{
    if (!frmCustomerFilter)
        frmCustomerFilter = new TfrmCustomerFilter(this);
    if (!name.isEmpty())
        frmCustomerFilter->searchName(name);
    frmCustomerFilter->ShowModal();
    if (SelectedID <= 0)
        return false;
    // A supplier deleted meanwhile clears the picker.
    if (!loadSelected(QStringLiteral("tcustomer"))) {
        dblk1->pick(0, QString(), QString());
        return false;
    }
    // q1 holds the picked supplier's row after loadSelected.
    dblk1->pick(q1->fieldByName(QStringLiteral("fid")).asInteger(), q1->fieldByName(QStringLiteral("fcode")).asString(),
                q1->fieldByName(QStringLiteral("fname")).asString());
    return true;
}

bool TfrmReportBase::supplierChosen()
{
    const reports::SupplierPicker::Choice c = dblk1->choice();
    // A hidden picker or a name that matches only one supplier needs no choice; several marks a
    // typed name shared by more than one supplier.
    if (dblk1->isHidden() || !c.several)
        return true;
    const QString text = QStringLiteral("名称为“%1”的供应商不止一个，请选择其中一个。").arg(c.name);
    qCInfo(lcReports).noquote() << objectName() << text;
    os::showMessage(text);
    // If the dialog is cancelled this returns false, and the caller drops the query.
    return pickSupplier(c.name);
}

bool TfrmReportBase::loadSelected(const QString& table)
{
    // q1 is closed before its SQL and parameter change; only the table name goes into the text,
    // and the id is bound.
    q1->close();
    q1->setSQL(QStringLiteral("select * from %1 where fid = :id").arg(table));
    q1->setParam(QStringLiteral("id"), SelectedID);
    q1->open();
    return !q1->isEmpty();
}

void TfrmReportBase::DBLK_SELLERChange()
{
    // The name is copied only while text is typed and the seller list has a current record;
    // otherwise Edit3 is emptied.
    if (!DBLK_SELLER->text().isEmpty() && Qseller->isActive() && Qseller->recNo() >= 0)
        Edit3->setText(Qseller->fieldByName(QStringLiteral("fname")).asString());
    else
        Edit3->clear();
}

bool TfrmReportBase::eventFilter(QObject* watched, QEvent* event)
{
    // Enter in a date picker runs the query.
    if ((watched == dt1 || watched == dt2) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Returning true consumes Enter, so the date box does not also handle it.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            os::guarded([this] { ToolButton6Click(); });
            return true;
        }
    }
    return Tbaseform::eventFilter(watched, event);
}

namespace {

QDate periodDay(const widgets::DBDateEdit* box)
{
    // An empty or unreadable date throws "日期不能为空！", and the guarded handler reports it.
    const QDate d = box->typedDate();
    if (!d.isValid())
        throw os::Error(QStringLiteral("日期不能为空！"));
    return d;
}

}  // namespace

QDate TfrmReportBase::firstDay() const { return periodDay(dt1); }
QDate TfrmReportBase::lastDay() const { return periodDay(dt2); }

// A picked supplier filters by id. Typed text with no id filters by name prefix. An empty picker
// only requires a non-null name. All three share the parameter name supplier.
void TfrmReportBase::supplierCondition(reports::Statement& s, const QString& idColumn, const QString& nameColumn) const
{
    const reports::SupplierPicker::Choice c = dblk1->choice();
    if (c.id > 0)
        s.equals(idColumn, QStringLiteral("supplier"), c.id);
    else if (!c.isEmpty())
        s.prefix(nameColumn, QStringLiteral("supplier"), c.name);
    else
        s.add(nameColumn + QStringLiteral(" is not null"));
}

// --- query -----------------------------------------------------------------------------------

reports::Statement TfrmReportBase::statement() const { return reports::Statement(qrkmx->sql()); }

void TfrmReportBase::openResult()
{
    // The statement is built before qrkmx closes; its parameters are bound by name after the SQL
    // is set.
    const reports::Statement s = statement();
    qrkmx->close();
    qrkmx->setSQL(s.sql());
    for (auto it = s.params().begin(); it != s.params().end(); ++it)
        qrkmx->setParam(it.key(), it.value());
    qrkmx->open();
}

void TfrmReportBase::setQueriedPeriod()
{
    // Recorded only after a successful query, so the printed period matches the rows shown, not
    // dates typed later.
    queriedFrom_ = firstDay();
    queriedTo_ = lastDay();
}

void TfrmReportBase::ToolButton6Click()
{
    // An unresolved duplicate supplier name stops the query, and qrkmx keeps its rows.
    if (!supplierChosen())
        return;
    try {
        // A long query (a year of lines) shows that it is working.
        widgets::WorkProgress progress(this, QStringLiteral("正在查询，请稍候…"), false);
        db::Connection* connection = qrkmx->connection();
        if (connection)
            connection->setProgressTick([&progress] { progress.step(); });
        // The guard is destroyed when the try block ends, including on a throw, so the progress
        // tick never outlives the dialog it steps.
        const auto untick = qScopeGuard([connection] {
            if (connection)
                connection->setProgressTick({});
        });
        openResult();
    } catch (const std::exception& e) {
        qCWarning(lcReports).noquote() << objectName() << "query failed:" << e.what();
        // A failed query leaves the result closed, and the error goes on to the guarded handler.
        qrkmx->close();
        throw;
    }
    setQueriedPeriod();
    // After a query with no rows, a message reports it.
    if (qrkmx->isEmpty())
        os::showMessage(reports::kNoData);
}

// --- printing --------------------------------------------------------------------------------

void TfrmReportBase::fillReportHeader()
{
    // Without the main data module there is no header query, and RMDBDataSet2 is set to null.
    if (!DM)
        return;
    db::Query* look = DM->ADOLook;
    look->close();
    // One row: the company name from the first tCompanyInfo row by id, and the queried dates as
    // text.
    look->setSQL(QStringLiteral("select (select fCompanyName from tCompanyInfo order by id limit 1) as fCompanyName,"
                                " :d1 as fStartDate, :d2 as fEndDate"));
    for (const char* name : {"fCompanyName", "fStartDate", "fEndDate"})
        look->declareField(QLatin1String(name), db::ColumnType{db::FieldType::String, 0, 50});
    // Before any query the dates print as empty strings.
    look->setParam(QStringLiteral("d1"), queriedFrom_.isValid() ? os::formatDate(queriedFrom_) : QString());
    look->setParam(QStringLiteral("d2"), queriedTo_.isValid() ? os::formatDate(queriedTo_) : QString());
    look->open();
}

void TfrmReportBase::prepareReport()
{
    fillReportHeader();
    // The result goes under the name given by setReportDataSets.
    grpt.setDataSet(resultName_, qrkmx);
    grpt.setDataSet(QStringLiteral("RMDBDataSet2"), DM ? DM->ADOLook : nullptr);
    if (withCompany_) {
        db::Query* company = dmClient ? dmClient->QCompanyInfo : nullptr;
        if (company) {
            // The company query opens once and is moved to its first row before each print.
            if (!company->isActive())
                company->open();
            company->first();
        }
        grpt.setDataSet(QStringLiteral("rmdb_COMPANY"), company);
    }
    // The data sets are attached before the template is loaded.
    grpt.loadFromFile(templatePath());
}

void TfrmReportBase::ToolButton11Click()
{
    // Preparing again on each print picks up the latest queried period and company row.
    prepareReport();
    grpt.showPreview(this);
}

void TfrmReportBase::ToolButton10Click()
{
    prepareReport();
    grpt.design(this, templatePath());
}

// --- close -----------------------------------------------------------------------------------

void TfrmReportBase::ToolButton9Click()
{
    // After the inherited close, the main window's tool bar is shown again.
    Tbaseform::ToolButton9Click();
    if (MainFrame* main = mainFrame())
        main->showToolBar();
}

void TfrmReportBase::FormClose()
{
    // Closing by any route also shows the main tool bar again.
    Tbaseform::FormClose();
    if (MainFrame* main = mainFrame())
        main->showToolBar();
}
