#pragma once
#include "platform/db/connection.h"
#include "platform/db/datasource.h"
#include "platform/db/query.h"

#include <QObject>
#include <QPointer>

// Data module with the connection ADOCon (closed until a login opens it) and the datasets
// several windows share.
class TDM : public QObject {
    Q_OBJECT
public:
    explicit TDM(QObject* parent = nullptr);

    db::Connection* ADOCon = nullptr;
    db::Query* Q_qxgl = nullptr;         // "select * from tuser"
    db::Query* Qdepartment = nullptr;    // salesmen (fID keys the writes; the windows do not show it)
    db::DataSource* S_department = nullptr;
    db::Query* QBj = nullptr;            // supplier price list
    db::DataSource* Sbj = nullptr;
    db::Query* client = nullptr;         // general purpose: its user sets the statement
    db::Query* ADOLook = nullptr;        // offered to report templates; no statement
};

inline QPointer<TDM> DM;
