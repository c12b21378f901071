/*
 * Implements a report template designer: a graphics view of the page, a tree of dataset fields to
 * drag in, and a stacked property panel for page, item or band. model_ holds the Template. Every
 * edit changes a copy and passes it to setTemplate, which pushes a SnapshotCommand; the command's
 * redo installs the copy, rebuilds the whole scene and reloads the panel. Scene items carry a copy
 * of their Item and its band and item index, so they are recreated after every change. Mouse drags
 * change scene items first, and DesignView writes them back on release. rebuilding_ and
 * loadingProperties_ stop refresh-time signals from feeding back into the model.
 */
#include "platform/report/designerwindow.h"

#include "platform/db/query.h"
#include "platform/os/filedialogs.h"
#include "platform/os/guarded.h"
#include "platform/os/messages.h"
#include "platform/report/filenumbers.h"
#include "platform/report/previewwindow.h"
#include "platform/widgets/toolbar.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyleOptionGraphicsItem>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUndoCommand>
#include <QUndoStack>
#include <QVBoxLayout>

namespace report {
namespace {

// Each band is drawn as a caption strip of this height above its item area. bandTop, bandAt and
// rebuildScene must all add the same amount per band, or clicks and drops land in the wrong band.
constexpr double kCaption = 4.0;   // mm of the strip that names a band
constexpr double kHandle = 1.6;    // mm of the resize handle
// Scene units are millimetres. The view scales by this times the zoom, so at 150 % one millimetre
// is 5.7 pixels.
constexpr double kScale = 3.8;     // view pixels per mm at 100 %

// One edit: the template before and after it. Typing into one item's text is one step.
class SnapshotCommand : public QUndoCommand {
public:
    // Both templates are complete copies, so undo and redo need no other state. apply_ installs a
    // template into the window and refreshes it.
    SnapshotCommand(std::function<void(const Template&)> apply, Template before, Template after, const QString& text,
                    const QString& mergeKey)
        : QUndoCommand(text), apply_(std::move(apply)), before_(std::move(before)), after_(std::move(after)), key_(mergeKey)
    {
    }
    // QUndoStack::push calls redo at once, so pushing the command is what applies the edit.
    void redo() override { apply_(after_); }
    void undo() override { apply_(before_); }
    // An empty key gives -1, which QUndoStack never merges. All keyed commands share id 1, and
    // mergeWith then compares the keys.
    int id() const override { return key_.isEmpty() ? -1 : 1; }
    // Only SnapshotCommands are pushed onto this stack, which makes the cast hold. Merging keeps
    // this command's before_ and takes the newer after_, so undoing a run of typing returns to the
    // text before its first keystroke.
    bool mergeWith(const QUndoCommand* other) override
    {
        const auto* o = static_cast<const SnapshotCommand*>(other);
        if (o->key_ != key_) return false;
        after_ = o->after_;
        return true;
    }

private:
    std::function<void(const Template&)> apply_;
    Template before_, after_;
    QString key_;
};

// The band strip's label lists type and name, then only the links that are set. Example: a detail
// band "DetailData1" with dataset "orders" and master "MasterData1" reads its type caption,
// "：DetailData1  [orders]  主：MasterData1".
QString typeCaption(const Band& b)
{
    QString s = bandTypeCaption(b.type) + QStringLiteral("：") + b.name;
    if (!b.dataSet.isEmpty()) s += QStringLiteral("  [%1]").arg(b.dataSet);
    if (!b.master.isEmpty()) s += QStringLiteral("  主：%1").arg(b.master);
    if (!b.band.isEmpty()) s += QStringLiteral("  属于：%1").arg(b.band);
    if (!b.condition.isEmpty()) s += QStringLiteral("  条件：%1").arg(b.condition);
    if (b.type == BandType::MasterData && b.currentOnly) s += QStringLiteral("  (当前行)");
    return s;
}

// "[ds.field|fmt]" -> fmt; the whole text must be one expression.
bool splitSingleExpression(const QString& text, QString* expr, QString* format)
{
    // The pattern is anchored, so the trimmed text must be exactly one bracket: an expression
    // without ']' or '|', and optionally '|' plus a format without ']'. "[a.b|0.00]" gives "a.b"
    // and "0.00", and "[a.b]" gives an empty format. "Sum [a.b]" fails.
    static const QRegularExpression re(QStringLiteral("^\\[([^\\]|]*)(?:\\|([^\\]]*))?\\]$"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch()) return false;
    *expr = m.captured(1);
    *format = m.captured(2);
    return true;
}

}  // namespace

// One item of the template on the design page.
class ItemView : public QGraphicsItem {
public:
    // The view works on its own copy of the item, so a mouse resize changes only this copy until
    // DesignView reports it on release.
    ItemView(DesignerWindow* w, ItemRef ref, const Item& item) : w_(w), ref_(ref), item_(item)
    {
        setFlags(ItemIsMovable | ItemIsSelectable | ItemSendsGeometryChanges);
        setAcceptHoverEvents(true);
        setZValue(2);
    }
    ItemRef ref() const { return ref_; }
    const Item& item() const { return item_; }
    QSizeF size() const { return {item_.width, item_.height}; }
    // Set by a mouse resize and read by DesignView on release. The rebuild that follows replaces
    // the view, so the flag is never cleared here.
    bool resized = false;

    // A line runs from its origin to (width, height), and after a mouse resize either may be
    // negative, hence normalized(). Half a millimetre of padding keeps outlines and the handle
    // inside the repainted area.
    QRectF boundingRect() const override
    {
        const double pad = 0.5;
        if (item_.type == ItemType::Line) {
            QRectF r(QPointF(0, 0), QPointF(item_.width, item_.height));
            return r.normalized().adjusted(-pad, -pad, pad, pad);
        }
        return QRectF(0, 0, item_.width, item_.height).adjusted(-pad, -pad, pad, pad);
    }

