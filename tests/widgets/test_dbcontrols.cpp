/*
 * Tests data-aware controls on one row of a GridFixture database. Form builds a control of a named
 * kind, bound to a data source on select * from tLine; it reads what the control shows, drives it
 * with simulated keys and clicks, and reads back what was stored. Each test builds its own Form,
 * so the row always starts as A1 / 螺丝 with quantity 0.10, price 1.5, date 2026-01-05, unit 01 and
 * a red 8x6 JPEG. Lookup tests send keys to whichever window has focus, because an open list is a
 * popup with a window of its own.
 */
#include "gridfixture.h"
#include "support/scriptedmessages.h"

#include "platform/widgets/dbcontrols.h"
#include "platform/widgets/dblookupcombo.h"
#include "platform/os/errors.h"

#include <QBuffer>
#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QSignalSpy>
#include <QTreeView>

using namespace widgets;

namespace {

// Encodes an 8x6 picture of one colour; tests compare against a fresh call, relying on one colour
// giving the same bytes each time.
QByteArray jpeg(QColor color)
{
    QImage img(8, 6, QImage::Format_RGB32);
    img.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "JPG");
    return bytes;
}

// One row being edited through controls.
struct Form {
    // Members are destroyed in reverse order: the window and its controls go first, then the data
    // source, the queries, and last the fixture's connection they all use.
    GridFixture fx;
    std::unique_ptr<db::Query> q;
    std::unique_ptr<db::Query> units;
    std::unique_ptr<db::DataSource> ds;
    QWidget window;

    Form()
    {
        // The only row in tLine; the update below therefore sets notes, unit and picture on this
        // row alone.
        fx.addLine("A1", "螺丝", "五金", 0.10, 1.5, "2026-01-05");
        fx.conn->execute("update tLine set fNotes = '旧', fUnit = '01', fImage = :img", {{"img", jpeg(Qt::red)}});
        // Two names begin with 箱, so type-ahead tests can tell the first match (箱, row 1) from a
        // longer one (箱子, row 2).
        fx.conn->execute("insert into tUnit (fCode, fName) values ('01', '个'), ('02', '箱'), ('03', '箱子')");
        units = fx.query("select fCode, fName from tUnit order by fCode");
        q = fx.query("select * from tLine");
        ds = std::make_unique<db::DataSource>(q.get());
        window.resize(400, 300);
    }

    // Every control is a child of window and bound to ds, the one data source on q, and takes the
    // kind as its object name; "empty date" builds the same control as "date" and differs only in
    // its input.
    QWidget* make(const QString& kind)
    {
        QWidget* w = nullptr;
        if (kind == "edit" || kind == "upper edit") {
            auto* e = new DBEdit(&window);
            e->setDataField(kind == "edit" ? "fName" : "fCode");
            if (kind == "upper edit")
                e->setCharCase(CharCase::Upper);
            e->setDataSource(ds.get());
            w = e;
        } else if (kind == "memo") {
            auto* m = new DBMemo(&window);
            m->setDataField("fNotes");
            m->setDataSource(ds.get());
            w = m;
        } else if (kind == "currency") {
            auto* c = new DBCurrencyEdit(&window);
            c->setDisplayFormat("0.00");
            c->setDataField("fQty");
            c->setDataSource(ds.get());
            w = c;
        } else if (kind == "date" || kind == "empty date") {
            auto* d = new DBDateEdit(&window);
            d->setDataField("fDate");
            d->setDataSource(ds.get());
            w = d;
        } else if (kind == "check") {
            auto* c = new DBCheckBox("启用", &window);
            c->setDataField("fFlag");
            c->setDataSource(ds.get());
            w = c;
        } else if (kind == "combo") {
            auto* c = new DBComboBox(&window);
            c->addItems({"01", "02", "03"});
            c->setDataField("fUnit");
            c->setDataSource(ds.get());
            w = c;
        } else if (kind == "lookup") {
            auto* l = new DBLookupCombo(&window);
            l->setListSource(units.get());
            l->setKeyField("fCode");
            l->setDisplayField("fName");
            // The name column comes first, so column 0 of the open list holds names and column 1
            // holds codes.
            l->setColumns({{"fName", "名称", 10}, {"fCode", "编码", 6}});
            l->setDataField("fUnit");
            l->setDataSource(ds.get());
            w = l;
        } else if (kind == "free lookup") {
            auto* l = new DBLookupCombo(&window);
            l->setListSource(units.get());
            // Keyed and shown by name and bound to fGroup, so a chosen or typed name is stored as
            // text rather than as a code.
            l->setKeyField("fName");
            l->setDisplayField("fName");
            l->setFreeText(true);
            l->setDataField("fGroup");
            l->setDataSource(ds.get());
            w = l;
        } else if (kind == "editable combo") {
            auto* c = new DBComboBox(&window);
            c->setEditable(true);
            c->addItems({"五金", "工具"});
            c->setDataField("fGroup");
            c->setDataSource(ds.get());
            w = c;
        } else if (kind == "image") {
            auto* i = new DBImage(&window);
            i->resize(40, 40);
            i->setDataField("fImage");
            i->setDataSource(ds.get());
            w = i;
        } else if (kind == "label") {
            auto* t = new DBText(&window);
            t->setDataField("fQty");
            t->setDataSource(ds.get());
            w = t;
        }
        w->setObjectName(kind);
        window.show();
        return w;
    }

