#pragma once
#include "platform/widgets/dblookupcombo.h"

namespace reports {

// The supplier picker of the report windows: a lookup combo over a supplier list with the
// columns fid, fcode and fname that shows a supplier's name and keeps that supplier's code in
// its hint (the tooltip).
//
// The supplier a filter uses is the one chosen from the list, set by pick() (the pick
// dialog) or typed with its exact name (typed text counts as typed even once the box has
// taken the first row of that name); it is matched by its id, so a supplier whose code or
// name begins another's never brings the other's rows. Typed text that is no supplier's name
// is a name prefix.
class SupplierPicker : public widgets::DBLookupCombo {
    Q_OBJECT
public:
    struct Choice {
        qint64 id = 0;  // > 0: that supplier; 0: none, or a name prefix
        QString code;
        QString name;   // the picker's text, trimmed
        bool several = false;  // typed text that names several suppliers: none is chosen
        bool isEmpty() const { return name.isEmpty(); }
    };

    explicit SupplierPicker(QWidget* parent = nullptr);

    // The supplier the picker stands for now (typing not yet committed included).
    Choice choice() const;
    // Shows a supplier loaded outside the list (id 0 and empty texts clear the picker).
    void pick(qint64 id, const QString& code, const QString& name);
    // The hint follows the text: the chosen supplier's code, or nothing.
    void updateHint();

private:
    Choice rowChoice(int row, const QString& name) const;
    QString nameAt(int row) const;

    Choice picked_;
    bool typed_ = false;  // the text was typed since the last choice from the list or pick()
};

}  // namespace reports