    void paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        PreparedItem pi;
        pi.type = item_.type;
        pi.rect = QRectF(0, 0, item_.width, item_.height);
        // Only text items pass text and borders to paintItem. The picture placeholder draws its
        // own label below.
        pi.text = item_.type == ItemType::Text ? item_.text : QString();
        pi.font = item_.font;
        pi.align = item_.align;
        pi.valign = item_.valign;
        pi.wordWrap = item_.wordWrap;
        pi.borders = item_.type == ItemType::Text ? item_.borders : 0;
        pi.lineWidth = item_.lineWidth;
        p->save();
        p->scale(1.0 / kUnitsPerMm, 1.0 / kUnitsPerMm);
        paintItem(p, pi);
        p->restore();
        const QRectF r(0, 0, item_.width, item_.height);
        // Pictures are not loaded in the designer. A crossed box with the item's text, or a
        // default label, stands in for them.
        if (item_.type == ItemType::Picture) {
            p->setPen(QPen(QColor(120, 120, 200), 0));
            p->drawRect(r);
            p->drawLine(r.topLeft(), r.bottomRight());
            p->drawLine(r.topRight(), r.bottomLeft());
            p->save();
            QFont f = p->font();
            f.setPixelSize(3);
            p->setFont(f);
            p->drawText(r, Qt::AlignCenter, item_.text.isEmpty() ? QStringLiteral("图片") : item_.text);
            p->restore();
        } else if (item_.type == ItemType::Text && item_.borders != BorderAll) {
            QPen dotted(QColor(170, 170, 170), 0, Qt::DotLine);
            p->setPen(dotted);
            p->setBrush(Qt::NoBrush);
            p->drawRect(r);
        }
        // Width-0 pens are cosmetic, one pixel at any zoom. The handle square is centred on the
        // bottom-right corner, or on a line's end point.
        if (isSelected()) {
            QPen sel(QColor(0, 100, 230), 0, Qt::DashLine);
            p->setPen(sel);
            p->setBrush(Qt::NoBrush);
            p->drawRect(r);
            const QPointF br = item_.type == ItemType::Line ? QPointF(item_.width, item_.height) : r.bottomRight();
            p->fillRect(QRectF(br - QPointF(kHandle, kHandle) / 2, QSizeF(kHandle, kHandle)), QColor(0, 100, 230));
        }
    }

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override
    {
        // rebuildScene positions each view before adding it, while scene() is null, so model
        // positions are placed unsnapped. Only drags are snapped. Example: left margin 20, band
        // top 30, grid 2, proposed (23.1, 37.2) becomes (20 + 2·2, 30 + 4·2) = (24, 38).
        if (change == ItemPositionChange && scene()) {
            // Snap to the grid, measured from the page's left margin and the band's top.
            const QPointF p = value.toPointF();
            const double g = w_->gridSize();
            if (g <= 0) return p;
            const double left = w_->templateModel().page.left;
            // Measured a hundredth of a millimetre lower, so a position that rounds to just above
            // a band's edge still picks the band below.
            const int band = w_->bandAt(p.y() + 0.01);
            // Outside every band, the vertical grid is measured from the scene's top.
            const double top = band >= 0 ? w_->bandTop(band) : 0;
            return QPointF(left + qRound((p.x() - left) / g) * g, top + qRound((p.y() - top) / g) * g);
        }
        return QGraphicsItem::itemChange(change, value);
    }
    void hoverMoveEvent(QGraphicsSceneHoverEvent* e) override
    {
        setCursor(nearHandle(e->pos()) ? Qt::SizeFDiagCursor : Qt::SizeAllCursor);
    }
    void mousePressEvent(QGraphicsSceneMouseEvent* e) override
    {
        // nearHandle answers only for a selected item. The press is accepted without calling the
        // base class, so no move starts alongside the resize.
        if (e->button() == Qt::LeftButton && nearHandle(e->pos())) {
            resizing_ = true;
            if (!isSelected()) {
                scene()->clearSelection();
                setSelected(true);
            }
            e->accept();
            return;
        }
        QGraphicsItem::mousePressEvent(e);
    }
    void mouseMoveEvent(QGraphicsSceneMouseEvent* e) override
    {
        if (resizing_) {
            // Announced before width and height change, so the scene updates its index for the new
            // bounding rectangle.
            prepareGeometryChange();
            // Sizes snap to the grid in item coordinates, or to 0.1 mm when the grid is off. Boxes
            // keep at least one step, while lines may shrink to zero or turn negative.
            const double g = w_->gridSize() > 0 ? w_->gridSize() : 0.1;
            double wd = qRound(e->pos().x() / g) * g;
            double ht = qRound(e->pos().y() / g) * g;
            if (item_.type != ItemType::Line) {
                wd = qMax(g, wd);
                ht = qMax(g, ht);
            }
            item_.width = wd;
            item_.height = ht;
            resized = true;
            update();
            return;
        }
        QGraphicsItem::mouseMoveEvent(e);
    }
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* e) override
    {
        resizing_ = false;
        QGraphicsItem::mouseReleaseEvent(e);
    }

private:
    // True within kHandle millimetres of the bottom-right corner, and only while selected.
    bool nearHandle(const QPointF& pos) const
    {
        const QPointF br = item_.type == ItemType::Line ? QPointF(item_.width, item_.height) : QPointF(item_.width, item_.height);
        return isSelected() && QLineF(pos, br).length() <= kHandle;
    }
    DesignerWindow* w_;
    ItemRef ref_;
    Item item_;
    bool resizing_ = false;
};

// The design page: selection, keyboard moves, dropped fields.
class DesignView : public QGraphicsView {
public:
    DesignView(DesignerWindow* w, QGraphicsScene* s) : QGraphicsView(s), w_(w)
    {
        setObjectName(QStringLiteral("designView"));
        setAcceptDrops(true);
        setDragMode(QGraphicsView::RubberBandDrag);
        setRenderHint(QPainter::Antialiasing);
        setRenderHint(QPainter::TextAntialiasing);
        setBackgroundBrush(QColor(150, 150, 150));
        setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        setTransform(QTransform::fromScale(kScale, kScale));
    }

protected:
    // The base class handles item selection and rubber banding first. A press on empty page area
    // then makes the band under it current and clears the item selection.
    void mousePressEvent(QMouseEvent* e) override
    {
        QGraphicsView::mousePressEvent(e);
        const QPointF sp = mapToScene(e->position().toPoint());
        bool onItem = false;
        for (QGraphicsItem* it : scene()->items(sp))
            if (dynamic_cast<ItemView*>(it)) onItem = true;
        if (!onItem) {
            const int b = w_->bandAt(sp.y());
            if (b >= 0) w_->selectBand(b);
        }
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        QGraphicsView::mouseReleaseEvent(e);
        // After the base class ends a drag, every view's scene position is compared with the
        // position the model gives. More than 0.001 mm apart counts as a move. A resize is
        // reported instead of any moves.
        QList<QPair<ItemRef, QPointF>> moved;
        ItemView* resized = nullptr;
        for (QGraphicsItem* gi : scene()->items()) {
            auto* iv = dynamic_cast<ItemView*>(gi);
            if (!iv) continue;
            if (iv->resized) resized = iv;
            const Band& b = w_->templateModel().bands[iv->ref().band];
            const Item& m = b.items[iv->ref().item];
            const QPointF model(w_->templateModel().page.left + m.x, w_->bandTop(iv->ref().band) + m.y);
            if (QLineF(model, iv->pos()).length() > 0.001) moved << qMakePair(iv->ref(), iv->pos());
        }
        if (resized) {
            const ItemRef ref = resized->ref();
            const QSizeF size = resized->size();
            w_->itemResizedByMouse(ref, size);  // rebuilds the scene
        } else if (!moved.isEmpty()) {
            w_->itemsMovedByMouse(moved);
        }
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        // Ctrl steps 0.1 mm, otherwise one grid step, or 1 mm with the grid off. Shift turns the
        // step into a resize of the selected items.
        const double g = e->modifiers() & Qt::ControlModifier ? 0.1 : (w_->gridSize() > 0 ? w_->gridSize() : 1.0);
        const bool resize = e->modifiers() & Qt::ShiftModifier;
        double dx = 0, dy = 0;
        switch (e->key()) {
        case Qt::Key_Left: dx = -g; break;
        case Qt::Key_Right: dx = g; break;
        case Qt::Key_Up: dy = -g; break;
        case Qt::Key_Down: dy = g; break;
        // Delete removes the selected items, and any other key goes to the base view.
        case Qt::Key_Delete:
            w_->removeSelected();
            return;
        default:
            QGraphicsView::keyPressEvent(e);
            return;
        }
        if (resize) w_->resizeSelected(dx, dy);
        else w_->moveSelected(dx, dy);
    }
    // Any drag carrying text is accepted. FieldTree puts the bracketed expression into that text.
    void dragEnterEvent(QDragEnterEvent* e) override
    {
        if (e->mimeData()->hasText()) e->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* e) override
    {
        if (e->mimeData()->hasText()) e->acceptProposedAction();
    }
    void dropEvent(QDropEvent* e) override
    {
        if (!e->mimeData()->hasText()) return;
        w_->dropField(e->mimeData()->text(), mapToScene(e->position().toPoint()));
        e->acceptProposedAction();
    }

private:
    DesignerWindow* w_;
};

// The fields of the offered datasets; dragging one gives "[dataset.field]".
class FieldTree : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;

protected:
    // Only the first dragged entry counts. Its UserRole data is the expression; dataset headings
    // have none and are not drag-enabled.
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override
    {
        auto* m = new QMimeData;
        if (!items.isEmpty()) m->setText(items.first()->data(0, Qt::UserRole).toString());
        return m;
    }
};

DesignerWindow::DesignerWindow(const Report& report, const QString& templatePath, QWidget* parent)
    : QMainWindow(parent), report_(report), path_(templatePath)
{
    Template loaded;
    // A template file that cannot be loaded falls back to the report's own layout without notice.
    // path_ still names the file, so a save writes there.
    model_ = !templatePath.isEmpty() && loaded.load(templatePath) ? loaded : report.layout();
    // The stack must exist before buildLayout, which creates the undo and redo actions from it.
    // buildLayout in turn creates the scene and panels that rebuildScene and refreshProperties
    // fill.
    undo_ = new QUndoStack(this);
    undo_->setObjectName(QStringLiteral("undoStack"));
    buildLayout();
    rebuildScene();
    refreshProperties();
    fillFields();
    updateTitle();
    // The title's " *" follows the stack's clean state, so saving, or undoing back to the saved
    // step, removes it.
    connect(undo_, &QUndoStack::cleanChanged, this, [this] { updateTitle(); });
}