    // The casts are tried in order, and the first that fits decides how the control's content is
    // read.
    static QString shown(const QString& kind, QWidget* w)
    {
        if (auto* e = qobject_cast<QLineEdit*>(w))
            return e->text();
        if (auto* m = qobject_cast<DBMemo*>(w))
            return m->toPlainText();
        // An empty date gives an invalid QDate, whose text is empty, as the emptied-date row
        // expects.
        if (auto* d = qobject_cast<DBDateEdit*>(w))
            return d->value().toString("yyyy-MM-dd");
        if (auto* c = qobject_cast<DBCheckBox*>(w))
            return c->isChecked() ? "True" : "False";
        if (auto* c = qobject_cast<DBComboBox*>(w))
            return c->currentText();
        // Shown as width x height, so the red fixture picture reads "8x6".
        if (auto* i = qobject_cast<DBImage*>(w))
            return i->hasImage() ? QString("%1x%2").arg(i->image().width()).arg(i->image().height()) : QString();
        if (auto* t = qobject_cast<QLabel*>(w))
            return t->text();
        Q_UNUSED(kind);
        return {};
    }

    // The user's change of a control, as keys and clicks.
    void act(const QString& kind, QWidget* w, const QString& input)
    {
        w->setFocus();
        // The date edit is tried before the QLineEdit branch, and lookups are kept out of that
        // branch, so each gets its own handling below.
        if (auto* d = qobject_cast<DBDateEdit*>(w)) {
            d->selectAll();
            // Empty input deletes the selection and leaves the date empty.
            if (input.isEmpty())
                QTest::keyClick(d, Qt::Key_Delete);
            else
                typeText(d, input);
        } else if (auto* e = qobject_cast<QLineEdit*>(w); e && kind != "lookup") {
            e->selectAll();
            typeText(e, input);
        } else if (auto* m = qobject_cast<DBMemo*>(w)) {
            m->selectAll();
            typeText(m, input);
        } else if (auto* c = qobject_cast<DBCheckBox*>(w)) {
            // The input is ignored: a click toggles the box, and the check-box row expects False
            // to become True.
            QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(4, c->height() / 2));
        } else if (auto* c = qobject_cast<DBComboBox*>(w)) {
            // Chooses through the popup list at the row whose text matches; if the popup does not
            // show, nothing changes.
            c->showPopup();
            QAbstractItemView* list = c->view();
            if (list->isVisible()) {
                list->setCurrentIndex(list->model()->index(c->findText(input), 0));
                QTest::keyClick(list, Qt::Key_Return);
            }
        } else if (auto* l = qobject_cast<DBLookupCombo*>(w)) {
            l->selectAll();
            typeText(l, input);
            // Return takes the typed text as the choice.
            QTest::keyClick(l, Qt::Key_Return);
        } else if (auto* i = qobject_cast<DBImage*>(w)) {
            // Appends zero bytes of input, so the stored picture is always the blue one whatever
            // the row gives.
            i->setImageBytes(jpeg(Qt::blue).append(input.toUtf8().left(0)));
        }
    }

    // Reads through a fresh query, so it sees what the database holds after post(); blobs compare
    // by byte count, since their display text would not identify them.
    QString stored(const QString& field)
    {
        auto check = fx.query("select * from tLine");
        db::Field& f = check->fieldByName(field);
        if (f.dataType() == db::FieldType::Blob)
            return f.isNull() ? QString() : QString("%1 bytes").arg(f.asBytes().size());
        return f.displayText();
    }
};

}  // namespace

class TestDBControls : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void showEditPost_data();
    void showEditPost();
    void refusesToStartEditWithAutoEditOff_data() { showEditPost_data(); }
    void refusesToStartEditWithAutoEditOff();
    void editFollowsRowAndState();
    void editLengthReadOnlyAndRefusedValue();
    void typingStopsAtColumnWidth_data();
    void typingStopsAtColumnWidth();
    void currencyRejectsText();
    void currencyShowsLargeAmountsWhole();
    void dateTypedAsUsersWriteIt_data();
    void dateTypedAsUsersWriteIt();
    void dateCalendarOpensOnShownDateOrToday();
    void dateUnboundKeepsTypedText();
    void lookupChoosesFromList();
    void lookupOnlyListEntriesAndClear();
    void lookupUnboundTypeAhead();
    void lookupKeepsChosenRowOfSharedKey();
    void lookupKeysAsDeliveredWhileListOpen_data();
    void lookupKeysAsDeliveredWhileListOpen();
    void lookupListKeysPastEitherEnd_data();
    void lookupListKeysPastEitherEnd();
    void lookupListHomeEndFromNoHighlight_data();
    void lookupListHomeEndFromNoHighlight();
    void imageFileRoundTrip();
};

