// Report-style list views: check boxes, change events, draw handlers on a canvas in the
// list's client coordinates, and child combo boxes placed per row.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QPointer>
#include <QTest>
#include <QTreeView>

#include "platform/vcl/combobox.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/imglist.h"
#include "tests/vcl/vcl_test_util.h"

namespace {

// Drives a report-style list through its own interface and through simulated mouse and keyboard
// input, then checks events, geometry and painted pixels. The fixture builds three columns and
// records each change event as caption and change number, and tests clear that record when they
// want only later events. Positions are given in the list's client coordinates, whose origin lies
// above the header, and are turned into widget points before they are compared with what Qt
// reports or paints.
struct ListForm {
  std::unique_ptr<TForm> form = ShownForm(640, 360);
  TListView* list = new TListView(form.get());
  std::vector<std::string> changes;

  ListForm() {
    list->SetParent(form.get());
    list->SetBounds(0, 0, 500, 200);
    list->SetCheckboxes(true);
    list->SetRowSelect(true);
    list->AddColumn("Backup objects", 115);
    list->AddColumn("Size", 90, taRightJustify);
    list->AddColumn("Label", 200);
    // A null item stands for a change of the whole list and is recorded as "*".
    list->OnChange = [this](TObject*, TListItem* item, TItemChange change) {
      changes.push_back((item ? item->Caption() : "*") + ":" + std::to_string(change));
    };
  }
  // Leaves three change entries: the add fires while the caption is still empty (":2"), then the
  // caption and the sub-item each fire a text change ("C:\:0" twice).
  TListItem* Row(const std::string& caption, const std::string& size) {
    TListItem* item = list->Add();
    item->SetCaption(caption);
    item->SubItems().Add(size);
    return item;
  }
  QTreeView* View() const { return static_cast<QTreeView*>(list->Widget()); }
  // The widget point of a point in the list's client area.
  QPoint At(int x, int y) const { return list->ClientOrigin() + QPoint(x, y); }
};

TEST(ListView, EveryChangeOfTheRowsFiresOnChangeAlsoTheProgramsAndTheUsers) {
  ListForm f;
  TListItem* c = f.Row("C:\\", "1,000");
  f.Row("D:\\", "2,000");
  c->SetChecked(true);
  c->SetChecked(true);  // no change
  // Three entries for each of the two rows and one for the first tick make seven; setting the same
  // tick again adds none.
  EXPECT_EQ(f.changes, (std::vector<std::string>{":2", "C:\\:0", "C:\\:0", ":2", "D:\\:0", "D:\\:0", "C:\\:2"}));
  f.changes.clear();
  // The space key acts on the focused row of the focused widget, so both kinds of focus must be
  // set before the key is sent.
  f.list->SetItemFocused(f.list->Item(1));
  f.list->SetFocus();
  QTest::keyClick(f.View(), Qt::Key_Space);  // the user ticks the focused row
  EXPECT_TRUE(f.list->Item(1)->Checked());
  EXPECT_EQ(f.changes, std::vector<std::string>{"D:\\:2"});
  f.changes.clear();
  f.list->Delete(0);
  f.list->Clear();
  // Delete still reports the row's own caption, while Clear reports once with no item, although a
  // row was left to remove.
  EXPECT_EQ(f.changes, (std::vector<std::string>{"C:\\:2", "*:2"}));
  EXPECT_EQ(f.list->Count(), 0);
}

TEST(ListView, AClickOnTheTickBoxTicksTheRowAndFiresOnClick) {
  ListForm f;
  f.Row("C:\\", "1");
  int clicks = 0;
  f.list->OnClick = [&](TObject*) { ++clicks; };
  f.changes.clear();
  const QRect row = f.View()->visualRect(f.View()->model()->index(0, 0));
  // The tick box is hit 10 pixels in from the row's left edge, at half the row's height.
  QTest::mouseClick(f.View()->viewport(), Qt::LeftButton, {}, QPoint(row.left() + 10, row.center().y()));
  EXPECT_TRUE(f.list->Item(0)->Checked());
  EXPECT_EQ(f.changes, std::vector<std::string>{"C:\\:2"});
  QTest::mouseClick(f.View()->viewport(), Qt::LeftButton, {}, QPoint(300, 150));  // below the rows
  // The click on empty space counts as a click too, but must leave the tick as it was.
  EXPECT_EQ(clicks, 2);
  EXPECT_TRUE(f.list->Item(0)->Checked());
}

TEST(ListView, RowsSitWhereTheDrawCoordinatesExpectThem) {
  ListForm f;
  for (int i = 0; i < 3; ++i) f.Row(std::string(1, char('C' + i)) + ":\\", "1");
  for (int i = 0; i < 3; ++i) {
    const QRect row = f.View()->visualRect(f.View()->model()->index(i, 0));
    // visualRect answers in viewport coordinates, which start below the header. Mapping to the
    // view and taking off the client origin gives the y that draw handlers use, so row 0 starts at
    // the header's height and not at 0.
    const QPoint top = f.View()->viewport()->mapTo(f.View(), row.topLeft()) - f.list->ClientOrigin();
    EXPECT_EQ(top.y(), TListView::HeaderHeight + TListView::DefaultRowHeight * i) << i;
    EXPECT_EQ(row.height(), TListView::DefaultRowHeight);
  }
  TImageList images(nullptr, 21, 21);
  f.list->SetSmallImages(&images);
  EXPECT_EQ(f.list->RowHeight(), 21);
  // In viewport coordinates the header does not count, so row 1 starts exactly one row height
  // down.
  EXPECT_EQ(f.View()->visualRect(f.View()->model()->index(1, 0)).top(), 21);
  // The image list is a local declared after the fixture and is destroyed first, so the list must
  // let go of it here.
  f.list->SetSmallImages(nullptr);
}

TEST(ListView, DrawHandlersPaintInClientCoordinatesAndSetTheCellsFont) {
  ListForm f;
  f.Row("C:\\", "1,000")->SetChecked(true);
  f.Row("D:\\", "2,000");
  std::vector<int> subItems;
  f.list->OnAdvancedCustomDrawItem = [](TListView* sender, TListItem* item, TCustomDrawState, TCustomDrawStage stage,
                                        bool& defaultDraw) {
    EXPECT_EQ(stage, cdPrePaint);
    const int i = item->Index();
    TCanvas& canvas = sender->Canvas;
    canvas.Pen.Color = clGray;
    canvas.Brush.Color = clSkyBlue;
    // Row 0 gets the box from (63,21) to (83,31) and row 1 the same box 17 pixels lower. Right and
    // bottom edges are excluded, so the last framed pixel of row 0 is (82,30), which the pixel
    // checks below rely on.
    canvas.Rectangle(63, 17 * i + 21, 83, 17 * i + 31);
    canvas.Brush.Color = clWindow;
    canvas.Font.SetStyle(fsBold);
    // The font left on the canvas carries over to the default drawing of the caption; only the
    // ticked row turns green.
    canvas.Font.SetColor(item->Checked() ? clGreen : clBlack);
    defaultDraw = true;
  };
  f.list->OnCustomDrawSubItem = [&](TListView*, TListItem*, int subItem, TCustomDrawState, bool& defaultDraw) {
    subItems.push_back(subItem);
    defaultDraw = false;  // the size column stays empty
  };
  // Grabbing the widget paints it and so runs both draw handlers; subItems is worth checking only
  // after this.
  const QImage shot = f.list->Widget()->grab().toImage();
  for (int i = 0; i < 2; ++i) {
    const QPoint frame = f.At(63, 17 * i + 21), inside = f.At(70, 17 * i + 26);
    EXPECT_EQ(shot.pixelColor(frame), QColor(128, 128, 128)) << i;
    EXPECT_EQ(shot.pixelColor(f.At(82, 17 * i + 30)), QColor(128, 128, 128)) << i;
    EXPECT_EQ(shot.pixelColor(inside), QColor(166, 202, 240)) << i;
    EXPECT_NE(shot.pixelColor(f.At(83, 17 * i + 26)), QColor(128, 128, 128)) << i;  // right edge excluded
  }
  // The ticked row's caption is green, the other's is not; the size column holds no text.
  const auto greenPixels = [&](int row) {
    int n = 0;
    for (int x = 0; x < 115; ++x)
      for (int y = 18 + 17 * row; y < 35 + 17 * row; ++y) {
        const QColor c = shot.pixelColor(f.At(x, y));
        // Green must lead both red and blue by more than 60. The box's sky blue (166,202,240)
        // fails this, as do grey and white, so only caption pixels count.
        n += c.green() > c.red() + 60 && c.green() > c.blue() + 60;
      }
    return n;
  };
  EXPECT_GT(greenPixels(0), 0);
  EXPECT_EQ(greenPixels(1), 0);
  // The size column runs from x 115 to 204; the scan stays just inside it over both rows and
  // expects pure white.
  for (int x = 116; x < 204; ++x)
    for (int y = 19; y < 52; ++y) ASSERT_EQ(shot.pixelColor(f.At(x, y)), QColor(255, 255, 255)) << x << "," << y;
  EXPECT_FALSE(subItems.empty());
  // Column 0 goes to the item handler, so only the size (1) and label (2) columns may turn up
  // here.
  for (int s : subItems) EXPECT_TRUE(s == 1 || s == 2);
  EXPECT_TRUE(SaveArtifact(shot, "listview_draw.png"));
}

TEST(ListView, ChildComboBoxesArePlacedPerRowAndGoWithTheList) {
  ListForm f;
  std::vector<QPointer<QWidget>> boxes;
  for (int row = 0; row < 3; ++row) {
    f.Row("HDD" + std::to_string(row), "1");
    auto* box = new TComboBox(f.form.get());
    box->SetParent(f.list);
    box->SetStyle(csDropDownList);
    // The tops come to 18, 39 and 60, the same as 21 * row + 18 in the position check below.
    box->SetBounds(320, 21 * (row + 1) - 3, 180, 21);
    // A QPointer turns null when its widget is destroyed, which lets the test see a deletion
    // without touching freed memory.
    boxes.emplace_back(box->Widget());
  }
  ASSERT_EQ(f.list->ControlCount(), 3);
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(f.list->Controls(row)->Widget(), boxes[row]);
    EXPECT_EQ(boxes[row]->pos(), f.At(320, 21 * row + 18));
  }
  delete f.list->Controls(1);
  EXPECT_EQ(f.list->ControlCount(), 2);
  EXPECT_TRUE(boxes[1].isNull());
  // The boxes were created with the form as owner, yet they go with the list because it is their
  // parent.
  delete f.list;
  EXPECT_TRUE(boxes[0].isNull() && boxes[2].isNull());
}

TEST(ListView, SelectionTellsOnSelectItemAndCanBeCleared) {
  ListForm f;
  TListItem* c = f.Row("C:\\", "1");
  std::string log;
  f.list->OnSelectItem = [&](TObject*, TListItem* item, bool selected) {
    log += item->Caption() + (selected ? "+" : "-");
    // Clearing the selection inside the handler calls the handler again before the outer call
    // returns, which gives "+" and then "-". The inner call has selected false, so it goes no
    // deeper.
    if (selected) f.list->SetSelected(nullptr);  // as the restore wizard keeps no row selected
  };
  c->SetSelected(true);
  EXPECT_EQ(log, "C:\\+C:\\-");
  EXPECT_EQ(f.list->Selected(), nullptr);
}

}  // namespace