DesignerWindow::~DesignerWindow()
{
    // The undo stack and the scene go with the window's children and announce it then.
    disconnect(undo_, nullptr, this, nullptr);
    disconnect(scene_, nullptr, this, nullptr);
    // Any selection slot still reached during teardown returns at once.
    rebuilding_ = true;
}

// Modified means the stack is away from its clean index, so undoing every edit since the last save
// counts as unmodified.
bool DesignerWindow::isModified() const
{
    return !undo_->isClean();
}

void DesignerWindow::buildLayout()
{
    setObjectName(QStringLiteral("DesignerWindow"));
    // The window deletes itself once closeEvent accepts the close.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1200, 820);

    auto* bar = new widgets::ToolBar(this);
    bar->setWindowTitle(QStringLiteral("设计"));
    addToolBar(bar);
    bar->setObjectName(QStringLiteral("designerToolBar"));
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Each action runs its handler inside os::guarded, so a failure ends as the default error
    // report.
    auto act = [&](const char* name, const QString& text, std::function<void()> f, const QKeySequence& key = {}) {
        auto* a = bar->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty()) a->setShortcut(key);
        connect(a, &QAction::triggered, this, [f] { os::guarded(f); });
        return a;
    };
    act("acSave", QStringLiteral("保存"), [this] { save(); }, QKeySequence(Qt::CTRL | Qt::Key_S));
    act("acPreview", QStringLiteral("预览"), [this] { preview(); }, QKeySequence(Qt::Key_F5));
    bar->addSeparator();
    // The stack's own actions enable themselves only when a step is available, and carry the
    // step's text.
    auto* undoAct = undo_->createUndoAction(this, QStringLiteral("撤销"));
    undoAct->setObjectName(QStringLiteral("acUndo"));
    undoAct->setShortcut(QKeySequence::Undo);
    auto* redoAct = undo_->createRedoAction(this, QStringLiteral("重做"));
    redoAct->setObjectName(QStringLiteral("acRedo"));
    redoAct->setShortcut(QKeySequence::Redo);
    bar->addAction(undoAct);
    bar->addAction(redoAct);
    bar->addSeparator();

    // The item goes into the current band, else into the first selected item's band. Lines are 40
    // mm wide and flat; frames are 40 mm by at most 10; pictures are square, from 5 to 20 mm;
    // every height is then capped at the band's height. Example: in an 8 mm band a picture is 8 ×
    // 8 and a frame 40 × 8.
    auto addItemOf = [this](ItemType type) {
        int band = currentBand_;
        if (band < 0 && !selection_.isEmpty()) band = selection_.first().band;
        if (band < 0) {
            os::showMessage(QStringLiteral("请先选择一个区段。"));
            return;
        }
        Item it;
        it.type = type;
        if (type == ItemType::Text) it.text = QStringLiteral("文本");
        if (type == ItemType::Line) {
            it.width = 40;
            it.height = 0;
        }
        if (type == ItemType::Frame) it.width = 40, it.height = qMin(10.0, model_.bands[band].height);
        if (type == ItemType::Picture) it.width = it.height = qMin(20.0, qMax(5.0, model_.bands[band].height));
        it.height = qMin(it.height, model_.bands[band].height);
        // addItem appends to the band, and select then rebuilds with the new item selected.
        const ItemRef ref = addItem(band, it);
        select({ref});
    };
    act("acAddText", QStringLiteral("文本"), [=] { addItemOf(ItemType::Text); });
    act("acAddLine", QStringLiteral("线条"), [=] { addItemOf(ItemType::Line); });
    act("acAddFrame", QStringLiteral("方框"), [=] { addItemOf(ItemType::Frame); });
    act("acAddPicture", QStringLiteral("图片"), [=] { addItemOf(ItemType::Picture); });
    act("acDelete", QStringLiteral("删除"), [this] {
        if (!selection_.isEmpty()) removeSelected();
        else if (currentBand_ >= 0) removeBand(currentBand_);
    });
    bar->addSeparator();
    auto* bandButton = new QToolButton(bar);
    bandButton->setObjectName(QStringLiteral("btnAddBand"));
    bandButton->setText(QStringLiteral("添加区段"));
    bandButton->setPopupMode(QToolButton::InstantPopup);
    auto* bandMenu = new QMenu(bandButton);
    for (BandType t : {BandType::Title, BandType::PageHeader, BandType::ColumnHeader, BandType::Header, BandType::MasterData,
                       BandType::DetailData, BandType::GroupHeader, BandType::GroupFooter, BandType::Footer, BandType::Summary,
                       BandType::PageFooter}) {
        auto* a = bandMenu->addAction(bandTypeCaption(t));
        a->setObjectName(QStringLiteral("acBand_") + bandTypeName(t));
        // The band is inserted after the current band and then made current.
        connect(a, &QAction::triggered, this, [this, t] { os::guarded([&] { selectBand(addBand(t)); }); });
    }
    bandButton->setMenu(bandMenu);
    bar->addWidget(bandButton);
    auto* removeBandAct = act("acRemoveBand", QStringLiteral("删除区段"), [this] {
        if (currentBand_ >= 0) removeBand(currentBand_);
    });
    Q_UNUSED(removeBandAct);
    bar->addSeparator();
    bar->addWidget(new QLabel(QStringLiteral(" 网格："), bar));
    auto* gridBox = new QComboBox(bar);
    gridBox->setObjectName(QStringLiteral("cbGrid"));
    gridBox->addItems({QStringLiteral("无"), QStringLiteral("0.5 毫米"), QStringLiteral("1 毫米"), QStringLiteral("2 毫米"), QStringLiteral("5 毫米")});
    gridBox->setCurrentIndex(2);
    // The index maps to millimetres, and 0 turns snapping off wherever grid_ is read. Items
    // already placed are not moved.
    connect(gridBox, &QComboBox::currentIndexChanged, this, [this](int i) {
        static const double sizes[] = {0, 0.5, 1, 2, 5};
        // qBound also covers -1, which the box reports when it is cleared.
        grid_ = sizes[qBound(0, i, 4)];
    });
    bar->addWidget(gridBox);
    bar->addWidget(new QLabel(QStringLiteral(" 缩放："), bar));
    auto* zoomBox = new QComboBox(bar);
    zoomBox->setObjectName(QStringLiteral("cbZoom"));
    zoomBox->addItems({QStringLiteral("50%"), QStringLiteral("75%"), QStringLiteral("100%"), QStringLiteral("150%"), QStringLiteral("200%")});
    zoomBox->setCurrentIndex(2);
    bar->addWidget(zoomBox);
    bar->addSeparator();
    auto* closeAct = bar->addAction(QStringLiteral("关闭"));
    closeAct->setObjectName(QStringLiteral("acClose"));
    connect(closeAct, &QAction::triggered, this, &QWidget::close);

    // The scene must exist before the view is built on it and before its selection signal is
    // connected.
    scene_ = new QGraphicsScene(this);
    view_ = new DesignView(this, scene_);
    connect(zoomBox, &QComboBox::currentIndexChanged, this, [this, zoomBox](int i) {
        // The factor is read from the entry's text: "150%" becomes 150, then 1.5, times kScale.
        const double f = zoomBox->itemText(i).chopped(1).toDouble() / 100.0;
        view_->setTransform(QTransform::fromScale(kScale * f, kScale * f));
    });
    // Mirrors the scene's selection into selection_. The slot is skipped during rebuildScene,
    // which clears the scene and restores the selection from selection_ itself.
    connect(scene_, &QGraphicsScene::selectionChanged, this, [this] {
        if (rebuilding_) return;
        QList<ItemRef> refs;
        for (QGraphicsItem* gi : scene_->selectedItems())
            if (auto* iv = dynamic_cast<ItemView*>(gi)) refs << iv->ref();
        selection_ = refs;
        // Selecting items makes the first one's band current. An empty selection leaves
        // currentBand_ as it was.
        if (!refs.isEmpty()) currentBand_ = refs.first().band;
        refreshProperties();
    });
    setCentralWidget(view_);

    // Fields of the offered datasets.
    auto* fieldDock = new QDockWidget(QStringLiteral("数据字段"), this);
    fieldDock->setObjectName(QStringLiteral("dockFields"));
    fields_ = new FieldTree(fieldDock);
    fields_->setObjectName(QStringLiteral("treeFields"));
    fields_->setHeaderHidden(true);
    fields_->setDragEnabled(true);
    fields_->setDragDropMode(QAbstractItemView::DragOnly);
    // Adds a text item holding the field's expression at the band's top-left corner, 5 mm high or
    // the band's height if less. Headings carry no expression and are ignored.
    connect(fields_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* it) {
        const QString expr = it->data(0, Qt::UserRole).toString();
        if (expr.isEmpty()) return;
        int band = currentBand_;
        if (band < 0) {
            os::showMessage(QStringLiteral("请先选择一个区段。"));
            return;
        }
        Item item;
        item.text = expr;
        item.height = qMin(5.0, model_.bands[band].height);
        select({addItem(band, item)});
    });
    fieldDock->setWidget(fields_);
    addDockWidget(Qt::LeftDockWidgetArea, fieldDock);

    // Properties: page, item, band.
    auto* propDock = new QDockWidget(QStringLiteral("属性"), this);
    propDock->setObjectName(QStringLiteral("dockProperties"));
    props_ = new QStackedWidget(propDock);
    props_->setObjectName(QStringLiteral("properties"));
    // With keyboard tracking off, valueChanged fires on Enter, focus loss or the arrows, not on
    // every keystroke. Typing "12.5" therefore makes one undo step.
    auto spin = [](QWidget* parent, const char* name, double lo, double hi, int decimals = 1) {
        auto* s = new QDoubleSpinBox(parent);
        s->setObjectName(QString::fromLatin1(name));
        s->setRange(lo, hi);
        s->setDecimals(decimals);
        s->setKeyboardTracking(false);
        return s;
    };
    auto check = [](QWidget* parent, const char* name, const QString& text) {
        auto* c = new QCheckBox(text, parent);
        c->setObjectName(QString::fromLatin1(name));
        return c;
    };

    auto* pagePanel = new QWidget(props_);
    auto* pf = new QFormLayout(pagePanel);
    pf->addRow(new QLabel(QStringLiteral("页面"), pagePanel));
    gW_ = spin(pagePanel, "pgWidth", kMinPageSize, kMaxPageSize);
    gH_ = spin(pagePanel, "pgHeight", kMinPageSize, kMaxPageSize);
    gLandscape_ = check(pagePanel, "pgLandscape", QStringLiteral("横向"));
    gL_ = spin(pagePanel, "pgLeft", 0, kMaxLength);
    gT_ = spin(pagePanel, "pgTop", 0, kMaxLength);
    gR_ = spin(pagePanel, "pgRight", 0, kMaxLength);
    gB_ = spin(pagePanel, "pgBottom", 0, kMaxLength);
    pf->addRow(QStringLiteral("纸宽(毫米)："), gW_);
    pf->addRow(QStringLiteral("纸高(毫米)："), gH_);
    pf->addRow(QString(), gLandscape_);
    pf->addRow(QStringLiteral("左边距："), gL_);
    pf->addRow(QStringLiteral("上边距："), gT_);
    pf->addRow(QStringLiteral("右边距："), gR_);
    pf->addRow(QStringLiteral("下边距："), gB_);
    props_->addWidget(pagePanel);

    auto* itemPanel = new QWidget(props_);
    auto* f = new QFormLayout(itemPanel);
    pItemKind_ = new QLabel(itemPanel);
    f->addRow(pItemKind_);
    pText_ = new QPlainTextEdit(itemPanel);
    pText_->setObjectName(QStringLiteral("propText"));
    pText_->setMaximumHeight(70);
    f->addRow(QStringLiteral("文本/表达式："), pText_);
    pFormat_ = new QLineEdit(itemPanel);
    pFormat_->setObjectName(QStringLiteral("propFormat"));
    pFormat_->setPlaceholderText(QStringLiteral("如 0.00、#,##0.00、yyyy-MM-dd"));
    f->addRow(QStringLiteral("格式："), pFormat_);
    pFont_ = new QFontComboBox(itemPanel);
    pFont_->setObjectName(QStringLiteral("propFont"));
    f->addRow(QStringLiteral("字体："), pFont_);
    pSize_ = spin(itemPanel, "propSize", kMinFontSize, kMaxFontSize, 1);
    f->addRow(QStringLiteral("字号："), pSize_);
    auto* styleRow = new QWidget(itemPanel);
    auto* sl = new QHBoxLayout(styleRow);
    sl->setContentsMargins(0, 0, 0, 0);
    pBold_ = check(styleRow, "propBold", QStringLiteral("粗体"));
    pItalic_ = check(styleRow, "propItalic", QStringLiteral("斜体"));
    pUnderline_ = check(styleRow, "propUnderline", QStringLiteral("下划线"));
    sl->addWidget(pBold_);
    sl->addWidget(pItalic_);
    sl->addWidget(pUnderline_);
    f->addRow(QStringLiteral("字形："), styleRow);
    pAlign_ = new QComboBox(itemPanel);
    pAlign_->setObjectName(QStringLiteral("propAlign"));
    pAlign_->addItems({QStringLiteral("左对齐"), QStringLiteral("居中"), QStringLiteral("右对齐")});
    f->addRow(QStringLiteral("水平对齐："), pAlign_);
    pVAlign_ = new QComboBox(itemPanel);
    pVAlign_->setObjectName(QStringLiteral("propVAlign"));
    pVAlign_->addItems({QStringLiteral("顶端"), QStringLiteral("居中"), QStringLiteral("底端")});
    f->addRow(QStringLiteral("垂直对齐："), pVAlign_);
    auto* wrapRow = new QWidget(itemPanel);
    auto* wl = new QHBoxLayout(wrapRow);
    wl->setContentsMargins(0, 0, 0, 0);
    pWrap_ = check(wrapRow, "propWrap", QStringLiteral("自动换行"));
    pStretch_ = check(wrapRow, "propStretch", QStringLiteral("自动伸展"));
    wl->addWidget(pWrap_);
    wl->addWidget(pStretch_);
    f->addRow(QString(), wrapRow);
    auto* borderRow = new QWidget(itemPanel);
    auto* bl = new QHBoxLayout(borderRow);
    bl->setContentsMargins(0, 0, 0, 0);
    pLeft_ = check(borderRow, "propBorderLeft", QStringLiteral("左"));
    pTop_ = check(borderRow, "propBorderTop", QStringLiteral("上"));
    pRight_ = check(borderRow, "propBorderRight", QStringLiteral("右"));
    pBottom_ = check(borderRow, "propBorderBottom", QStringLiteral("下"));
    for (auto* c : {pLeft_, pTop_, pRight_, pBottom_}) bl->addWidget(c);
    f->addRow(QStringLiteral("边框："), borderRow);
    pLine_ = spin(itemPanel, "propLineWidth", 0, kMaxLength, 2);
    f->addRow(QStringLiteral("线宽(毫米)："), pLine_);
    pX_ = spin(itemPanel, "propX", -kMaxLength, kMaxLength);
    pY_ = spin(itemPanel, "propY", -kMaxLength, kMaxLength);
    pW_ = spin(itemPanel, "propWidth", -kMaxLength, kMaxLength);
    pH_ = spin(itemPanel, "propHeight", -kMaxLength, kMaxLength);
    f->addRow(QStringLiteral("左(毫米)："), pX_);
    f->addRow(QStringLiteral("上(毫米)："), pY_);
    f->addRow(QStringLiteral("宽(毫米)："), pW_);
    f->addRow(QStringLiteral("高(毫米)："), pH_);
    props_->addWidget(itemPanel);

    auto* bandPanel = new QWidget(props_);
    auto* bf = new QFormLayout(bandPanel);
    bType_ = new QLabel(bandPanel);
    bType_->setObjectName(QStringLiteral("bandType"));
    bf->addRow(QStringLiteral("区段类型："), bType_);
    bName_ = new QLineEdit(bandPanel);
    bName_->setObjectName(QStringLiteral("bandName"));
    bf->addRow(QStringLiteral("名称："), bName_);
    bHeight_ = spin(bandPanel, "bandHeight", 0, kMaxLength);
    bf->addRow(QStringLiteral("高度(毫米)："), bHeight_);
    bDataSet_ = new QComboBox(bandPanel);
    bDataSet_->setObjectName(QStringLiteral("bandDataSet"));
    bDataSet_->setEditable(true);
    bf->addRow(QStringLiteral("数据集："), bDataSet_);
    bOwner_ = new QComboBox(bandPanel);
    bOwner_->setObjectName(QStringLiteral("bandOwner"));
    bOwner_->setEditable(true);
    bf->addRow(QStringLiteral("所属数据区段："), bOwner_);
    bRange_ = new QComboBox(bandPanel);
    bRange_->setObjectName(QStringLiteral("bandRange"));
    bRange_->addItems({QStringLiteral("全部行"), QStringLiteral("当前行")});
    bf->addRow(QStringLiteral("打印范围："), bRange_);
    bCondition_ = new QLineEdit(bandPanel);
    bCondition_->setObjectName(QStringLiteral("bandCondition"));
    bf->addRow(QStringLiteral("分组条件："), bCondition_);
    props_->addWidget(bandPanel);

    auto* scroll = new QScrollArea(propDock);
    auto* holder = new QWidget(scroll);
    auto* hl = new QVBoxLayout(holder);
    hl->addWidget(props_);
    hl->addStretch(1);
    scroll->setWidget(holder);
    scroll->setWidgetResizable(true);
    propDock->setWidget(scroll);
    addDockWidget(Qt::RightDockWidgetArea, propDock);
    resizeDocks({fieldDock, propDock}, {200, 300}, Qt::Horizontal);

    // Every edit of a property is one undoable step that changes that property only.
    auto apply = [this](QWidget* edited) {
        // Each widget gets a closure naming itself, so applyProperties knows which field changed.
        // While refreshProperties fills the panel, loadingProperties_ keeps these closures from
        // writing back.
        return [this, edited] {
            if (!loadingProperties_) os::guarded([this, edited] { applyProperties(edited); });
        };
    };
    for (auto* s : {gW_, gH_, gL_, gT_, gR_, gB_, pSize_, pLine_, pX_, pY_, pW_, pH_, bHeight_})
        connect(s, &QDoubleSpinBox::valueChanged, this, apply(s));
    for (auto* c : {gLandscape_, pBold_, pItalic_, pUnderline_, pWrap_, pStretch_, pLeft_, pTop_, pRight_, pBottom_})
        connect(c, &QCheckBox::toggled, this, apply(c));
    for (auto* c : {pAlign_, pVAlign_, bRange_}) connect(c, &QComboBox::currentIndexChanged, this, apply(c));
    connect(pFont_, &QFontComboBox::currentFontChanged, this, apply(pFont_));
    for (auto* e : {pFormat_, bName_, bCondition_}) connect(e, &QLineEdit::editingFinished, this, apply(e));
    // Editable combo boxes commit both on picking from the list and on finishing typed text.
    for (auto* c : {bDataSet_, bOwner_}) {
        connect(c, &QComboBox::activated, this, apply(c));
        connect(c->lineEdit(), &QLineEdit::editingFinished, this, apply(c));
    }
    // Applied on every change, but only while the editor has focus, so setPlainText from a refresh
    // never writes back. setTemplate merges this typing into one step per item.
    connect(pText_, &QPlainTextEdit::textChanged, this, [this, text = apply(pText_)] {
        if (!loadingProperties_ && pText_->hasFocus()) text();
    });
}