void TestDBControls::showEditPost_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("after");   // stored, as the field shows it
    QTest::newRow("edit") << "edit" << "fName" << "螺丝" << "新螺丝" << "新螺丝";
    // The edit's upper-case setting turns typed "ab-01" into "AB-01" before it is stored.
    QTest::newRow("upper-case edit") << "upper edit" << "fCode" << "A1" << "ab-01" << "AB-01";
    QTest::newRow("memo") << "memo" << "fNotes" << "旧" << "第一行\n第二行" << "第一行\n第二行";
    // fQty has 2 decimals, so 12.345 is stored rounded to 12.35.
    QTest::newRow("currency") << "currency" << "fQty" << "0.10" << "12.345" << "12.35";
    QTest::newRow("date") << "date" << "fDate" << "2026-01-05" << "2026-05-01" << "2026-05-01";
    QTest::newRow("date emptied") << "empty date" << "fDate" << "2026-01-05" << "" << "";
    QTest::newRow("check box") << "check" << "fFlag" << "False" << "" << "True";
    QTest::newRow("combo box") << "combo" << "fUnit" << "01" << "03" << "03";
    // The lookup shows a unit's name and stores its code: typing 箱 picks unit 02, not 箱子 (03).
    QTest::newRow("lookup combo") << "lookup" << "fUnit" << "个" << "箱" << "02";
    QTest::newRow("image") << "image" << "fImage" << "8x6" << "" << QString("%1 bytes").arg(jpeg(Qt::blue).size());
}

void TestDBControls::showEditPost()
{
    QFETCH(QString, kind);
    QFETCH(QString, field);
    QFETCH(QString, before);
    QFETCH(QString, input);
    QFETCH(QString, after);
    Form form;
    QWidget* w = form.make(kind);
    QCOMPARE(Form::shown(kind, w), before);
    form.act(kind, w, input);
    QCOMPARE(form.q->state(), db::DataSetState::Edit);
    // Moves the controls' pending text into the fields; post() alone would not see it.
    updateRecord(form.ds.get());  // what a window's save does before posting
    form.q->post();
    QCOMPARE(form.stored(field), after);
    // For these kinds what the control shows is not the stored text: the lookup shows a name for a
    // stored code, and the image shows its size against a stored byte count.
    if (kind != "image" && kind != "check" && kind != "lookup")
        QCOMPARE(Form::shown(kind, w), after);
}

void TestDBControls::refusesToStartEditWithAutoEditOff()
{
    QFETCH(QString, kind);
    QFETCH(QString, field);
    QFETCH(QString, before);
    QFETCH(QString, input);
    Form form;
    // With auto-edit off, input on a browsing row must leave the dataset state, the control and
    // the stored value as they were.
    form.ds->setAutoEdit(false);
    QWidget* w = form.make(kind);
    // Read before the input, to prove the input wrote nothing.
    const QString stored = form.stored(field);
    form.act(kind, w, input);
    updateRecord(form.ds.get());
    QCOMPARE(form.q->state(), db::DataSetState::Browse);
    QCOMPARE(Form::shown(kind, w), before);
    QCOMPARE(form.stored(field), stored);
    // Once the window starts the edit itself, the same input goes through.
    form.q->edit();
    form.act(kind, w, input);
    updateRecord(form.ds.get());
    // After an explicit edit() the same input modifies the row; the image row is excepted from
    // this check.
    QVERIFY(form.q->modified() || kind == "image");
}

void TestDBControls::editFollowsRowAndState()
{
    Form form;
    form.fx.addLine("A2", "螺母", "五金", 0.2);
    // Requeried so that the second row, 螺母 with quantity 0.2, is in the result.
    form.q->requery();
    auto* edit = static_cast<DBEdit*>(form.make("edit"));
    auto* label = static_cast<DBText*>(form.make("label"));
    // Moving to the second row refreshes both controls without any input.
    form.q->next();
    QCOMPARE(edit->text(), QStringLiteral("螺母"));
    QCOMPARE(label->text(), QStringLiteral("0.2"));
    // Typing then cancelling shows the stored value again.

    form.act("edit", edit, "改");
    QCOMPARE(form.q->state(), db::DataSetState::Edit);
    form.q->cancel();
    QCOMPARE(edit->text(), QStringLiteral("螺母"));
    // A change made by code shows at once; pending typing survives changes of other fields.
    form.q->edit();
    form.act("edit", edit, "新");
    // Setting another field must not overwrite the typed text still pending in the edit.
    form.q->fieldByName("fCode").setAsString("X");
    QCOMPARE(edit->text(), QStringLiteral("新"));
    form.q->fieldByName("fQty").setAsString("3");
    QCOMPARE(label->text(), QStringLiteral("3"));
    // Closing the query empties the control.
    form.q->close();
    QCOMPARE(edit->text(), QString());
}

