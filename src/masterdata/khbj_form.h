#pragma once
#include "forms/baseuint.h"
#include "masterdata/searchbar.h"
#include "masterdata/writefailurelog.h"
#include "platform/db/query.h"
#include "platform/widgets/dblookupcombo.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <memory>

// The supplier price list window "报价资料" over tkhbj, through the shared DM->QBj (which
// keeps the last search's statement after the window closes, so the window opens again on the
// last result). Search by supplier, name, size and colour; the unit price is corrected in the
// grid and written at once when the row is left; Ctrl+Delete deletes a row after confirmation;
// 导出EXCEL writes the list out. Opened by the main menu as "khbjform".
//
// A chosen supplier matches its own code exactly (its code is kept as the supplier box's hint);
// name, size and colour match anywhere in the text. Typed criteria are bound values. A
// supplier name that names no supplier lists nothing and says so.
class Tkhbjform : public Tbaseform {
    Q_OBJECT
public:
    explicit Tkhbjform(QWidget* parent = nullptr);
    ~Tkhbjform() override;

    // The statement of a search and its parameters. supplierCode empty: every supplier.
    static QString searchStatement(const QString& supplierCode, const QString& name, const QString& specText,
                                   const QString& color, QVariantMap& params);

protected:
    void FormShow() override;            // the supplier list and the price list opened
    void FormClose() override;          // a price still being typed is saved first
    virtual void Button1Click();        // 查询 (also Enter in the name, size and colour boxes)
    virtual void dblk1Change();         // the supplier box's hint follows the chosen supplier
    virtual void dblk1CloseUp() { dblk1Change(); }

    db::Query* qgys = nullptr;
    masterdata::SearchBar* Panel2 = nullptr;
    widgets::DBLookupCombo* dblk1 = nullptr;
    QLineEdit* Edit1 = nullptr;           // 品名
    QLineEdit* Edit2 = nullptr;           // 规格
    QLineEdit* Edit4 = nullptr;           // 颜色
    QPushButton* Button1 = nullptr;
    widgets::DBGrid* DBGrid1 = nullptr;   // the grid the user sees; dxDBGrid1 behind it is exported

private:
    void buildLayout();
    void buildSearchBar();
    void buildGrids();
    // A price still held by the grid's editor or the row is written now.
    void savePendingPrice();
    std::unique_ptr<masterdata::WriteFailureLog> failureLog_;
};

inline QPointer<Tkhbjform> khbjform;
