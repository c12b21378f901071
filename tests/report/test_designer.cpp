/*
 * Qt Test cases that drive the report designer window over the purchase-order data or a small
 * template. Each case builds a Report, gives it datasets from OrderFixture or a template file, and
 * opens a DesignerWindow on it. It then acts through the window's methods, its named child widgets
 * or simulated keys and mouse. Finally it checks the template model, the undo stack, the saved
 * file and the report prepared from it. A ScriptedMessages object, where present, records each
 * message box and supplies scripted answers. The screenshot case runs only when REPORT_SCREENS
 * names a folder.
 */
#include "orderfixture.h"
#include "platform/report/designerwindow.h"
#include "platform/report/previewwindow.h"
#include "support/scriptedmessages.h"

#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFontComboBox>
#include <QGraphicsView>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QUndoStack>
#include <QtTest>
#include <functional>
#include <optional>

using namespace report;

using TemplateChange = std::function<void(Template&)>;
// Registers the std::function type so it can serve as a QTest data column, which addColumn and
// QFETCH require.
Q_DECLARE_METATYPE(TemplateChange)

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A copy of the first text item that reads text: the packed items are read one by one.
std::optional<PreparedItem> findText(const PreparedReport& p, const QString& text)
{
    for (const auto& pg : p.pages)
        for (const auto& it : pg.items)
            if (it.type == ItemType::Text && it.text == text) return it;
    // No match gives nullopt, which the caller checks before reading the item.
    return std::nullopt;
}

// Values the file format accepts beyond what the property boxes once took, and a font that is
// not installed.
const char* kWideTemplate = R"(<?xml version="1.0" encoding="UTF-8"?>
<report version="1">
  <page width="2000" height="297" orientation="portrait" left="250" top="10" right="10" bottom="10"/>
  <band name="Title1" type="title" height="1500">
    <text name="Wide" x="3000" y="-800" width="5000" height="2500" font="SimSun" size="100" bold="1" line-width="10">[m.fNO]</text>
  </band>
</report>
)";

}  // namespace