void TestDBControls::editLengthReadOnlyAndRefusedValue()
{
    Form form;
    auto* edit = static_cast<DBEdit*>(form.make("upper edit"));
    // The length limit comes from fCode's Text(10) column.
    QCOMPARE(edit->maxLength(), 10);  // Text(10)
    // A read-only control refuses typing before any edit starts, so the row stays in Browse and
    // the text stays A1.
    edit->setDataReadOnly(true);
    form.act("upper edit", edit, "zz");
    QCOMPARE(form.q->state(), db::DataSetState::Browse);
    QCOMPARE(edit->text(), QStringLiteral("A1"));
    edit->setDataReadOnly(false);
    // A value the field refuses: the message is shown, the text and the focus stay.
    form.q->fieldByName("fCode").onValidate = [](db::Field&, const QVariant& v) {
        if (!v.toString().startsWith("A"))
            throw os::Error("子类的代码必须继承父类的代码");
    };
    ScriptedMessages messages;
    form.act("upper edit", edit, "b1");
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(messages.lastText(), QStringLiteral("子类的代码必须继承父类的代码"));
    QCOMPARE(edit->text(), QStringLiteral("B1"));
    QCOMPARE(form.q->fieldByName("fCode").asString(), QStringLiteral("A1"));
    QVERIFY(edit->link().modified());
}

void TestDBControls::typingStopsAtColumnWidth_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("width");
    QTest::newRow("memo, Text(200)") << "memo" << "fNotes" << 200;
    QTest::newRow("free-text lookup, Text(10)") << "free lookup" << "fGroup" << 10;
    QTest::newRow("editable combo, Text(10)") << "editable combo" << "fGroup" << 10;
    QTest::newRow("edit, Text(50)") << "edit" << "fName" << 50;
}

void TestDBControls::typingStopsAtColumnWidth()
{
    QFETCH(QString, kind);
    QFETCH(QString, field);
    QFETCH(int, width);
    Form form;
    QWidget* w = form.make(kind);
    form.window.activateWindow();
    w->setFocus();
    QTRY_VERIFY(w->hasFocus() || w->isAncestorOf(QApplication::focusWidget()));
    // Far more than the column holds, typed and pasted; characters are counted, not bytes.
    const QString typed = QString("备注文字").repeated(width / 4) + QString("超出的部分");
    QWidget* target = w;
    // An editable combo is typed into through its line edit.
    if (auto* combo = qobject_cast<DBComboBox*>(w))
        target = combo->lineEdit();
    // The memo gets 10 typed characters, a paste of 50 copies of the text, and one more typed
    // character, and must still hold exactly width characters.
    if (auto* memo = qobject_cast<DBMemo*>(w)) {
        memo->selectAll();
        typeText(memo, typed.left(10));
        memo->insertPlainText(typed.repeated(50));  // a paste
        typeText(memo, "尾");
    } else {
        qobject_cast<QLineEdit*>(target)->selectAll();
        typeText(target, typed);
    }
    QCOMPARE(Form::shown(kind, w).size(), width);
    // Tab leaves the control so that it hands its text to the field; the combo also needs an
    // explicit updateRecord().
    QTest::keyClick(target, Qt::Key_Tab);
    if (auto* combo = qobject_cast<DBComboBox*>(w))
        combo->updateRecord();
    form.q->post();
    const QString stored = form.stored(field);
    QCOMPARE(stored.size(), width);
    // The stored text is a prefix of what was typed or pasted: the memo's starts with its first 10
    // typed characters, and the others' lie within the pasted copies.
    QVERIFY(typed.repeated(50).startsWith(stored) || stored.startsWith(typed.left(10)));
}

void TestDBControls::currencyRejectsText()
{
    Form form;
    auto* c = static_cast<DBCurrencyEdit*>(form.make("currency"));
    ScriptedMessages messages;
    form.act("currency", c, "1x");
    QTest::keyClick(c, Qt::Key_Return);
    QCOMPARE(messages.lastText(), QStringLiteral("“1x”不是有效的数值"));
    // Decimal(10, 2) is 10 units at scale 2, that is the fixture's 0.10, left unchanged.
    QCOMPARE(form.q->fieldByName("fQty").asDecimal(), db::Decimal(10, 2));
}

// A tight layout never cuts an amount of up to 99,999,999.99.
void TestDBControls::currencyShowsLargeAmountsWhole()
{
    Form form;
    // The value is set before the control is built, so the control shows it from the start.
    form.q->edit();
    form.q->fieldByName("fQty").setAsString("-99999999.99");
    auto* c = static_cast<DBCurrencyEdit*>(form.make("currency"));
    auto* layout = new QHBoxLayout(&form.window);
    layout->addWidget(c);
    layout->addStretch(100);
    layout->activate();
    form.window.resize(60, 40);  // as narrow as the layout allows
    QCOMPARE(c->text(), QStringLiteral("-99999999.99"));
    // The width must exceed the text's advance by more than 4 pixels, so no digit is cut.
    QVERIFY(c->width() > c->fontMetrics().horizontalAdvance(c->text()) + 4);
}

void TestDBControls::dateTypedAsUsersWriteIt_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");   // empty: the field keeps 2026-01-05
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("message");
    QTest::newRow("yyyy-MM-dd") << "2026-12-01" << "2026-12-01" << "2026-12-01" << "";
    QTest::newRow("yyyyMMdd") << "20261201" << "2026-12-01" << "2026-12-01" << "";
    // Single-digit month and day are padded to two digits when stored and shown.
    QTest::newRow("single-digit month and day") << "2026-2-3" << "2026-02-03" << "2026-02-03" << "";
    // A date that does not exist keeps its text, shows the message and leaves the field at
    // 2026-01-05.
    QTest::newRow("no such day") << "2026-02-30" << "" << "2026-02-30"
                                 << "“2026-02-30”不是有效的日期，请按“2026-12-01”或“20261201”的格式输入。";
    QTest::newRow("too short") << "202612" << "" << "202612"
                               << "“202612”不是有效的日期，请按“2026-12-01”或“20261201”的格式输入。";
    // The letter is dropped as it is typed, so the rest reads as 2026-12-01.
    QTest::newRow("letters refused while typing") << "2026-x12-01" << "2026-12-01" << "2026-12-01" << "";
}