void DesignerWindow::updateTitle()
{
    const QString name = path_.isEmpty() ? QStringLiteral("未命名") : QFileInfo(path_).fileName();
    setWindowTitle(QStringLiteral("报表设计 - %1%2").arg(name, isModified() ? QStringLiteral(" *") : QString()));
}

void DesignerWindow::fillFields()
{
    // Lists one heading per dataset with its fields as "[dataset.field]" entries, then a heading
    // of system variables.
    fields_->clear();
    for (const QString& name : report_.dataSetNames()) {
        auto* top = new QTreeWidgetItem(fields_, {name});
        top->setFlags(Qt::ItemIsEnabled);
        // A name with no dataset, or one that fails to open, leaves its heading with no fields. An
        // open failure is not reported, and datasets opened here stay open.
        db::Query* q = report_.dataSet(name);
        if (q && !q->isActive()) {
            try {
                q->open();  // the designer lists the fields a template can print
            } catch (const std::exception&) {
            }
        }
        if (q && q->isActive())
            for (int i = 0; i < q->fieldCount(); ++i) {
                const QString f = q->field(i)->fieldName();
                auto* it = new QTreeWidgetItem(top, {f});
                it->setData(0, Qt::UserRole, QStringLiteral("[%1.%2]").arg(name, f));
                it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
            }
        top->setExpanded(true);
    }
    auto* special = new QTreeWidgetItem(fields_, {QStringLiteral("系统变量")});
    special->setFlags(Qt::ItemIsEnabled);
    const QList<QPair<QString, QString>> vars = {{QStringLiteral("页码"), QStringLiteral("[PAGE]")},
                                                 {QStringLiteral("总页数"), QStringLiteral("[PAGES]")},
                                                 {QStringLiteral("日期"), QStringLiteral("[DATE]")},
                                                 {QStringLiteral("时间"), QStringLiteral("[TIME]")},
                                                 {QStringLiteral("行号"), QStringLiteral("[LINE]")}};
    for (const auto& [caption, expr] : vars) {
        auto* it = new QTreeWidgetItem(special, {caption + QStringLiteral("  ") + expr});
        it->setData(0, Qt::UserRole, expr);
        it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
    }
    special->setExpanded(true);
}

