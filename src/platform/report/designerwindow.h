#pragma once
#include "platform/report/report.h"
#include "platform/report/template.h"

#include <QMainWindow>
#include <QPointer>

class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFontComboBox;
class QGraphicsScene;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QStackedWidget;
class QTreeWidget;
class QUndoStack;

namespace report {

class DesignView;
class ItemView;
class BandView;

// Where an item lives in the template.
struct ItemRef {
    int band = -1;
    int item = -1;
    bool isValid() const { return band >= 0 && item >= 0; }
    bool operator==(const ItemRef&) const = default;
};

// The template designer: bands with their items on a page, moved and resized with the mouse
// and the keyboard (snapped to a grid), a property panel, the fields of the offered datasets
// to drop into a band, undo and redo, save, preview.
class DesignerWindow : public QMainWindow {
    Q_OBJECT
public:
    DesignerWindow(const Report& report, const QString& templatePath, QWidget* parent = nullptr);
    ~DesignerWindow() override;

    const Template& templateModel() const { return model_; }
    QString templatePath() const { return path_; }
    QUndoStack* undoStack() const { return undo_; }
    bool isModified() const;
    double gridSize() const { return grid_; }
    void setGridSize(double mm) { grid_ = mm; }

    // Edits, each one undoable step.
    void setTemplate(const Template& t, const QString& description);
    int addBand(BandType type);                       // returns its index
    void removeBand(int band);
    ItemRef addItem(int band, const Item& item);
    void removeSelected();
    void moveSelected(double dx, double dy);          // millimetres, snapped to the grid
    void resizeSelected(double dw, double dh);
    void updateItem(const ItemRef& ref, const Item& item);
    void updateBand(int band, const Band& b);

    void select(const QList<ItemRef>& items);
    void selectBand(int band);
    QList<ItemRef> selectedItems() const;
    int currentBand() const { return currentBand_; }

    // Saves to the template file (creating its folder); false after a message.
    bool save();
    void preview();

    // For the view.
    void itemsMovedByMouse(const QList<QPair<ItemRef, QPointF>>& newTopLeft);  // scene mm
    void itemResizedByMouse(const ItemRef& ref, const QSizeF& size);
    void dropField(const QString& expression, const QPointF& scenePos);
    int bandAt(double sceneY) const;
    double bandTop(int band) const;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void buildLayout();
    void rebuildScene();
    void refreshProperties();
    // Writes the property of the edited box to the selection, band or page; nothing else.
    void applyProperties(QWidget* edited);
    void fillFields();
    void updateTitle();
    double snap(double v) const;

    Report report_;
    Template model_;
    QString path_;
    double grid_ = 1.0;
    int currentBand_ = -1;
    QList<ItemRef> selection_;
    bool rebuilding_ = false;
    bool loadingProperties_ = false;

    QUndoStack* undo_ = nullptr;
    QGraphicsScene* scene_ = nullptr;
    DesignView* view_ = nullptr;
    QTreeWidget* fields_ = nullptr;
    QStackedWidget* props_ = nullptr;
    // item properties
    QPlainTextEdit* pText_ = nullptr;
    QLineEdit* pFormat_ = nullptr;
    QFontComboBox* pFont_ = nullptr;
    QDoubleSpinBox* pSize_ = nullptr;
    QCheckBox *pBold_ = nullptr, *pItalic_ = nullptr, *pUnderline_ = nullptr;
    QComboBox *pAlign_ = nullptr, *pVAlign_ = nullptr;
    QCheckBox *pWrap_ = nullptr, *pStretch_ = nullptr;
    QCheckBox *pLeft_ = nullptr, *pTop_ = nullptr, *pRight_ = nullptr, *pBottom_ = nullptr;
    QDoubleSpinBox *pLine_ = nullptr, *pX_ = nullptr, *pY_ = nullptr, *pW_ = nullptr, *pH_ = nullptr;
    QLabel* pItemKind_ = nullptr;
    // band properties
    QLabel* bType_ = nullptr;
    QLineEdit* bName_ = nullptr;
    QDoubleSpinBox* bHeight_ = nullptr;
    QComboBox *bDataSet_ = nullptr, *bOwner_ = nullptr, *bRange_ = nullptr;
    QLineEdit* bCondition_ = nullptr;
    // page properties
    QDoubleSpinBox *gW_ = nullptr, *gH_ = nullptr, *gL_ = nullptr, *gT_ = nullptr, *gR_ = nullptr, *gB_ = nullptr;
    QCheckBox* gLandscape_ = nullptr;
};

}  // namespace report