void TestDBControls::dateTypedAsUsersWriteIt()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QFETCH(QString, message);
    Form form;
    auto* d = static_cast<DBDateEdit*>(form.make("date"));
    // A second control to take the focus, since leaving the date box is what takes the typed date.
    auto* other = static_cast<DBEdit*>(form.make("edit"));
    other->show();
    form.window.activateWindow();
    // Waits for the window to become active, so that focus changes deliver the focus-out the date
    // box needs.
    QVERIFY(QTest::qWaitForWindowActive(&form.window));
    QSignalSpy changed(d, &DBDateEdit::dateChanged);
    ScriptedMessages messages;
    form.act("date", d, typed);
    other->setFocus();  // leaving the box takes the date
    QCOMPARE(d->text(), shown);
    QCOMPARE(messages.lastText(), message);
    // For a refused text the focus returns to the box, the field keeps its date and no dateChanged
    // is sent.
    if (!message.isEmpty()) {
        QVERIFY(d->hasFocus());  // back in the box for correction
        QCOMPARE(form.q->fieldByName("fDate").asDate(), QDate(2026, 1, 5));
        QCOMPARE(changed.count(), 0);
        return;
    }
    QCOMPARE(form.q->fieldByName("fDate").asDate(), QDate::fromString(stored, "yyyy-MM-dd"));
    QCOMPARE(d->value(), QDate::fromString(stored, "yyyy-MM-dd"));
    // A valid text sends dateChanged exactly once.
    QCOMPARE(changed.count(), 1);
}

void TestDBControls::dateCalendarOpensOnShownDateOrToday()
{
    Form form;
    auto* d = static_cast<DBDateEdit*>(form.make("date"));
    // F4 opens the calendar on the shown date, 5 January 2026, with January showing.
    QTest::keyClick(d, Qt::Key_F4);
    QCOMPARE(d->calendarWidget()->selectedDate(), QDate(2026, 1, 5));
    QCOMPARE(d->calendarWidget()->monthShown(), 1);
    d->calendarWidget()->window()->hide();

    // An unbound, empty box opens on today's date without picking it.
    DBDateEdit empty(&form.window);
    empty.show();
    empty.setFocus();
    QTest::keyClick(&empty, Qt::Key_Down, Qt::AltModifier);
    QVERIFY(empty.calendarWidget()->isVisible());
    QCOMPARE(empty.calendarWidget()->selectedDate(), QDate::currentDate());
    QCOMPARE(empty.calendarWidget()->yearShown(), QDate::currentDate().year());
    QVERIFY(empty.isEmpty());  // opening the calendar picks nothing
    // A pick is taken at once and closes the calendar.
    QSignalSpy changed(&empty, &DBDateEdit::dateChanged);
    // Return in the calendar's day grid picks the highlighted date, today, and closes the
    // calendar.
    QTest::keyClick(empty.calendarWidget()->findChild<QAbstractItemView*>(), Qt::Key_Return);
    QVERIFY(!empty.calendarWidget()->isVisible());
    QCOMPARE(empty.text(), QDate::currentDate().toString("yyyy-MM-dd"));
    QCOMPARE(changed.count(), 1);
}

void TestDBControls::dateUnboundKeepsTypedText()
{
    QWidget window;
    DBDateEdit d(&window);
    QLineEdit next(&window);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QSignalSpy changed(&d, &DBDateEdit::dateChanged);
    d.setFocus();
    // Plain ASCII digits, so QTest::keyClicks is enough here; leaving the box formats them with
    // dashes.
    QTest::keyClicks(&d, "20261201");
    next.setFocus();
    QCOMPARE(d.text(), QStringLiteral("2026-12-01"));
    QCOMPARE(d.value(), QDate(2026, 12, 1));
    QCOMPARE(changed.count(), 1);
    // A text that is no date stays, and using it tells the user why.
    d.setFocus();
    d.selectAll();
    QTest::keyClicks(&d, "2026-13-01");
    next.setFocus();
    QCOMPARE(d.text(), QStringLiteral("2026-13-01"));
    // Month 13 is no date: the text stays, and asking for the date throws.
    QVERIFY_THROWS_EXCEPTION(os::Error, d.typedDate());
    // Emptied, it is empty.
    d.setFocus();
    d.selectAll();
    QTest::keyClick(&d, Qt::Key_Backspace);
    next.setFocus();
    QVERIFY(d.isEmpty());
    // An emptied box gives an invalid QDate rather than throwing.
    QCOMPARE(d.typedDate(), QDate());
}