// Band areas start after the page top plus, for each band, a caption strip and the height of the
// bands before it. Example: top 10 with bands 20 and 8 mm high puts band 0 at 14 and band 1 at 14
// + 20 + 4 = 38. An index past the end gives the bottom of the last band.
double DesignerWindow::bandTop(int band) const
{
    double y = model_.page.top;
    for (int i = 0; i < model_.bands.size(); ++i) {
        y += kCaption;
        if (i == band) return y;
        y += model_.bands[i].height;
    }
    return y;
}

// A band owns its caption strip and its area. With the example above, 10 ≤ y < 34 gives 0, 34 ≤ y
// < 46 gives 1, and anything else gives -1.
int DesignerWindow::bandAt(double sceneY) const
{
    double y = model_.page.top;
    for (int i = 0; i < model_.bands.size(); ++i) {
        const double top = y + kCaption;
        const double bottom = top + model_.bands[i].height;
        if (sceneY >= y && sceneY < bottom) return i;
        y = bottom;
    }
    return -1;
}

// With grid 2, 7.3 becomes 8. With the grid off, values round to 0.1 mm, so 7.34 becomes 7.3.
double DesignerWindow::snap(double v) const
{
    return grid_ > 0 ? qRound(v / grid_) * grid_ : qRound(v * 10) / 10.0;
}

