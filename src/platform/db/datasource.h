#pragma once
#include "platform/db/query.h"

#include <QObject>
#include <QPointer>

namespace db {

// The link between a dataset and its controls: state and data notifications, and whether
// a control may start an edit by itself (autoEdit).
class DataSource : public QObject {
    Q_OBJECT
public:
    explicit DataSource(Query* dataSet = nullptr, QObject* parent = nullptr);
    ~DataSource() override;

    Query* dataSet() const { return dataSet_; }
    void setDataSet(Query* dataSet);
    bool autoEdit() const { return autoEdit_; }
    void setAutoEdit(bool on) { autoEdit_ = on; }
    DataSetState state() const;

    // A control about to change a field: true when the dataset is editing, after starting an
    // edit when autoEdit allows it; false when the control must not change the field.
    bool edit();

Q_SIGNALS:
    void stateChanged();
    void dataChanged();              // rows read again or changed; the current row may differ
    void recordChanged(int fieldIndex);  // a field of the current row (-1: the whole row)
    void currentChanged();
    // Before a post: controls write the input they still hold into their fields.
    void updateRecord();

private:
    friend class Query;
    QPointer<Query> dataSet_;
    bool autoEdit_ = true;
};

}  // namespace db
