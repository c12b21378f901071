/*
 * Keeps each DataSource listed in the sources_ of the Query it follows: setDataSet moves it
 * between those lists and signals a full refresh, and the destructor takes it out.
 */
#include "platform/db/datasource.h"

namespace db {

DataSource::DataSource(Query* dataSet, QObject* parent) : QObject(parent)
{
    setDataSet(dataSet);
}

DataSource::~DataSource()
{
    if (dataSet_)
        dataSet_->sources_.removeAll(this);
}

void DataSource::setDataSet(Query* dataSet)
{
    if (dataSet_ == dataSet)
        return;
    if (dataSet_)
        dataSet_->sources_.removeAll(this);
    dataSet_ = dataSet;
    if (dataSet_)
        dataSet_->sources_.append(this);
    Q_EMIT stateChanged();
    Q_EMIT dataChanged();
    Q_EMIT recordChanged(-1);
}

DataSetState DataSource::state() const
{
    return dataSet_ ? dataSet_->state() : DataSetState::Inactive;
}

bool DataSource::edit()
{
    if (!dataSet_ || !dataSet_->isActive())
        return false;
    if (dataSet_->isEditing())
        return true;
    if (!autoEdit_)
        return false;
    // Query::edit may leave the dataset not editing, so the answer is read back rather than
    // assumed.
    dataSet_->edit();
    return dataSet_->isEditing();
}

}  // namespace db