void DesignerWindow::rebuildScene()
{
    // Every graphics item is recreated from model_, so any ItemView pointer held before this call
    // is gone afterwards.
    rebuilding_ = true;
    scene_->clear();
    const PageSetup& pg = model_.page;
    double total = pg.top;
    for (const auto& b : model_.bands) total += kCaption + b.height;
    total += pg.bottom;
    // The white page is at least one page tall, and grows to hold all bands with their caption
    // strips when they need more.
    const double height = qMax(pg.pageHeight(), total);
    auto* page = scene_->addRect(QRectF(0, 0, pg.pageWidth(), height), QPen(Qt::NoPen), Qt::white);
    page->setZValue(-2);
    QPen margin(QColor(200, 200, 255), 0, Qt::DashLine);
    scene_->addRect(QRectF(pg.left, pg.top, pg.pageWidth() - pg.left - pg.right, height - pg.top - pg.bottom), margin)->setZValue(-1);

    double y = pg.top;
    QFont capFont;
    capFont.setPixelSize(3);
    for (int i = 0; i < model_.bands.size(); ++i) {
        const Band& b = model_.bands[i];
        // The caption is highlighted only while the band is current and no item is selected, which
        // is exactly when the band panel is shown.
        const bool current = i == currentBand_ && selection_.isEmpty();
        auto* cap = scene_->addRect(QRectF(pg.left, y, pg.pageWidth() - pg.left - pg.right, kCaption), QPen(Qt::NoPen),
                                    current ? QColor(120, 160, 230) : QColor(215, 222, 235));
        cap->setZValue(0);
        auto* label = scene_->addSimpleText(typeCaption(b), capFont);
        label->setPos(pg.left + 0.5, y + 0.2);
        label->setBrush(current ? Qt::white : QColor(40, 40, 70));
        label->setZValue(1);
        y += kCaption;
        auto* area = scene_->addRect(QRectF(pg.left, y, pg.pageWidth() - pg.left - pg.right, b.height),
                                     QPen(QColor(160, 170, 200), 0, Qt::DashLine), Qt::NoBrush);
        area->setZValue(0);
        for (int j = 0; j < b.items.size(); ++j) {
            auto* iv = new ItemView(this, {i, j}, b.items[j]);
            iv->setPos(pg.left + b.items[j].x, y + b.items[j].y);
            scene_->addItem(iv);
            // Selection is restored from selection_ while rebuilding_ is set, so the selection
            // slot cannot overwrite selection_ with a partial list.
            if (selection_.contains(ItemRef{i, j})) iv->setSelected(true);
        }
        y += b.height;
    }
    scene_->setSceneRect(QRectF(-5, -5, pg.pageWidth() + 10, height + 10));
    // Drop references that no longer exist.
    QList<ItemRef> valid;
    // After undo, redo or a deletion, references past the end of a band or of the band list are
    // dropped.
    for (const auto& r : selection_)
        if (r.band < model_.bands.size() && r.item < model_.bands[r.band].items.size()) valid << r;
    selection_ = valid;
    // currentBand_ is clamped to the last band, or -1 when none remain.
    if (currentBand_ >= model_.bands.size()) currentBand_ = model_.bands.size() - 1;
    rebuilding_ = false;
}

void DesignerWindow::setTemplate(const Template& t, const QString& description)
{
    // An unchanged template pushes nothing, so refresh-triggered signals and no-op edits leave the
    // history and the clean state alone.
    if (t == model_) return;
    // Successive changes of one item's text while it is being typed merge into one step.
    QString key;
    // While the text editor has focus, the key is "text:band:item", so successive edits of one
    // item's text merge. Every other edit has no key and stands alone.
    if (pText_->hasFocus() && !selection_.isEmpty())
        key = QStringLiteral("text:%1:%2").arg(selection_.first().band).arg(selection_.first().item);
    // push runs redo at once. Apart from the constructor, this lambda is the only place model_ is
    // assigned.
    undo_->push(new SnapshotCommand(
        [this](const Template& s) {
            model_ = s;
            rebuildScene();
            refreshProperties();
        },
        model_, t, description, key));
}

int DesignerWindow::addBand(BandType type)
{
    Template t = model_;
    Band b;
    b.type = type;
    // The name comes from the type's name with an upper-cased first letter, made unique by the
    // template. Master data takes the first dataset; detail data takes the second dataset and the
    // first master band; headers, footers and group bands belong to the current band if it is a
    // data band.
    b.name = t.uniqueName(bandTypeName(type).left(1).toUpper() + bandTypeName(type).mid(1));
    b.height = type == BandType::Title ? 20 : 8;
    const QStringList names = report_.dataSetNames();
    const Band* dataBand = nullptr;
    // dataBand points into t.bands, so it is read in the switch before the insert below can move
    // the list's elements.
    if (currentBand_ >= 0 && currentBand_ < t.bands.size() &&
        (t.bands[currentBand_].type == BandType::MasterData || t.bands[currentBand_].type == BandType::DetailData))
        dataBand = &t.bands[currentBand_];
    switch (type) {
    case BandType::MasterData:
        if (!names.isEmpty()) b.dataSet = names.first();
        break;
    case BandType::DetailData:
        for (const auto& o : t.bands)
            if (o.type == BandType::MasterData) {
                b.master = o.name;
                break;
            }
        if (names.size() > 1) b.dataSet = names[1];
        break;
    case BandType::Header: case BandType::Footer: case BandType::GroupHeader: case BandType::GroupFooter:
        if (dataBand) b.band = dataBand->name;
        break;
    default: break;
    }
    // Placed after the current band, or at the end.
    const int at = currentBand_ >= 0 && currentBand_ < t.bands.size() ? currentBand_ + 1 : int(t.bands.size());
    // Example: with band 2 current among 5, the new band goes to index 3. With no current band it
    // goes to index 5, the end.
    t.bands.insert(at, b);
    setTemplate(t, QStringLiteral("添加区段"));
    // setTemplate has rebuilt with currentBand_ unchanged. Callers make the returned index current
    // themselves.
    return at;
}

// Selection and current band are cleared before the change, so the rebuild and the panel fall back
// to the page. Links in other bands that named the removed band are left as they were.
void DesignerWindow::removeBand(int band)
{
    if (band < 0 || band >= model_.bands.size()) return;
    Template t = model_;
    t.bands.removeAt(band);
    selection_.clear();
    currentBand_ = -1;
    setTemplate(t, QStringLiteral("删除区段"));
    refreshProperties();
}

ItemRef DesignerWindow::addItem(int band, const Item& item)
{
    if (band < 0 || band >= model_.bands.size()) return {};
    Template t = model_;
    Item it = item;
    // An unnamed item gets a unique name from its type. It is appended to the band, and the
    // returned reference is that last index.
    if (it.name.isEmpty()) it.name = t.uniqueName(it.type == ItemType::Text ? QStringLiteral("Memo")
                                                  : it.type == ItemType::Line ? QStringLiteral("Line")
                                                  : it.type == ItemType::Frame ? QStringLiteral("Frame")
                                                                                 : QStringLiteral("Picture"));
    t.bands[band].items << it;
    setTemplate(t, QStringLiteral("添加"));
    return {band, int(t.bands[band].items.size()) - 1};
}

void DesignerWindow::removeSelected()
{
    if (selection_.isEmpty()) return;
    Template t = model_;
    QList<ItemRef> refs = selection_;
    // Indexes are deleted from the highest down, band by band, so each removal leaves the indexes
    // still to be removed in place. Example: (0,1) and (0,3) remove item 3 first, then item 1.
    std::sort(refs.begin(), refs.end(), [](const ItemRef& a, const ItemRef& b) {
        return a.band != b.band ? a.band > b.band : a.item > b.item;
    });
    for (const auto& r : refs) t.bands[r.band].items.removeAt(r.item);
    selection_.clear();
    setTemplate(t, QStringLiteral("删除"));
    refreshProperties();
}

void DesignerWindow::moveSelected(double dx, double dy)
{
    if (selection_.isEmpty()) return;
    Template t = model_;
    for (const auto& r : selection_) {
        Item& it = t.bands[r.band].items[r.item];
        // Rounded to 0.1 mm without grid snapping, since keyboard steps already come in grid
        // sizes. An item can leave its band's area yet still belongs to that band.
        it.x = qRound((it.x + dx) * 10) / 10.0;
        it.y = qRound((it.y + dy) * 10) / 10.0;
    }
    setTemplate(t, QStringLiteral("移动"));
}

void DesignerWindow::resizeSelected(double dw, double dh)
{
    if (selection_.isEmpty()) return;
    Template t = model_;
    for (const auto& r : selection_) {
        Item& it = t.bands[r.band].items[r.item];
        it.width = qRound((it.width + dw) * 10) / 10.0;
        it.height = qRound((it.height + dh) * 10) / 10.0;
        // Boxes keep at least 0.5 mm each way, while a line's width or height may reach zero or
        // turn negative to flip its direction.
        if (it.type != ItemType::Line) {
            it.width = qMax(0.5, it.width);
            it.height = qMax(0.5, it.height);
        }
    }
    setTemplate(t, QStringLiteral("调整大小"));
}