void TestDBControls::lookupChoosesFromList()
{
    Form form;
    auto* l = static_cast<DBLookupCombo*>(form.make("lookup"));
    int closed = 0, doubles = 0;
    // Counts only closes that chose a row.
    connect(l, &DBLookupCombo::closedUp, l, [&](bool chosen) { closed += chosen ? 1 : 0; });
    connect(l, &DBLookupCombo::doubleClicked, l, [&] { ++doubles; });
    l->setFocus();
    QTest::keyClick(l, Qt::Key_Down, Qt::AltModifier);
    QVERIFY(l->isDroppedDown());
    auto* view = l->findChild<QTreeView*>("lookupList");
    QCOMPARE(view->model()->columnCount(), 2);
    QCOMPARE(view->model()->index(2, 0).data().toString(), QStringLiteral("箱子"));
    // The list opens on the row of the stored code 01.
    QCOMPARE(view->currentIndex().row(), 0);  // the stored row
    // A click on row 2's code column still chooses the whole row: the text shows 箱子, the field
    // stores 03, and the list source moves to row 2.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(2, 1)).center());
    QVERIFY(!l->isDroppedDown());
    QCOMPARE(closed, 1);
    QCOMPARE(l->text(), QStringLiteral("箱子"));
    QCOMPARE(form.q->fieldByName("fUnit").asString(), QStringLiteral("03"));
    QCOMPARE(form.units->recNo(), 2);
    QTest::mouseDClick(l, Qt::LeftButton);
    QCOMPARE(doubles, 1);
    // Outside an edit with auto-edit off the list does not open.
    form.q->cancel();
    form.ds->setAutoEdit(false);
    l->dropDown();
    QVERIFY(!l->isDroppedDown());
    // A refusing window hook keeps it closed too.
    form.ds->setAutoEdit(true);
    // With auto-edit back on, the canDropDown hook alone keeps the list closed.
    l->canDropDown = [] { return false; };
    l->dropDown();
    QVERIFY(!l->isDroppedDown());
}

