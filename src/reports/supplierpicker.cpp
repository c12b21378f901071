/*
 * Works out which supplier the lookup combo stands for. A choice from the list, or one set by
 * pick(), is trusted by its id only while nothing has been typed since and the text still matches
 * its name. Otherwise the text is compared case-insensitively with the list's fname values, and
 * the single row bearing that name is the choice. The typed_ flag, set by edits and cleared by a
 * chosen close-up or by pick(), controls that trust; updateHint() shows the resolved code.
 */
#include "reports/supplierpicker.h"

#include "platform/db/query.h"

namespace reports {

SupplierPicker::SupplierPicker(QWidget* parent) : widgets::DBLookupCombo(parent)
{
    setKeyField(QStringLiteral("fid"));
    setDisplayField(QStringLiteral("fname"));
    setColumns({{QStringLiteral("fname"), QStringLiteral("名称"), 30}});
    setDropOnType(true);
    setFreeText(true);
    setAllowClear(true);
    // Any edit by the user marks the text as typed, so choice() stops reading the stored value as
    // an id.
    connect(this, &QLineEdit::textEdited, this, [this] { typed_ = true; });
    connect(this, &DBLookupCombo::closedUp, this, [this](bool chosen) {
        if (chosen)
            typed_ = false;
    });
}

QString SupplierPicker::nameAt(int row) const
{
    db::Query* list = listSource();
    return list->displayTextAt(row, list->fieldIndex(QStringLiteral("fname"))).trimmed();
}

SupplierPicker::Choice SupplierPicker::rowChoice(int row, const QString& name) const
{
    db::Query* list = listSource();
    Choice c;
    c.id = list->valueAt(row, list->fieldIndex(QStringLiteral("fid"))).toLongLong();
    c.code = list->displayTextAt(row, list->fieldIndex(QStringLiteral("fcode"))).trimmed();
    c.name = name;
    return c;
}

SupplierPicker::Choice SupplierPicker::choice() const
{
    Choice none;
    none.name = text().trimmed();
    if (none.name.isEmpty())
        return none;
    auto same = [&none](const QString& name) { return name.compare(none.name, Qt::CaseInsensitive) == 0; };

    // The supplier stored by a choice, as long as the text still shows its name.
    const QVariant v = value();
    // Only a valid, non-null, non-string value counts as an id, and only when nothing was typed
    // since the last list choice or pick().
    const bool isId = !typed_ && v.isValid() && !v.isNull() && v.typeId() != QMetaType::QString;
    if (isId && picked_.id == v.toLongLong() && same(picked_.name))
        return picked_;
    db::Query* list = listSource();
    if (!list || !list->isActive())
        return none;
    const int n = list->recordCount();
    const int idField = list->fieldIndex(QStringLiteral("fid"));
    if (isId) {
        // The stored id is looked up in the list; if its row's name no longer matches the text,
        // the id is dropped and the text is matched as typed below.
        for (int r = 0; r < n; ++r)
            if (list->valueAt(r, idField).toLongLong() == v.toLongLong()) {
                if (same(nameAt(r)))
                    return rowChoice(r, none.name);
                break;
            }
    }
    // Typed: the one supplier that bears that name; of several, none.
    int found = -1;
    for (int r = 0; r < n; ++r)
        if (same(nameAt(r))) {
            // A second matching row makes the text ambiguous: rows named "Acme" and "acme" both
            // match, so none is returned with several set.
            if (found >= 0) {
                none.several = true;
                return none;
            }
            found = r;
        }
    return found >= 0 ? rowChoice(found, none.name) : none;
}

void SupplierPicker::pick(qint64 id, const QString& code, const QString& name)
{
    picked_ = Choice{id, code.trimmed(), name.trimmed()};
    typed_ = false;
    // An id of 0 or less clears both the value and the text, leaving the picker empty.
    setValue(id > 0 ? QVariant(id) : QVariant());
    setText(id > 0 ? name : QString());
    updateHint();
}

void SupplierPicker::updateHint() { setToolTip(choice().code); }

}  // namespace reports