class TestDesigner : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Open, save unchanged, edit, save, load: the file and the prepared report follow the edits.
    void editsRoundTripThroughTheTemplateFile()
    {
        ScriptedMessages boxes;
        OrderFixture fx;
        QTemporaryDir dir;
        // The comparison below reads the saved file back from this path, so save is expected to
        // create the missing report folder.
        const QString path = dir.filePath(QStringLiteral("report/shd.rmf"));  // folder missing
        Report r;
        fx.offer(r);
        QVERIFY(r.loadFromFile(QStringLiteral(SHD_RMF)));
        // The designer opens on the report's layout when its file does not exist yet.
        auto* w = new DesignerWindow(r, path);
        w->show();
        QVERIFY(w->templateModel() == r.layout());
        // Saving with no edits must write the shipped file byte for byte, so any change in how the
        // template is written out fails here.
        QVERIFY(w->save());
        QCOMPARE(readAll(path), readAll(QStringLiteral(SHD_RMF)));

        // The offered datasets list their fields; the closed company record was opened for it.
        auto* tree = w->findChild<QTreeWidget*>(QStringLiteral("treeFields"));
        QStringList exprs;
        // Top-level entries are the datasets and their children the fields; each child holds its
        // full expression in column 0 under Qt::UserRole.
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            for (int j = 0; j < tree->topLevelItem(i)->childCount(); ++j)
                exprs << tree->topLevelItem(i)->child(j)->data(0, Qt::UserRole).toString();
        QVERIFY(exprs.contains(QStringLiteral("[rpt_master.sCustomerName]")));
        QVERIFY(exprs.contains(QStringLiteral("[Rpt_Detail.fddh]")));
        QVERIFY(exprs.contains(QStringLiteral("[rmdb_COMPANY.fCompanyName]")));

        // Drop a field into the summary band, move it with the keyboard, grow it, make it bold.
        const Template& t = w->templateModel();
        int summary = -1;
        for (int i = 0; i < t.bands.size(); ++i)
            if (t.bands[i].type == BandType::Summary) summary = i;
        QVERIFY(summary >= 0);
        const double left = t.page.left;
        // Scene coordinates add the page's left margin and the band's top to band-relative item
        // positions, so this drops at x 100.3, y 0.2 inside the summary band.
        w->dropField(QStringLiteral("[rpt_master.fwlgs]"), QPointF(left + 100.3, w->bandTop(summary) + 0.2));
        QCOMPARE(w->selectedItems().size(), 1);
        const ItemRef ref = w->selectedItems().first();
        QCOMPARE(ref.band, summary);
        QCOMPARE(t.bands[summary].items[ref.item].x, 100.0);  // snapped to the 1 mm grid
        auto* view = w->findChild<QGraphicsView*>(QStringLiteral("designView"));
        view->setFocus();
        QTest::keyClick(view, Qt::Key_Right);
        QTest::keyClick(view, Qt::Key_Down);
        QTest::keyClick(view, Qt::Key_Right, Qt::ShiftModifier);
        w->findChild<QCheckBox*>(QStringLiteral("propBold"))->setChecked(true);
        const Item added = w->templateModel().bands[summary].items[ref.item];
        // Traced from the drop: Right moves x from 100 to 101, Down moves y one step to 1, and
        // Shift+Right widens the item instead of moving it, giving 31.
        QCOMPARE(added.x, 101.0);
        QCOMPARE(added.y, 1.0);
        QCOMPARE(added.width, 31.0);
        QVERIFY(added.font.bold);
        // Five undo steps: the drop, each of the three key presses and the bold tick.
        QCOMPARE(w->undoStack()->count(), 5);

        QVERIFY(w->isModified());
        QVERIFY(w->save());
        QVERIFY(!w->isModified());
        Report again;
        fx.offer(again);
        QVERIFY(again.loadFromFile(path));
        // Loading the saved file into a fresh report reproduces the designer's model exactly.
        QVERIFY(again.layout() == w->templateModel());
        // The fixture's master query sits on order 2, whose carrier is 顺丰物流, so the dropped
        // [rpt_master.fwlgs] field prints that text.
        const PreparedReport p = again.prepare();
        const std::optional<PreparedItem> carrier = findText(p, QStringLiteral("顺丰物流"));
        QVERIFY(carrier);
        QVERIFY(carrier->font.bold);
        // Prepared rectangles are page-absolute, so the item's x of 101 plus the page's left
        // margin gives the expected left edge.
        QCOMPARE(carrier->rect.left(), left + 101.0);
        QCOMPARE(carrier->rect.width(), 31.0);

        // Undo everything: the layout is the shipped one again; redo brings the edits back.
        while (w->undoStack()->canUndo()) w->undoStack()->undo();
        // Undoing all five steps brings the model back to the report's layout.
        QVERIFY(w->templateModel() == r.layout());
        while (w->undoStack()->canRedo()) w->undoStack()->redo();
        // Redoing every step must rebuild the same layout that was saved and reloaded into again.
        QVERIFY(w->templateModel() == again.layout());
        // No message box may have appeared during the whole round trip.
        QVERIFY(boxes.shown.isEmpty());
        w->close();
    }

    // Drag an item with the mouse into the next band; drag its corner to resize it.
    void mouseMovesAndResizes()
    {
        OrderFixture fx;
        Report r;
        fx.offer(r);
        QVERIFY(r.loadFromFile(QStringLiteral(SHD_RMF)));
        auto* w = new DesignerWindow(r, QString());
        w->resize(1200, 900);
        w->show();
        // Waits until the window is on screen, so the scene-to-viewport mapping and the mouse
        // events below act on laid-out widgets.
        QVERIFY(QTest::qWaitForWindowExposed(w));
        auto* view = w->findChild<QGraphicsView*>(QStringLiteral("designView"));
        const Template& t = w->templateModel();
        int summary = -1;
        for (int i = 0; i < t.bands.size(); ++i)
            if (t.bands[i].type == BandType::Summary) summary = i;
        // A copy taken before the drag; t refers to the live model, so maker keeps the original
        // values to compare against after the move.
        const Item maker = t.bands[summary].items[0];
        const int summaryItems = int(t.bands[summary].items.size());
        // A point 5 mm right of and 2 mm below the item's top-left corner, in scene coordinates
        // that add the page margin and the band top.
        const QPointF start(t.page.left + maker.x + 5, w->bandTop(summary) + maker.y + 2);
        view->centerOn(start);
        auto toView = [&](const QPointF& scene) { return view->mapFromScene(scene); };
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, toView(start));
        QCOMPARE(w->selectedItems(), (QList<ItemRef>{{summary, 0}}));
        // 20 mm right, into the page footer band below.
        const int footer = summary + 1;
        const QPointF target(start.x() + 20, w->bandTop(footer) + 1.2);
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, toView(start));
        // The press, a move to the midpoint and a move to the target form one drag that ends 20 mm
        // right and 1.2 mm into the footer band.
        QTest::mouseMove(view->viewport(), toView((start + target) / 2));
        QTest::mouseMove(view->viewport(), toView(target));
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, toView(target));
        // The item leaves the summary band and becomes the footer band's last item, with x grown
        // by 20, and the whole drag is one undo step.
        QCOMPARE(int(w->templateModel().bands[summary].items.size()), summaryItems - 1);
        const auto& moved = w->templateModel().bands[footer].items.last();
        QCOMPARE(moved.name, maker.name);
        QCOMPARE(moved.x, maker.x + 20);
        QCOMPARE(w->undoStack()->count(), 1);

        // The selected item's bottom right corner resizes it.
        const ItemRef ref = w->selectedItems().value(0);
        QCOMPARE(ref.band, footer);
        const QPointF corner(t.page.left + moved.x + moved.width, w->bandTop(footer) + moved.y + moved.height);
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, toView(corner));
        QTest::mouseMove(view->viewport(), toView(corner + QPointF(5, 0)));
        QTest::mouseMove(view->viewport(), toView(corner + QPointF(10, 0)));
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, toView(corner + QPointF(10, 0)));
        // Two 5 mm moves end 10 mm right of the corner, so the width grows by 10 while the resize
        // adds a single undo step.
        QCOMPARE(w->templateModel().bands[footer].items.last().width, moved.width + 10);
        QCOMPARE(w->undoStack()->count(), 2);
        // Typing a text in the property panel is one undo step.
        auto* text = w->findChild<QPlainTextEdit*>(QStringLiteral("propText"));
        w->activateWindow();
        text->setFocus();
        QVERIFY(QTest::qWaitFor([&] { return text->hasFocus(); }));
        // With the cursor at the end, the three keys append xyz to the item's existing text.
        text->moveCursor(QTextCursor::End);
        QTest::keyClicks(text, QStringLiteral("xyz"));
        QCOMPARE(w->templateModel().bands[footer].items.last().text, maker.text + QStringLiteral("xyz"));
        // The three key presses merge into one undo step, the third on the stack.
        QCOMPARE(w->undoStack()->count(), 3);
        w->undoStack()->undo();
        QCOMPARE(w->templateModel().bands[footer].items.last().text, maker.text);
        // The two further undos revert the resize and then the move, leaving the shipped layout.
        w->undoStack()->undo();
        w->undoStack()->undo();
        QVERIFY(w->templateModel() == r.layout());
        // Marks the restored state as the clean one before closing; this case has no
        // ScriptedMessages object to answer a save question.
        w->undoStack()->setClean();
        w->close();
    }

    // An edit in the property panel, typed or ticked, changes the property edited and nothing
    // else; the saved file holds every other value as it was read.
    void editChangesOnlyTheEditedProperty_data()
    {
        QTest::addColumn<QString>("box");    // object name
        QTest::addColumn<QString>("typed");  // empty: a check box ticked with Space
        QTest::addColumn<TemplateChange>("change");
        // Every item row edits the template's only item, the first one of band 0.
        auto item = [](Template& t) -> Item& { return t.bands[0].items[0]; };
        QTest::newRow("italic") << QStringLiteral("propItalic") << QString()
                                << TemplateChange([=](Template& t) { item(t).font.italic = true; });
        // Each typed value, such as -9999.5 for x, must reach the model exactly as typed.
        QTest::newRow("left") << QStringLiteral("propX") << QStringLiteral("-9999.5")
                              << TemplateChange([=](Template& t) { item(t).x = -9999.5; });
        QTest::newRow("height") << QStringLiteral("propHeight") << QStringLiteral("10000")
                                << TemplateChange([=](Template& t) { item(t).height = 10000; });
        QTest::newRow("font size") << QStringLiteral("propSize") << QStringLiteral("1000")
                                   << TemplateChange([=](Template& t) { item(t).font.size = 1000; });
        QTest::newRow("line width") << QStringLiteral("propLineWidth") << QStringLiteral("20")
                                    << TemplateChange([=](Template& t) { item(t).lineWidth = 20; });
        // Band and page rows change fields outside the item, so they do not use the item lambda.
        QTest::newRow("band height") << QStringLiteral("bandHeight") << QStringLiteral("3000")
                                     << TemplateChange([](Template& t) { t.bands[0].height = 3000; });
        QTest::newRow("page top") << QStringLiteral("pgTop") << QStringLiteral("400")
                                  << TemplateChange([](Template& t) { t.page.top = 400; });
    }
    void editChangesOnlyTheEditedProperty()
    {
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(TemplateChange, change);
        ScriptedMessages boxes;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("wide.rmf"));
        Template original;
        QVERIFY(original.fromXml(kWideTemplate));
        QVERIFY(original.save(path));
        Report r;
        auto* w = new DesignerWindow(r, path);
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
        QVERIFY(w->templateModel() == original);
        // Boxes named prop need an item selected; band rows select band 0, and page rows pass -1.
        if (box.startsWith(QLatin1String("prop"))) {
            w->select({{0, 0}});
            // The font not installed is shown by its name.
            QCOMPARE(w->findChild<QFontComboBox*>(QStringLiteral("propFont"))->currentText(), QStringLiteral("SimSun"));
        } else {
            w->selectBand(box.startsWith(QLatin1String("band")) ? 0 : -1);
        }
        auto* edited = w->findChild<QWidget*>(box);
        QVERIFY(edited && edited->isVisible());
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        edited->setFocus();
        QVERIFY(QTest::qWaitFor([&] { return edited->hasFocus(); }));
        if (typed.isEmpty()) {
            QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Space);
        } else {
            // Ctrl+A selects the box's current text so the typed characters replace it, and Return
            // commits the value; every key goes to the window that has the focus.
            QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_A, Qt::ControlModifier);
            // Each character is sent as its own key click, such as -, 9, 9, 9, 9, ., 5 for
            // -9999.5.
            for (const QChar c : typed) QTest::keyClick(QGuiApplication::focusWindow(), c.toLatin1());
            QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Return);
        }
        Template expected = original;
        change(expected);
        // Equality with the original plus only this row's change shows that no other value moved,
        // such as the item's y of -800 or its font size of 100.
        QVERIFY(w->templateModel() == expected);
        QCOMPARE(w->undoStack()->count(), 1);
        QVERIFY(w->save());
        Template saved;
        QVERIFY(saved.load(path));
        // The saved file, read back and written out again, must match the expected template's XML,
        // so saving keeps the wide values and the uninstalled font name.
        QCOMPARE(saved.toXml(), expected.toXml());
        QVERIFY(boxes.shown.isEmpty());
        w->close();
    }

    void bandsAndItemsAddedAndRemoved()
    {
        ScriptedMessages boxes;
        OrderFixture fx;
        Report r;
        fx.offer(r);
        QTemporaryDir dir;
        // The file does not exist yet and no layout was loaded into the report, so the designer
        // starts on an empty template.
        auto* w = new DesignerWindow(r, dir.filePath(QStringLiteral("new.rmf")));  // empty report: empty layout
        QVERIFY(w->templateModel().isEmpty());
        // An item needs a band.
        w->findChild<QAction*>(QStringLiteral("acAddText"))->trigger();
        // With no band selected, adding a text item shows exactly this one message.
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("请先选择一个区段。")});
        boxes.clear();
        const int master = w->addBand(BandType::MasterData);
        // The new master band is bound to rpt_master, one of the offered datasets.
        QCOMPARE(w->templateModel().bands[master].dataSet, QStringLiteral("rpt_master"));
        w->selectBand(master);
        const int detail = w->addBand(BandType::DetailData);
        // Added while the master band is selected, the detail band names that band as its master.
        QCOMPARE(w->templateModel().bands[detail].master, w->templateModel().bands[master].name);
        w->selectBand(master);
        w->findChild<QAction*>(QStringLiteral("acAddText"))->trigger();
        w->findChild<QAction*>(QStringLiteral("acAddLine"))->trigger();
        QCOMPARE(w->templateModel().bands[master].items.size(), 2);
        w->select({{master, 0}, {master, 1}});
        w->removeSelected();
        QVERIFY(w->templateModel().bands[master].items.isEmpty());
        w->removeBand(detail);
        QCOMPARE(w->templateModel().bands.size(), 1);

        // Closing with changes asks; Cancel keeps the window, No closes without saving.
        w->show();
        // The next message box answers Cancel, so close is refused and the window stays open.
        boxes.answer(os::Cancel);
        QVERIFY(!w->close());
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("模板已修改，是否保存？")});
        // This time the answer is No: the window closes and nothing is written, so the file still
        // does not exist.
        boxes.answer(os::No);
        QVERIFY(w->close());
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("new.rmf"))));
    }

    // Pictures of the preview and the designer on the purchase order (REPORT_SCREENS=<folder>).
    void screenshots()
    {
        const QString out = qEnvironmentVariable("REPORT_SCREENS");
        if (out.isEmpty()) QSKIP("REPORT_SCREENS not set");
        QDir().mkpath(out);
        OrderFixture fx;
        Report r;
        fx.offer(r);
        QVERIFY(r.loadFromFile(QStringLiteral(SHD_RMF)));
        auto* preview = r.showPreview();
        preview->resize(1100, 900);
        preview->setZoomMode(PreviewWindow::ZoomMode::PageWidth);
        // Short waits let the windows lay out and paint before they are grabbed.
        QTest::qWait(300);
        QVERIFY(preview->grab().save(out + QStringLiteral("/report-preview.png")));
        // Searches the preview for the second line's product name before the second picture is
        // taken.
        preview->findText(QStringLiteral("涤纶里布"));
        QTest::qWait(100);
        QVERIFY(preview->grab().save(out + QStringLiteral("/report-preview-find.png")));
        preview->close();
        auto* designer = r.design(nullptr, QStringLiteral(SHD_RMF));
        designer->resize(1400, 950);
        designer->select({{4, 1}});  // the product name of the lines
        QTest::qWait(300);
        QVERIFY(designer->grab().save(out + QStringLiteral("/report-designer.png")));
        designer->close();
    }
};

// Creates the application and runs every private slot; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestDesigner)
#include "test_designer.moc"