// References to a missing band or item are ignored.
void DesignerWindow::updateItem(const ItemRef& ref, const Item& item)
{
    if (!ref.isValid() || ref.band >= model_.bands.size() || ref.item >= model_.bands[ref.band].items.size()) return;
    Template t = model_;
    t.bands[ref.band].items[ref.item] = item;
    setTemplate(t, QStringLiteral("修改属性"));
}

// A rename rewrites the master and owner links of every band that named the old name, within the
// same undo step.
void DesignerWindow::updateBand(int band, const Band& b)
{
    if (band < 0 || band >= model_.bands.size()) return;
    Template t = model_;
    const QString oldName = t.bands[band].name;
    t.bands[band] = b;
    // Links follow a renamed band.
    if (oldName != b.name)
        for (auto& o : t.bands) {
            if (o.master == oldName) o.master = b.name;
            if (o.band == oldName) o.band = b.name;
        }
    setTemplate(t, QStringLiteral("修改区段"));
}

// Positions arrive in scene millimetres and become band-relative values rounded to 0.1 mm.
// Example: left margin 20, target band top 38, position (35.26, 40) gives x 15.3, y 2.
void DesignerWindow::itemsMovedByMouse(const QList<QPair<ItemRef, QPointF>>& moved)
{
    Template t = model_;
    // An item dropped over another band moves into it.
    QList<QPair<ItemRef, Item>> moves;
    for (const auto& [ref, pos] : moved) {
        Item it = t.bands[ref.band].items[ref.item];
        // The target is the band under the item's top-left corner. Outside every band the item
        // stays in its own band with the new coordinates.
        int band = bandAt(pos.y() + 0.01);
        if (band < 0) band = ref.band;
        it.x = qRound((pos.x() - t.page.left) * 10) / 10.0;
        it.y = qRound((pos.y() - bandTop(band)) * 10) / 10.0;
        // An item that stays in its band is replaced in place. One crossing into another band is
        // collected, and only the target band of its reference is used when it is re-added.
        if (band == ref.band) t.bands[ref.band].items[ref.item] = it;
        else moves << qMakePair(ItemRef{band, ref.item}, it);
    }
    if (!moves.isEmpty()) {
        // Remove the moved items from their old bands (highest index first), then add them.
        QList<ItemRef> old;
        // The items to take out are found again with the same bandAt test used above.
        for (const auto& [ref, pos] : moved)
            if (bandAt(pos.y() + 0.01) >= 0 && bandAt(pos.y() + 0.01) != ref.band) old << ref;
        std::sort(old.begin(), old.end(), [](const ItemRef& a, const ItemRef& b) {
            return a.band != b.band ? a.band > b.band : a.item > b.item;
        });
        for (const auto& r : old) t.bands[r.band].items.removeAt(r.item);
        // The selection then names exactly the items that changed band, at their new indexes at
        // the end of their target bands.
        selection_.clear();
        for (const auto& [ref, it] : moves) {
            t.bands[ref.band].items << it;
            selection_ << ItemRef{ref.band, int(t.bands[ref.band].items.size()) - 1};
        }
    }
    setTemplate(t, QStringLiteral("移动"));
    rebuildScene();  // also when nothing changed: puts the view back on the model
    refreshProperties();
}

// The size comes from the view, already snapped, and is rounded to 0.1 mm.
void DesignerWindow::itemResizedByMouse(const ItemRef& ref, const QSizeF& size)
{
    Template t = model_;
    Item& it = t.bands[ref.band].items[ref.item];
    it.width = qRound(size.width() * 10) / 10.0;
    it.height = qRound(size.height() * 10) / 10.0;
    setTemplate(t, QStringLiteral("调整大小"));
    // As with moves, the scene is rebuilt even when the rounded size equals the model's and
    // setTemplate pushes nothing.
    rebuildScene();
    refreshProperties();
}

// The drop point becomes band-relative, snapped, and kept at or above zero.
void DesignerWindow::dropField(const QString& expression, const QPointF& scenePos)
{
    const int band = bandAt(scenePos.y());
    if (band < 0) return;
    Item it;
    it.text = expression;
    it.x = qMax(0.0, snap(scenePos.x() - model_.page.left));
    it.y = qMax(0.0, snap(scenePos.y() - bandTop(band)));
    it.height = qMin(5.0, model_.bands[band].height);
    // The item is pulled up so its height fits inside the band. Example: an 8 mm band with a drop
    // at 6 mm gives y = 8 − 5 = 3.
    if (it.y + it.height > model_.bands[band].height) it.y = qMax(0.0, model_.bands[band].height - it.height);
    select({addItem(band, it)});
}

// Sets the selection and current band directly, then rebuilds so the scene shows the same
// selection.
void DesignerWindow::select(const QList<ItemRef>& items)
{
    selection_ = items;
    if (!items.isEmpty()) currentBand_ = items.first().band;
    rebuildScene();
    refreshProperties();
}

void DesignerWindow::selectBand(int band)
{
    selection_.clear();
    currentBand_ = band;
    rebuildScene();
    refreshProperties();
}

QList<ItemRef> DesignerWindow::selectedItems() const
{
    return selection_;
}

// Shows the item panel for a selection, else the band panel for a valid current band, else the
// page panel. loadingProperties_ stays set throughout, so the widgets' change signals write
// nothing back.
void DesignerWindow::refreshProperties()
{
    loadingProperties_ = true;
    if (!selection_.isEmpty()) {
        const ItemRef r = selection_.first();
        // Only the first selected item is shown and edited, however many are selected.
        const Item& it = model_.bands[r.band].items[r.item];
        static const char* kinds[] = {"文本", "线条", "方框", "图片"};
        pItemKind_->setText(QStringLiteral("%1：%2").arg(QString::fromUtf8(kinds[int(it.type)]), it.name));
        // The editor is replaced only when its text differs, so a refresh caused by typing there
        // leaves the cursor where it was.
        if (pText_->toPlainText() != it.text) pText_->setPlainText(it.text);
        QString expr, format;
        // The format field is enabled only when the text is a single bracketed expression, and
        // then shows that expression's format part.
        pFormat_->setEnabled(splitSingleExpression(it.text, &expr, &format));
        pFormat_->setText(format);
        pFont_->setCurrentFont(QFont(it.font.family));
        // A font not installed keeps its name: shown as it is, written only when another is chosen.
        if (pFont_->currentFont().family() != it.font.family) pFont_->setEditText(it.font.family);
        pSize_->setValue(it.font.size);
        pBold_->setChecked(it.font.bold);
        pItalic_->setChecked(it.font.italic);
        pUnderline_->setChecked(it.font.underline);
        pAlign_->setCurrentIndex(int(it.align));
        pVAlign_->setCurrentIndex(int(it.valign));
        pWrap_->setChecked(it.wordWrap);
        pStretch_->setChecked(it.stretch);
        pLeft_->setChecked(it.borders & BorderLeft);
        pTop_->setChecked(it.borders & BorderTop);
        pRight_->setChecked(it.borders & BorderRight);
        pBottom_->setChecked(it.borders & BorderBottom);
        pLine_->setValue(it.lineWidth);
        pX_->setValue(it.x);
        pY_->setValue(it.y);
        pW_->setValue(it.width);
        pH_->setValue(it.height);
        props_->setCurrentIndex(1);
    } else if (currentBand_ >= 0 && currentBand_ < model_.bands.size()) {
        const Band& b = model_.bands[currentBand_];
        bType_->setText(bandTypeCaption(b.type));
        bName_->setText(b.name);
        bHeight_->setValue(b.height);
        // Lists are rebuilt each time with an empty entry first. The band's own value is shown as
        // edit text even when it is not in the list.
        bDataSet_->clear();
        bDataSet_->addItem(QString());
        bDataSet_->addItems(report_.dataSetNames());
        bDataSet_->setEditText(b.dataSet);
        bDataSet_->setEnabled(b.type == BandType::MasterData || b.type == BandType::DetailData);
        bOwner_->clear();
        bOwner_->addItem(QString());
        // Owner candidates are the master and detail data bands other than this one.
        for (const auto& o : model_.bands)
            if ((o.type == BandType::MasterData || o.type == BandType::DetailData) && o.name != b.name) bOwner_->addItem(o.name);
        const bool owned = b.type == BandType::DetailData || b.type == BandType::Header || b.type == BandType::Footer ||
                           b.type == BandType::GroupHeader || b.type == BandType::GroupFooter;
        // One box serves both links: the master for detail bands, and the owning band for headers,
        // footers and group bands.
        bOwner_->setEditText(b.type == BandType::DetailData ? b.master : b.band);
        bOwner_->setEnabled(owned);
        bRange_->setCurrentIndex(b.currentOnly ? 1 : 0);
        bRange_->setEnabled(b.type == BandType::MasterData);
        bCondition_->setText(b.condition);
        bCondition_->setEnabled(b.type == BandType::GroupHeader);
        props_->setCurrentIndex(2);
    } else {
        const PageSetup& p = model_.page;
        gW_->setValue(p.width);
        gH_->setValue(p.height);
        gLandscape_->setChecked(p.landscape);
        gL_->setValue(p.left);
        gT_->setValue(p.top);
        gR_->setValue(p.right);
        gB_->setValue(p.bottom);
        props_->setCurrentIndex(0);
    }
    loadingProperties_ = false;
}

