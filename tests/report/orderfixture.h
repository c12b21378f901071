/*
 * Seeds a test database with one purchase-order case and exposes it as queries a report can read.
 * The constructor works in a fixed order: connect, insert the rows, open the customer query, open
 * the order query whose four lookup fields read that customer query, move it to its last row, then
 * open the lines query bound to the order query through dsMaster. offer() hands three of the
 * queries to a report under the dataset names the template expressions use.
 */
#pragma once
#include "platform/db/connection.h"
#include "platform/db/datasource.h"
#include "platform/db/query.h"
#include "platform/report/report.h"
#include "support/testdb.h"

// A fresh database with the company record, a supplier and two purchase orders, and the three
// datasets the purchase order window offers to its template: the header query with its
// looked-up supplier fields (positioned on the second order), its lines, the company record.
struct OrderFixture {
    TestDatabase tdb;
    // Declared after tdb and before the queries; members are destroyed in reverse order, so every
    // query goes before the connection and the connection before the database.
    std::unique_ptr<db::Connection> c;
    db::Query customers;
    db::Query qmaster;
    db::DataSource dsMaster;
    db::Query qdetail;
    db::Query companyInfo;

    OrderFixture()
    {
        c = tdb.connect();
        tdb.exec(*c, QStringLiteral(
            "update tCompanyInfo set fCompanyName='华东贸易有限公司', fAddress='上海市世纪大道100号', fTel='021-5555' where id=1;\n"
            "insert into tCustomer (fID, fCode, fName, fFullName, fAddress, fTel, fRelation) values (7, 'G07', '杭州纺织', '杭州纺织有限公司', '杭州市文三路1号', '0571-888', '王五');\n"
            "insert into tsellout (fID, fNO, fHandWorkNO, fCustomerID, fDate, fMaker, fseller, fShch, fwlgs, fwldh, fRemarks) values "
            "(1, 'CG2011030001', '杭州纺织11030001', 7, '2011-03-01', '张三', '李四', '沪A1', '顺丰', 'SF1', '旧单');\n"
            "insert into tsellout (fID, fNO, fHandWorkNO, fCustomerID, fDate, fMaker, fseller, fShch, fwlgs, fwldh, fRemarks) values "
            "(2, 'CG2011030002', '杭州纺织11030002', 7, '2011-03-05', '张三', '李四', '沪A12345', '顺丰物流', 'SF100200', '请按期交货');\n"
            "insert into tSellOutSub (fID, FNAME, FSPEC, FCOLOR, FUNITS, fQty, fUnitPrice, fMoney, fddh, fnotes) values "
            "(1, '旧产品', '', '', '', 100, 100000, 100000, '', '');\n"
            "insert into tSellOutSub (fID, FNAME, FSPEC, FCOLOR, FUNITS, fQty, fUnitPrice, fMoney, fddh, fnotes) values "
            "(2, '全棉斜纹布', '150cm', '藏青', '米', 250, 1250000, 3125000, 'DD001', '加急');\n"
            "insert into tSellOutSub (fID, FNAME, FSPEC, FCOLOR, FUNITS, fQty, fUnitPrice, fMoney, fddh, fnotes) values "
            "(2, '涤纶里布', '145cm', '黑', '米', 1000, 330000, 3300000, 'DD002', '')"));
        customers.setConnection(c.get());
        customers.setSQL(QStringLiteral("Select fID,fCode,fName,faddress,ftel ,fRelation,ffullname from tCustomer order by fcode,fname"));
        customers.open();
        qmaster.setConnection(c.get());
        qmaster.setSQL(QStringLiteral("select * from tsellout order by fid"));
        const db::ColumnType text{db::FieldType::String, 0, 50};
        // Each lookup matches the order's fCustomerID against customers.fID and copies one column:
        // fCustomerID 7 finds the customer row with fID 7, so sCustomerName reads 杭州纺织 and Sadd
        // reads 杭州市文三路1号.
        qmaster.addLookupField(QStringLiteral("sCustomerName"), text, {QStringLiteral("fCustomerID")}, &customers, {QStringLiteral("fID")}, QStringLiteral("fName"), 50);
        qmaster.addLookupField(QStringLiteral("Sadd"), text, {QStringLiteral("fCustomerID")}, &customers, {QStringLiteral("fID")}, QStringLiteral("faddress"), 50);
        qmaster.addLookupField(QStringLiteral("stel"), text, {QStringLiteral("fCustomerID")}, &customers, {QStringLiteral("fID")}, QStringLiteral("ftel"), 20);
        qmaster.addLookupField(QStringLiteral("slxr"), text, {QStringLiteral("fCustomerID")}, &customers, {QStringLiteral("fID")}, QStringLiteral("fRelation"), 20);
        qmaster.open();
        // Moves to fID 2, the second order, so the header fields read CG2011030002, carrier 顺丰物流
        // and remark 请按期交货.
        qmaster.last();
        dsMaster.setDataSet(&qmaster);
        qdetail.setConnection(c.get());
        // The :fID parameter comes from the master's current row through dsMaster, so with the
        // master on fID 2 the lines are 全棉斜纹布 and 涤纶里布, not the first order's 旧产品.
        qdetail.setSQL(QStringLiteral("select * from tSellOutSub where fID=:fID"));
        qdetail.setMasterSource(&dsMaster);
        qdetail.open();
        companyInfo.setConnection(c.get());
        companyInfo.setSQL(QStringLiteral("Select * from tCompanyInfo"));  // left closed
    }

    void offer(report::Report& r)
    {
        // These names are the prefixes template expressions use, as in [rpt_master.sCustomerName]
        // or [rmdb_COMPANY.fCompanyName]; the company query is handed over unopened.
        r.setDataSet(QStringLiteral("rpt_master"), &qmaster);
        r.setDataSet(QStringLiteral("Rpt_Detail"), &qdetail);
        r.setDataSet(QStringLiteral("rmdb_COMPANY"), &companyInfo);
    }
};