void TestDBControls::lookupOnlyListEntriesAndClear()
{
    Form form;
    auto* l = static_cast<DBLookupCombo*>(form.make("lookup"));
    l->setAllowClear(false);
    // 螺 matches no unit, so with list entries only the text goes back to 个 and the field keeps 01.
    form.act("lookup", l, "螺");  // no such unit, only list entries allowed
    QCOMPARE(l->text(), QStringLiteral("个"));
    QCOMPARE(form.q->fieldByName("fUnit").asString(), QStringLiteral("01"));
    // Ctrl+Delete clears the field only while clearing is allowed.
    QTest::keyClick(l, Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(form.q->fieldByName("fUnit").asString(), QStringLiteral("01"));
    l->setAllowClear(true);
    QTest::keyClick(l, Qt::Key_Delete, Qt::ControlModifier);
    QVERIFY(form.q->fieldByName("fUnit").isNull());
    QCOMPARE(l->text(), QString());
    // With free text any text is stored as typed.
    l->setFreeText(true);
    // With free text and a name key, the typed text itself is stored.
    l->setKeyField("fName");
    form.act("lookup", l, "螺");
    QCOMPARE(form.q->fieldByName("fUnit").asString(), QStringLiteral("螺"));
}

void TestDBControls::lookupUnboundTypeAhead()
{
    Form form;
    DBLookupCombo l(&form.window);
    l.setListSource(form.units.get());
    l.setDisplayField("fName");
    l.setKeyField("fCode");
    l.setColumns({{"fName", "名称", 10}});
    l.setDropOnType(true);
    l.setFreeText(true);
    int closed = 0;
    connect(&l, &DBLookupCombo::closedUp, &l, [&] { ++closed; });
    form.window.show();
    l.setFocus();
    typeText(&l, "箱");
    QVERIFY(l.isDroppedDown());           // opens as the user types
    // Rows are ordered by code (个, 箱, 箱子), so the first match for 箱 is row 1.
    QCOMPARE(form.units->recNo(), 1);     // the list stands on the first match
    auto* view = l.findChild<QTreeView*>("lookupList");
    QCOMPARE(view->currentIndex().row(), 1);
    // Keys typed into the open list go on into the box's text and move the list to 箱子, row 2.
    typeText(view, "子");                  // typing goes on in the box while the list is open
    QCOMPARE(l.text(), QStringLiteral("箱子"));
    QCOMPARE(form.units->recNo(), 2);
    QTest::keyClick(view, Qt::Key_Return);
    QCOMPARE(closed, 1);
    // The value is the key field, the code 03, although the box shows a name.
    QCOMPARE(l.value().toString(), QStringLiteral("03"));
    // Setting a value shows its name and moves the list source to that row.
    l.setValue(QStringLiteral("01"));
    QCOMPARE(l.text(), QStringLiteral("个"));
    QCOMPARE(form.units->recNo(), 0);
}

// Rows that share a key (two units named 箱): the one chosen stays the list's current row, bound
// or unbound, and the list opens on it again; a key shown anew from elsewhere takes the first.
void TestDBControls::lookupKeepsChosenRowOfSharedKey()
{
    Form form;
    // The rows are now 个, 箱, 箱子 and 箱, so rows 1 and 3 share the name key 箱.
    form.fx.conn->execute("insert into tUnit (fCode, fName) values ('04', '箱')");
    form.units->requery();
    auto* bound = static_cast<DBLookupCombo*>(form.make("free lookup"));
    bound->setColumns({{"fName", "名称", 10}, {"fCode", "编码", 6}});
    // Chooses the second 箱; the field stores 箱 and the list stays on row 3, not the first row with
    // that key.
    QVERIFY(bound->choose(3));
    QCOMPARE(form.q->fieldByName("fGroup").asString(), QStringLiteral("箱"));
    QCOMPARE(form.units->recNo(), 3);
    bound->dropDown();
    QCOMPARE(bound->findChild<QTreeView*>("lookupList")->currentIndex().row(), 3);
    // Closing without a choice leaves the list source where it was.
    bound->closeUp(false);
    QCOMPARE(form.units->recNo(), 3);

    DBLookupCombo unbound(&form.window);
    unbound.setListSource(form.units.get());
    unbound.setKeyField("fName");
    unbound.setDisplayField("fName");
    unbound.setColumns({{"fName", "名称", 10}});
    QVERIFY(unbound.choose(3));
    unbound.setValue(QStringLiteral("箱"));
    QCOMPARE(form.units->recNo(), 3);
    // With the list moved away, setting the same key again takes the first row holding it, row 1.
    form.units->moveTo(0);
    unbound.setValue(QStringLiteral("箱"));
    QCOMPARE(form.units->recNo(), 1);
    // With nothing chosen the list opens at its top, wherever the list stands.
    unbound.setValue(QVariant());
    form.units->moveTo(2);
    unbound.dropDown();
    QCOMPARE(unbound.findChild<QTreeView*>("lookupList")->currentIndex().row(), 0);
}

void TestDBControls::lookupKeysAsDeliveredWhileListOpen_data()
{
    // Steps: "keys:…" typed key by key, "ime:…" committed by an input method, or a key's name.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("open");
    QTest::addColumn<QString>("stored");
    // Rows are ordered by code: 个, 箱, 箱子, SFEXP, SF快递, M6-65Mn. Typed letters keep the list open
    // and store nothing yet.
    QTest::newRow("letters follow the first") << QStringList{"keys:SFEXP"} << "SFEXP" << true << "";
    QTest::newRow("letters and signs, Enter") << QStringList{"keys:M6-65Mn", "Enter"} << "M6-65Mn" << false << "M6-65Mn";
    QTest::newRow("letters no row begins with, Enter keeps them") << QStringList{"keys:SFX", "Enter"} << "SFX" << false << "SFX";
    QTest::newRow("input method, Enter") << QStringList{"ime:箱", "ime:子", "Enter"} << "箱子" << false << "箱子";
    // After "SF" the list highlights SFEXP, the first match; Down moves to SF快递, and Enter stores
    // it.
    QTest::newRow("Down, Enter") << QStringList{"keys:SF", "Down", "Enter"} << "SF快递" << false << "SF快递";
    QTest::newRow("Down, Up, Enter") << QStringList{"keys:SF", "Down", "Up", "Enter"} << "SFEXP" << false << "SFEXP";
    // Esc closes the list keeping the typed text but storing no value.
    QTest::newRow("Esc closes, nothing chosen") << QStringList{"keys:SF", "Esc"} << "SF" << false << "";
    QTest::newRow("Down, Tab chooses and moves on") << QStringList{"keys:SF", "Down", "Tab"} << "SF快递" << false << "SF快递";
}

// Keys as the window system delivers them: to the focused window, which is the list's own
// window once it is open; input-method text to the focus object.
void TestDBControls::lookupKeysAsDeliveredWhileListOpen()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, text);
    QFETCH(bool, open);
    QFETCH(QString, stored);
    Form form;
    // ASCII names, so QTest::keyClick can type them character by character.
    form.fx.conn->execute("insert into tUnit (fCode, fName) values ('04', 'SFEXP'), ('05', 'SF快递'), ('06', 'M6-65Mn')");
    form.units->requery();
    DBLookupCombo l(&form.window);
    l.setListSource(form.units.get());
    l.setDisplayField("fName");
    l.setKeyField("fName");
    l.setColumns({{"fName", "名称", 10}});
    l.setDropOnType(true);
    l.setFreeText(true);
    QLineEdit next(&form.window);
    auto* layout = new QHBoxLayout(&form.window);
    layout->addWidget(&l);
    layout->addWidget(&next);
    form.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&form.window));
    l.setFocus();
    const QHash<QString, Qt::Key> keys{{"Up", Qt::Key_Up}, {"Down", Qt::Key_Down}, {"Enter", Qt::Key_Return},
                                       {"Esc", Qt::Key_Escape}, {"Tab", Qt::Key_Tab}};
    for (const QString& step : steps) {
        if (step.startsWith("keys:")) {
            for (const QChar ch : step.mid(5)) {
                QVERIFY(QApplication::focusWindow());
                // Each character goes to whichever window has focus at that moment, which becomes
                // the popup's window once the first letter opens the list.
                QTest::keyClick(QApplication::focusWindow(), ch.toLatin1());
            }
        } else if (step.startsWith("ime:")) {
            // Input-method text comes as a commit, sent to the focus object rather than to a
            // window.
            QInputMethodEvent commit;
            commit.setCommitString(step.mid(4));
            QVERIFY(QGuiApplication::focusObject());
            QCoreApplication::sendEvent(QGuiApplication::focusObject(), &commit);
        } else {
            QVERIFY(QApplication::focusWindow());
            QTest::keyClick(QApplication::focusWindow(), keys.value(step));
        }
        // While the list is open, its popup must be the active popup widget, or keys would go
        // elsewhere.
        if (l.isDroppedDown())
            QCOMPARE(QApplication::activePopupWidget(), l.findChild<LookupPopup*>());
    }
    QCOMPARE(l.text(), text);
    QCOMPARE(l.isDroppedDown(), open);
    QCOMPARE(l.value().toString(), stored);
    // Tab, after choosing, must also move the focus on to the next control.
    if (steps.last() == "Tab")
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(&next));
}

