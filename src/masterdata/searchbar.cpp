/*
 * Builds a row of labelled controls ending in a stretch, so controls line up on the left in the
 * order they are added. Every addition goes in just before that trailing stretch. Enter in a box
 * and the button both call the one search callback given at construction.
 */
#include "masterdata/searchbar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace masterdata {

SearchBar::SearchBar(QWidget* parent, std::function<void()> search) : QWidget(parent), search_(std::move(search))
{
    setObjectName(QStringLiteral("Panel2"));
    row_ = new QHBoxLayout(this);
    row_->addStretch(1);
}

void SearchBar::addControl(const QString& label, QWidget* control)
{
    const int at = row_->count() - 1;  // before the stretch
    row_->insertWidget(at, new QLabel(label, this));
    control->setParent(this);
    // The label takes the stretch's index and the control the next one, which keeps the stretch
    // last.
    row_->insertWidget(at + 1, control);
}

QLineEdit* SearchBar::addEdit(const QString& label, const char* name)
{
    auto* e = new QLineEdit(this);
    e->setObjectName(QLatin1String(name));
    e->setMaxLength(50);
    connect(e, &QLineEdit::returnPressed, this, [this] { search_(); });
    addControl(label, e);
    return e;
}

QPushButton* SearchBar::addSearchButton()
{
    auto* b = new QPushButton(QStringLiteral("查询"), this);
    b->setObjectName(QStringLiteral("Button1"));
    connect(b, &QPushButton::clicked, this, [this] { search_(); });
    row_->insertWidget(row_->count() - 1, b);
    return b;
}

}  // namespace masterdata