// Copies the object the visible panel shows, changes only the field of the edited widget and hands
// the copy to updateItem, updateBand or setTemplate. A widget not listed for that panel changes
// nothing.
void DesignerWindow::applyProperties(QWidget* edited)
{
    if (props_->currentIndex() == 1 && !selection_.isEmpty()) {
        const ItemRef r = selection_.first();
        Item it = model_.bands[r.band].items[r.item];
        if (edited == pText_ || edited == pFormat_) {
            QString text = pText_->toPlainText();
            QString expr, format;
            // When the text is a single expression and the format field now differs from its
            // format, the text is rewritten. Example: "[a.b|0.00]" with field "#,##0.00" becomes
            // "[a.b|#,##0.00]"; an empty field gives "[a.b]".
            if (pFormat_->isEnabled() && splitSingleExpression(text, &expr, &format) && format != pFormat_->text().trimmed()) {
                const QString f = pFormat_->text().trimmed();
                text = f.isEmpty() ? QStringLiteral("[%1]").arg(expr) : QStringLiteral("[%1|%2]").arg(expr, f);
            }
            it.text = text;
        } else if (edited == pFont_) {
            it.font.family = pFont_->currentFont().family();
        } else if (edited == pSize_) {
            it.font.size = pSize_->value();
        } else if (edited == pBold_) {
            it.font.bold = pBold_->isChecked();
        } else if (edited == pItalic_) {
            it.font.italic = pItalic_->isChecked();
        } else if (edited == pUnderline_) {
            it.font.underline = pUnderline_->isChecked();
        } else if (edited == pAlign_) {
            it.align = HAlign(pAlign_->currentIndex());
        } else if (edited == pVAlign_) {
            it.valign = VAlign(pVAlign_->currentIndex());
        } else if (edited == pWrap_) {
            it.wordWrap = pWrap_->isChecked();
        } else if (edited == pStretch_) {
            it.stretch = pStretch_->isChecked();
        } else if (edited == pLeft_ || edited == pTop_ || edited == pRight_ || edited == pBottom_) {
            const int flag = edited == pLeft_ ? BorderLeft : edited == pTop_ ? BorderTop : edited == pRight_ ? BorderRight : BorderBottom;
            it.borders = static_cast<QCheckBox*>(edited)->isChecked() ? it.borders | flag : it.borders & ~flag;
        } else if (edited == pLine_) {
            it.lineWidth = pLine_->value();
        } else if (edited == pX_) {
            it.x = pX_->value();
        } else if (edited == pY_) {
            it.y = pY_->value();
        } else if (edited == pW_) {
            it.width = pW_->value();
        } else if (edited == pH_) {
            it.height = pH_->value();
        } else {
            return;
        }
        // Focus on the text editor is remembered and given back after the update. Typing then
        // carries on, and the following edits keep their merge key.
        const bool focusInText = pText_->hasFocus();
        updateItem(r, it);
        if (focusInText) pText_->setFocus();
    } else if (props_->currentIndex() == 2 && currentBand_ >= 0) {
        Band b = model_.bands[currentBand_];
        if (edited == bName_) {
            // An empty or unchanged name puts the old one back. A name used by another band is
            // refused with a message.
            const QString name = bName_->text().trimmed();
            if (name.isEmpty() || name == b.name) {
                bName_->setText(b.name);
                return;
            }
            const Band* other = model_.findBand(name);
            if (other && other != &model_.bands[currentBand_]) {
                os::showMessage(QStringLiteral("区段名称“%1”已被使用。").arg(name));
                bName_->setText(b.name);
                return;
            }
            b.name = name;
        } else if (edited == bHeight_) {
            b.height = bHeight_->value();
        } else if (edited == bDataSet_ && bDataSet_->isEnabled()) {
            // Disabled boxes are skipped in the conditions above, so band types without a dataset
            // or owner never take one from an activation.
            b.dataSet = bDataSet_->currentText().trimmed();
        } else if (edited == bOwner_ && bOwner_->isEnabled()) {
            if (b.type == BandType::DetailData) b.master = bOwner_->currentText().trimmed();
            else b.band = bOwner_->currentText().trimmed();
        } else if (edited == bRange_ && b.type == BandType::MasterData) {
            b.currentOnly = bRange_->currentIndex() == 1;
        } else if (edited == bCondition_ && b.type == BandType::GroupHeader) {
            b.condition = bCondition_->text().trimmed();
        } else {
            return;
        }
        updateBand(currentBand_, b);
    } else if (props_->currentIndex() == 0) {
        // Page edits touch only the page setup. Landscape is stored as a flag, with width and
        // height left as entered.
        Template t = model_;
        PageSetup& p = t.page;
        if (edited == gW_) p.width = gW_->value();
        else if (edited == gH_) p.height = gH_->value();
        else if (edited == gLandscape_) p.landscape = gLandscape_->isChecked();
        else if (edited == gL_) p.left = gL_->value();
        else if (edited == gT_) p.top = gT_->value();
        else if (edited == gR_) p.right = gR_->value();
        else if (edited == gB_) p.bottom = gB_->value();
        else return;
        setTemplate(t, QStringLiteral("页面设置"));
    }
}

bool DesignerWindow::save()
{
    if (path_.isEmpty()) {
        QString p = os::getSaveFileName(this, QStringLiteral("报表模板|*.rmf"), QStringLiteral("保存模板"));
        // A blank or whitespace-only answer counts as a cancel. A name without a suffix gets
        // ".rmf".
        if (p.trimmed().isEmpty()) return false;
        if (QFileInfo(p).suffix().isEmpty()) p += QStringLiteral(".rmf");
        path_ = p;
    }
    QString error;
    if (!model_.save(path_, &error)) {
        os::showMessage(QStringLiteral("无法保存模板 %1：%2").arg(QDir::toNativeSeparators(path_), error));
        return false;
    }
    // Marking the stack clean clears the modified state until the next edit, or until an undo or
    // redo moves away from this step.
    undo_->setClean();
    updateTitle();
    return true;
}

// The preview runs on a copy of the report with the unsaved template and the current path, so
// report_ itself is unchanged.
void DesignerWindow::preview()
{
    Report r = report_;
    r.setLayout(model_);
    r.setFileName(path_);
    r.showPreview(this);
}

void DesignerWindow::closeEvent(QCloseEvent* e)
{
    if (isModified()) {
        const int answer = os::messageBox(QStringLiteral("模板已修改，是否保存？"), QStringLiteral("询问"), os::Icon::Question,
                                          os::Yes | os::No | os::Cancel, os::Yes);
        // Yes closes only if the save succeeds, and No closes without saving. Cancel, which the
        // built-in presenter also reports for Escape or the close box, keeps the window open.
        if (answer == os::Cancel || (answer == os::Yes && !save())) {
            e->ignore();
            return;
        }
    }
    e->accept();
}

}  // namespace report