void TestDBControls::lookupListKeysPastEitherEnd_data()
{
    listEndKeyRows();
}

// A key the open list cannot move by any more leaves its highlight at that end, the box's text
// and the stored value as they were, and the list open.
void TestDBControls::lookupListKeysPastEitherEnd()
{
    QFETCH(Qt::Key, key);
    QFETCH(int, endRow);
    Form form;
    auto* l = static_cast<DBLookupCombo*>(form.make("lookup"));
    QVERIFY(QTest::qWaitForWindowActive(&form.window));
    l->setFocus();
    QTest::keyClick(QApplication::focusWindow(), Qt::Key_Down, Qt::AltModifier);
    QVERIFY(l->isDroppedDown());
    auto* view = l->findChild<QTreeView*>("lookupList");
    // Starts on the middle row, away from both ends.
    view->setCurrentIndex(view->model()->index(1, 0));  // away from both ends
    // Four presses, more than a three-row list needs to reach either end; before each, the loop
    // waits until the popup's window has the focus.
    for (int i = 0; i < 4; ++i) {
        QTRY_COMPARE(QApplication::focusWindow(), l->findChild<LookupPopup*>()->windowHandle());
        QTest::keyClick(QApplication::focusWindow(), key);
    }
    QCOMPARE(view->currentIndex().row(), endRow);
    QVERIFY(l->isDroppedDown());
    // Moving the highlight alone chooses nothing: the text and the stored code stay 个 and 01.
    QCOMPARE(l->text(), QStringLiteral("个"));
    QCOMPARE(form.q->fieldByName("fUnit").asString(), QStringLiteral("01"));
}

void TestDBControls::lookupListHomeEndFromNoHighlight_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("End to the last row") << Qt::Key_End << 2 << "箱子";
    QTest::newRow("Home to the first row") << Qt::Key_Home << 0 << "个";
}

// The list opened by typing text no row begins with highlights none; the first Home or End
// goes to that end at once, and Enter chooses that row.
void TestDBControls::lookupListHomeEndFromNoHighlight()
{
    QFETCH(Qt::Key, key);
    QFETCH(int, row);
    QFETCH(QString, chosen);
    Form form;
    auto* l = static_cast<DBLookupCombo*>(form.make("free lookup"));
    l->setColumns({{"fName", "名称", 10}});
    l->setDropOnType(true);
    QVERIFY(QTest::qWaitForWindowActive(&form.window));
    l->setFocus();
    // No unit name begins with z, so the list opens with no row highlighted.
    QTest::keyClick(QApplication::focusWindow(), 'z');
    QVERIFY(l->isDroppedDown());
    auto* view = l->findChild<QTreeView*>("lookupList");
    QVERIFY(!view->currentIndex().isValid());
    QTRY_COMPARE(QApplication::focusWindow(), l->findChild<LookupPopup*>()->windowHandle());
    QTest::keyClick(QApplication::focusWindow(), key);
    QCOMPARE(view->currentIndex().row(), row);
    // Enter chooses the highlighted row, and its name becomes the box's text.
    QTest::keyClick(QApplication::focusWindow(), Qt::Key_Return);
    QVERIFY(!l->isDroppedDown());
    QCOMPARE(l->text(), chosen);
}

void TestDBControls::imageFileRoundTrip()
{
    Form form;
    auto* img = static_cast<DBImage*>(form.make("image"));
    const QString in = form.fx.dir.filePath("in.jpg"), out = form.fx.dir.filePath("out.jpg");
    {
        QFile f(in);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(jpeg(Qt::green));
    }
    // Loads the green picture from the file written above.
    QVERIFY(img->loadFromFile(in));
    img->saveToFile(out);
    QFile f(out);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The saved file must hold exactly the loaded bytes, with no new encoding.
    QCOMPARE(f.readAll(), jpeg(Qt::green));
    // Bytes that are no picture are refused with an exception.
    QVERIFY_THROWS_EXCEPTION(os::Error, img->setImageBytes("not a picture"));
    QVERIFY(img->clearImage());
    form.q->post();
    // After clearing and posting, fImage is null, which stored() shows as an empty text.
    QCOMPARE(form.stored("fImage"), QString());
}

QTEST_MAIN(TestDBControls)
#include "test_dbcontrols.moc"
