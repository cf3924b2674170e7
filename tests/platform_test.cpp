// The component layer, offscreen: ownership, the class registry, forms read
// from a stored layout, the event dispatch and its exception display, the
// controls the window uses, bitmaps, canvases, fonts and palettes by handle.
#include <QAbstractItemModel>
#include <QEventLoop>
#include <QFileDialog>
#include <QFontInfo>
#include <QHeaderView>
#include <QListView>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "platform/dialogs.h"
#include "platform/forms.h"
#include "platform/gdi.h"
#include "platform/graphics.h"
#include "platform/grids.h"

#include "tests/qt_environment.h"

namespace platform {
namespace {

// Catches what the exception display would show.
class Layer : public ::testing::Test {
  protected:
    void SetUp() override {
        Application->ExceptionDisplay = [this](const std::string& m) { shown.push_back(m); };
    }
    void TearDown() override { Application->ExceptionDisplay = nullptr; }

    std::vector<std::string> shown;
};

// ---------------------------------------------------------------- ownership

class Tracked : public TComponent {
  public:
    Tracked(TComponent* owner, std::string tag, std::vector<std::string>* log)
        : TComponent(owner), log_(log) {
        SetName(std::move(tag));
    }
    ~Tracked() override { log_->push_back(Name()); }

  private:
    std::vector<std::string>* log_;
};

TEST(Ownership, AnOwnerDestroysWhatItOwnsNewestFirstAndOnlyOnce) {
    std::vector<std::string> log;
    auto* owner = new Tracked(nullptr, "owner", &log);
    auto* a = new Tracked(owner, "a", &log);
    new Tracked(a, "a1", &log);
    new Tracked(owner, "b", &log);
    auto* c = new Tracked(owner, "c", &log);
    EXPECT_EQ(owner->ComponentCount(), 3);
    EXPECT_EQ(owner->FindComponent("c"), c);
    EXPECT_EQ(owner->FindComponent("a1"), nullptr);  // owned by a, not by owner

    delete c;  // on its own: taken off the owner's list
    EXPECT_EQ(owner->ComponentCount(), 2);
    EXPECT_EQ(owner->FindComponent("c"), nullptr);

    // Each destructor logs on entry, before its component destroys what it owns.
    delete owner;
    EXPECT_EQ(log, (std::vector<std::string>{"c", "owner", "b", "a", "a1"}));
}

TEST(Registry, BuildsRegisteredClassesByNameAndListsPages) {
    TComponent owner(nullptr);
    TComponent* label = CreateComponent("TLabel", &owner);
    EXPECT_EQ(label->ClassName(), "TLabel");
    EXPECT_EQ(label->Owner(), &owner);
    EXPECT_EQ(owner.ComponentCount(), 1);
    EXPECT_THROW(CreateComponent("TNoSuchControl", &owner), EClassNotFound);

    RegisterComponents("Standard test page", {ClassOf<TButton>(), ClassOf<TEdit>()});
    RegisterComponents("Standard test page", {ClassOf<TButton>()});  // listed once
    EXPECT_EQ(RegisteredComponents("Standard test page"),
              (std::vector<std::string>{"TButton", "TEdit"}));
    EXPECT_TRUE(RegisteredComponents("No such page").empty());
}

// ---------------------------------------------------------------- forms

// A form like the window: every control from the stored layout, handlers by name.
class TTestForm : public TForm {
  public:
    TLabel* Label1 = nullptr;
    TButton* Button1 = nullptr;
    TScrollBar* ScrollBar1 = nullptr;
    TEdit* Edit1 = nullptr;
    TStringGrid* StringGrid1 = nullptr;
    TImage* Image1 = nullptr;

    void FormCreate(TObject* Sender) {
        create_sender = Sender;
        controls_at_create = Label1 && Button1 && ScrollBar1 && Edit1 && StringGrid1 && Image1;
        position_at_create = ScrollBar1 ? ScrollBar1->Position() : -1;
        ++creates;
        if (throw_in_create) throw std::runtime_error("create failed");
    }
    void Button1Click(TObject* Sender) {
        click_senders.push_back(Sender);
        if (throw_in_click) throw Exception("run failed");
    }
    void ScrollBar1Change(TObject*) { changes.push_back(ScrollBar1->Position()); }

    explicit TTestForm(TComponent* Owner);

    TObject* create_sender = nullptr;
    bool controls_at_create = false;
    int position_at_create = -1;
    int creates = 0;
    static inline bool throw_in_create = false;
    bool throw_in_click = false;
    std::vector<TObject*> click_senders;
    std::vector<int> changes;

  protected:
    void Publish(TPublisher& p) override {
        p.Field("Label1", Label1);
        p.Field("Button1", Button1);
        p.Field("ScrollBar1", ScrollBar1);
        p.Field("Edit1", Edit1);
        p.Field("StringGrid1", StringGrid1);
        p.Field("Image1", Image1);
        p.Method("FormCreate", this, &TTestForm::FormCreate);
        p.Method("Button1Click", this, &TTestForm::Button1Click);
        p.Method("ScrollBar1Change", this, &TTestForm::ScrollBar1Change);
    }
};

const TFormLayout kTestLayout{
    {{"Left", 192},
     {"Top", 107},
     {"Width", 591},
     {"Height", 560},
     {"Caption", "Layer test"},
     {"Color", Ident("clBtnFace")},
     {"Font.Charset", Ident("DEFAULT_CHARSET")},
     {"Font.Color", Ident("clWindowText")},
     {"Font.Height", -11},
     {"Font.Name", "MS Sans Serif"},
     {"Font.Style", Ident("")},
     {"OnCreate", Handler("FormCreate")},
     {"PixelsPerInch", 96},
     {"Position", Ident("poDesktopCenter")},
     {"TextHeight", 13}},
    {
        {"Label1",
         "TLabel",
         {{"Left", 440},
          {"Top", 248},
          {"Width", 117},
          {"Height", 78},
          {"Caption", "first line\r\nsecond line"},
          {"Font.Height", -13},
          {"Font.Style", Ident("fsBold")},
          {"ParentFont", false}}},
        {"Button1",
         "TButton",
         {{"Left", 472},
          {"Top", 408},
          {"Width", 75},
          {"Height", 25},
          {"Caption", "&Test"},
          {"TabOrder", 2},
          {"TabStop", false},
          {"Visible", false},
          {"OnClick", Handler("Button1Click")}}},
        {"StringGrid1",
         "TStringGrid",
         {{"Left", 8},
          {"Top", 440},
          {"Width", 553},
          {"Height", 88},
          {"ColCount", 33},
          {"DefaultRowHeight", 18},
          {"RowCount", 17},
          {"TabOrder", 1},
          {"TabStop", false}}},
        {"ScrollBar1",
         "TScrollBar",
         {{"Left", 440},
          {"Top", 8},
          {"Width", 13},
          {"Height", 193},
          {"Kind", Ident("sbVertical")},
          {"LargeChange", 5},
          {"PageSize", 0},
          {"Position", 100},
          {"TabOrder", 0},
          {"OnChange", Handler("ScrollBar1Change")}}},
        {"Edit1",
         "TEdit",
         {{"Left", 440},
          {"Top", 384},
          {"Width", 121},
          {"Height", 21},
          {"TabOrder", 3},
          {"TabStop", false}}},
        {"Image1", "TImage", {{"Left", 8}, {"Top", 8}, {"Width", 105}, {"Height", 105}}},
    }};

TTestForm::TTestForm(TComponent* Owner) : TForm(Owner, kTestLayout) {}

class FormTest : public Layer {
  protected:
    void SetUp() override {
        Layer::SetUp();
        Application->CreateForm(form);
        ASSERT_NE(form, nullptr);
    }
    void TearDown() override {
        delete form;
        Layer::TearDown();
    }

    TTestForm* form = nullptr;
};

TEST_F(FormTest, ControlsComeFromTheLayoutAndOnCreateFiresOnceAfterAllExist) {
    EXPECT_EQ(form->creates, 1);
    EXPECT_TRUE(form->controls_at_create);
    EXPECT_EQ(form->create_sender, form);
    EXPECT_EQ(form->position_at_create, 100);
    EXPECT_TRUE(form->changes.empty()) << "reading the position fired the change event";
    EXPECT_TRUE(shown.empty());

    EXPECT_EQ(form->Caption(), "Layer test");
    EXPECT_EQ(form->Widget()->windowTitle(), "Layer test");
    EXPECT_EQ(form->Width(), 591);
    EXPECT_EQ(form->Height(), 560);
    EXPECT_EQ(form->Position(), poDesktopCenter);
    EXPECT_EQ(form->ComponentCount(), 6);
    EXPECT_EQ(form->ControlCount(), 6);
    EXPECT_EQ(form->Label1->Parent(), form);
    EXPECT_EQ(form->Label1->Owner(), form);

    TButton* button = form->Button1;
    EXPECT_EQ(button->Caption(), "&Test");
    EXPECT_FALSE(button->Visible());
    EXPECT_EQ(button->Widget()->geometry(), QRect(472, 408, 75, 25));
    EXPECT_FALSE(button->TabStop());

    TScrollBar* bar = form->ScrollBar1;
    EXPECT_EQ(bar->Kind(), sbVertical);
    EXPECT_EQ(bar->Min(), 0);
    EXPECT_EQ(bar->Max(), 100);
    EXPECT_EQ(bar->Position(), 100);
    EXPECT_EQ(bar->SmallChange(), 1);
    EXPECT_EQ(bar->LargeChange(), 5);
    EXPECT_EQ(bar->Widget()->geometry(), QRect(440, 8, 13, 193));
    EXPECT_EQ(bar->Widget()->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(form->Edit1->Widget()->focusPolicy(), Qt::ClickFocus);
    EXPECT_EQ(form->StringGrid1->Widget()->focusPolicy(), Qt::ClickFocus);

    EXPECT_EQ(form->StringGrid1->ColCount(), 33);
    EXPECT_EQ(form->StringGrid1->RowCount(), 17);
    EXPECT_EQ(form->StringGrid1->DefaultRowHeight(), 18);
}

TEST_F(FormTest, FontsFallBackToSansSerifAtTheSamePixelHeightAndChildrenFollowTheForm) {
    // The form's face is not installed here: the nearest sans-serif stands in.
    QFont generic(QStringLiteral("sans-serif"));
    generic.setStyleHint(QFont::SansSerif);
    const QFontInfo form_font(form->Widget()->font());
    EXPECT_EQ(form_font.family(), QFontInfo(generic).family());
    EXPECT_EQ(form_font.pixelSize(), 11);
    EXPECT_EQ(form->Font()->Name(), "MS Sans Serif");

    EXPECT_TRUE(form->Edit1->ParentFont());
    EXPECT_EQ(QFontInfo(form->Edit1->Widget()->font()).pixelSize(), 11);
    // The label has its own: bold, 13 pixels.
    EXPECT_FALSE(form->Label1->ParentFont());
    const QFontInfo label(form->Label1->Widget()->font());
    EXPECT_EQ(label.pixelSize(), 13);
    EXPECT_TRUE(label.bold());

    form->Font()->SetHeight(-15);
    EXPECT_EQ(QFontInfo(form->Edit1->Widget()->font()).pixelSize(), 15);
    EXPECT_EQ(QFontInfo(form->Label1->Widget()->font()).pixelSize(), 13);
}

TEST_F(FormTest, AutoSizedLabelsShowTheirWholeText) {
    TLabel* label = form->Label1;
    EXPECT_EQ(label->Left(), 440);
    EXPECT_EQ(label->Top(), 248);
    const QFontMetrics metrics(label->Widget()->font());
    EXPECT_GE(label->Width(), metrics.horizontalAdvance(QStringLiteral("second line")));
    EXPECT_GE(label->Height(), 2 * metrics.height());
}

TEST_F(FormTest, TheFormIsCentredWhenShownAndTabReachesOnlyTabStops) {
    form->Show();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frame = form->Widget()->frameGeometry();
    EXPECT_LE(std::abs(frame.center().x() - area.center().x()), 1);
    EXPECT_LE(std::abs(frame.center().y() - area.center().y()), 1);

    ASSERT_TRUE(QTest::qWaitForWindowActive(form->Widget()));
    form->ScrollBar1->SetFocus();
    ASSERT_TRUE(form->ScrollBar1->Focused());
    QTest::keyClick(form->ScrollBar1->Widget(), Qt::Key_Tab);
    EXPECT_TRUE(form->ScrollBar1->Focused());
    form->Hide();
}

TEST_F(FormTest, AHintIsTheTooltipShownAsPlainText) {
    TControl* image = form->Image1;
    for (const std::string hint : {"Palette: built-in", "Palette: /tmp/<b>x</b> & y/color3.pal"}) {
        image->SetHint(hint);
        EXPECT_EQ(image->Hint(), hint);
        // Qt shows a tooltip that might be markup as rich text; what it shows
        // must read as the hint itself.
        QTextDocument shown;
        shown.setHtml(image->Widget()->toolTip());
        EXPECT_EQ(shown.toPlainText().toStdString(), hint);
    }
    image->SetHint("");
    EXPECT_TRUE(image->Widget()->toolTip().isEmpty());
}

TEST_F(FormTest, ProgrammaticClickCallsTheHandlerWhetherOrNotTheButtonCanBeUsed) {
    TButton* button = form->Button1;
    for (const bool visible : {false, true}) {
        for (const bool enabled : {false, true}) {
            button->SetVisible(visible);
            button->SetEnabled(enabled);
            form->click_senders.clear();
            button->Click();
            EXPECT_EQ(form->click_senders, (std::vector<TObject*>{button}))
                << "visible " << visible << ", enabled " << enabled;
        }
    }
    // Hidden, the user cannot reach it.
    button->SetVisible(false);
    form->Show();
    EXPECT_FALSE(button->Widget()->isVisible());
    form->Hide();
}

TEST_F(FormTest, AnExceptionInAHandlerIsShownAndTheProgramGoesOn) {
    form->Show();
    TButton* button = form->Button1;
    button->SetVisible(true);
    form->throw_in_click = true;
    QTest::mouseClick(button->Widget(), Qt::LeftButton);
    QTest::mouseClick(button->Widget(), Qt::LeftButton);
    EXPECT_EQ(shown, (std::vector<std::string>{"run failed", "run failed"}));
    EXPECT_EQ(form->click_senders.size(), 2u);

    // Events keep coming after the failures.
    form->throw_in_click = false;
    form->ScrollBar1->SetPosition(50);
    EXPECT_EQ(form->changes, (std::vector<int>{50}));

    // Called by the program, the click lets the exception reach the caller.
    form->throw_in_click = true;
    EXPECT_THROW(button->Click(), Exception);
    EXPECT_EQ(shown.size(), 2u);

    // Something that is not a std::exception is shown too.
    button->OnClick = [](TObject*) { throw 42; };
    QTest::mouseClick(button->Widget(), Qt::LeftButton);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown.back(), "Unknown exception");
    form->Hide();
}

TEST_F(FormTest, ScrollBarChangeFiresOnlyOnARealChange) {
    TScrollBar* bar = form->ScrollBar1;
    QWidget* view = bar->Widget();
    auto& changes = form->changes;

    QTest::keyClick(view, Qt::Key_Down);  // already at the bottom
    QTest::keyClick(view, Qt::Key_PageDown);
    QTest::keyClick(view, Qt::Key_End);
    bar->SetPosition(100);
    bar->SetPosition(250);  // taken to the end it is at
    EXPECT_TRUE(changes.empty());

    QTest::keyClick(view, Qt::Key_Up);
    QTest::keyClick(view, Qt::Key_PageUp);
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(changes, (std::vector<int>{99, 94, 95}));

    changes.clear();
    bar->SetPosition(2);
    QTest::keyClick(view, Qt::Key_PageUp);  // clamped to the top
    QTest::keyClick(view, Qt::Key_PageUp);
    QTest::keyClick(view, Qt::Key_Home);
    EXPECT_EQ(changes, (std::vector<int>{2, 0}));

    changes.clear();
    bar->SetParams(30, 0, 100);
    bar->SetParams(30, 0, 100);
    bar->SetParams(30, 0, 20);  // the range moves the position
    EXPECT_EQ(changes, (std::vector<int>{30, 20}));
    EXPECT_THROW(bar->SetParams(0, 10, 5), EInvalidOperation);
}

// Listeners follow the bar beside OnChange, which stays as bound: after it,
// in order, also when it throws; a removed one is called no more.
TEST_F(FormTest, ScrollBarListenersFollowOnChangeWhichStaysAsBound) {
    TScrollBar* bar = form->ScrollBar1;
    std::vector<std::string> calls;
    const TScrollBar::ListenerId first = bar->AddChangeListener(
        [&calls, bar](TObject*) { calls.push_back("first " + std::to_string(bar->Position())); });
    bar->AddChangeListener([&calls, bar](TObject* sender) {
        calls.push_back(sender == bar ? "second" : "second, another sender");
    });
    bar->SetPosition(40);
    QTest::keyClick(bar->Widget(), Qt::Key_Up);
    EXPECT_EQ(form->changes, (std::vector<int>{40, 39}));
    EXPECT_EQ(calls, (std::vector<std::string>{"first 40", "second", "first 39", "second"}));

    calls.clear();
    const TNotifyEvent bound = bar->OnChange;
    bar->OnChange = [&calls](TObject*) {
        calls.push_back("OnChange");
        throw Exception("run failed");
    };
    bar->SetPosition(20);
    EXPECT_EQ(calls, (std::vector<std::string>{"OnChange", "first 20", "second"}));
    EXPECT_EQ(shown, std::vector<std::string>{"run failed"});

    calls.clear();
    bar->OnChange = bound;
    bar->RemoveChangeListener(first);
    bar->SetPosition(10);
    EXPECT_EQ(form->changes.back(), 10);
    EXPECT_EQ(calls, std::vector<std::string>{"second"});
}

// The arrow keys step as on the platform the window was designed for: Left
// and Up toward the minimum, Right and Down toward the maximum, in either
// orientation.
struct ArrowKey {
    const char* name;
    TScrollBarKind kind;
    Qt::Key key;
    int position;  // from 50
};

void PrintTo(const ArrowKey& c, std::ostream* os) {
    *os << c.name;
}

class ScrollBarArrowKeys : public ::testing::TestWithParam<ArrowKey> {};

TEST_P(ScrollBarArrowKeys, StepOneTowardTheirEnd) {
    TScrollBar bar(nullptr);
    bar.SetKind(GetParam().kind);
    bar.SetPosition(50);
    std::vector<int> changes;
    bar.OnChange = [&](TObject*) { changes.push_back(bar.Position()); };
    QTest::keyClick(bar.Widget(), GetParam().key);
    EXPECT_EQ(changes, std::vector<int>{GetParam().position});
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ScrollBarArrowKeys,
    ::testing::Values(ArrowKey{"VerticalRight", sbVertical, Qt::Key_Right, 51},
                      ArrowKey{"VerticalDown", sbVertical, Qt::Key_Down, 51},
                      ArrowKey{"VerticalLeft", sbVertical, Qt::Key_Left, 49},
                      ArrowKey{"VerticalUp", sbVertical, Qt::Key_Up, 49},
                      ArrowKey{"HorizontalRight", sbHorizontal, Qt::Key_Right, 51},
                      ArrowKey{"HorizontalDown", sbHorizontal, Qt::Key_Down, 51},
                      ArrowKey{"HorizontalLeft", sbHorizontal, Qt::Key_Left, 49},
                      ArrowKey{"HorizontalUp", sbHorizontal, Qt::Key_Up, 49}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FormTest, ScrollBarFollowsTheMouseOnPageAreasAndWhileDragging) {
    form->Show();
    TScrollBar* bar = form->ScrollBar1;
    auto* view = static_cast<QScrollBar*>(bar->Widget());
    auto& changes = form->changes;

    // A click in the page area above the thumb moves up one page.
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(view->width() / 2, view->height() / 3));
    EXPECT_EQ(changes, (std::vector<int>{95}));

    // Dragging the thumb up passes through positions and reaches the top.
    changes.clear();
    bar->SetPosition(100);
    changes.clear();
    const int x = view->width() / 2;
    int y = view->height() - view->width() - 4;  // on the thumb, above the lower arrow
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(x, y));
    for (; y > 0; y -= 3) {
        QMouseEvent move(QEvent::MouseMove, QPointF(x, y), view->mapToGlobal(QPointF(x, y)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &move);
    }
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(x, 0));
    ASSERT_GE(changes.size(), 10u);
    EXPECT_EQ(changes.back(), 0);
    for (std::size_t i = 1; i < changes.size(); ++i)
        EXPECT_LT(changes[i], changes[i - 1]);
    form->Hide();
}

TEST_F(Layer, AnExceptionInOnCreateIsShownAndTheFormIsStillMade) {
    TTestForm* form = nullptr;
    TTestForm::throw_in_create = true;
    Application->CreateForm(form);
    TTestForm::throw_in_create = false;
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->creates, 1);
    EXPECT_EQ(shown, (std::vector<std::string>{"create failed"}));
    delete form;
}

struct BadLayout {
    const char* name;
    TComponentLayout component;
    const char* message_part;
};

void PrintTo(const BadLayout& bad, std::ostream* os) {
    *os << bad.name;
}

class LayoutErrors : public Layer, public ::testing::WithParamInterface<BadLayout> {};

TEST_P(LayoutErrors, AreReadErrorsNamingTheCauseAndLeaveNothingBehind) {
    const BadLayout& bad = GetParam();
    // One bad component in an otherwise sound layout.
    struct TOneControlForm : TForm {
        TButton* Button1 = nullptr;
        TLabel* Label1 = nullptr;
        void Click(TObject*) {}
        TOneControlForm(TComponent* owner, const TFormLayout& layout) : TForm(owner, layout) {}
        void Publish(TPublisher& p) override {
            p.Field("Button1", Button1);
            p.Field("Label1", Label1);
            p.Method("Click", this, &TOneControlForm::Click);
        }
    };
    const TFormLayout layout{
        {{"Caption", "bad"}},
        {{"Button1", "TButton", {{"OnClick", Handler("Click")}}}, bad.component}};
    const int forms_before = Application->ComponentCount();
    std::unique_ptr<TOneControlForm> form(new TOneControlForm(nullptr, layout));
    try {
        form->AfterConstruction();
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find(bad.message_part), std::string::npos) << e.what();
    }
    form.reset();
    EXPECT_EQ(Application->ComponentCount(), forms_before);
}

INSTANTIATE_TEST_SUITE_P(
    Layer, LayoutErrors,
    ::testing::Values(
        BadLayout{"UnknownClass", {"Thing1", "TThing", {}}, "TThing not found"},
        BadLayout{"UnknownProperty", {"Edit1", "TEdit", {{"Colour", 3}}}, "Edit1.Colour"},
        BadLayout{"WrongValueKind", {"Edit1", "TEdit", {{"Left", "eight"}}}, "Edit1.Left"},
        BadLayout{"UnknownEnumeration",
                  {"ScrollBar1", "TScrollBar", {{"Kind", Ident("sbDiagonal")}}},
                  "sbDiagonal"},
        BadLayout{"UnknownHandler",
                  {"Edit1", "TEdit", {{"OnChange", Handler("Edit1Change")}}},
                  "Edit1Change not found"},
        BadLayout{"UnknownEvent",
                  {"Label2", "TLabel", {{"OnClick", Handler("Click")}}},
                  "Label2.OnClick"},
        BadLayout{"ValueForAnEvent", {"Edit1", "TEdit", {{"OnChange", 3}}}, "method name expected"},
        BadLayout{"HandlerForAValue",
                  {"Label2", "TLabel", {{"Caption", Handler("Click")}}},
                  "Caption\" of TLabel is not an event"},
        BadLayout{"UnknownSubProperty",
                  {"Label2", "TLabel", {{"Font.Colour", Ident("clBlack")}}},
                  "Font.Colour\" does not exist in TFont"},
        BadLayout{"DuplicateName", {"Button1", "TButton", {}}, "Button1 already exists"},
        BadLayout{"FieldOfAnotherClass", {"Label1", "TEdit", {}}, "needs a TLabel"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Layer, RunEndsWhenTheMainFormIsClosed) {
    TTestForm* form = nullptr;
    Application->CreateForm(form);
    ASSERT_EQ(Application->MainForm(), form);
    QTimer::singleShot(0, form->Widget(), [form] { form->Close(); });
    Application->Run();  // returns once the window is closed
    EXPECT_TRUE(Application->Terminated());
    EXPECT_FALSE(form->Widget()->isVisible());
    delete form;
    EXPECT_EQ(Application->MainForm(), nullptr);

    // Nothing left waiting ends the next loop (a modal dialog's) at once.
    QCoreApplication::processEvents();
    QEventLoop loop;
    bool ran = false;
    QTimer::singleShot(0, &loop, [&] {
        ran = true;
        loop.quit();
    });
    loop.exec();
    EXPECT_TRUE(ran);
}

// ---------------------------------------------------------------- string grid

class GridTest : public Layer {
  protected:
    GridTest() : grid(new TStringGrid(&form)) {
        grid->SetParent(&form);
        grid->SetColCount(33);
        grid->SetRowCount(17);
        grid->SetDefaultRowHeight(18);
    }
    TForm form{nullptr};
    TStringGrid* grid;
};

TEST_F(GridTest, CellsAreReadBackAndTheFixedRowAndColumnAreHeaders) {
    EXPECT_EQ(grid->Cells(5, 7), "");
    grid->SetCells(0, 3, "2");
    grid->SetCells(4, 0, "3");
    grid->SetCells(4, 3, "0.5");
    grid->SetCells(32, 16, "last");
    EXPECT_EQ(grid->Cells(4, 3), "0.5");
    EXPECT_EQ(grid->Cells(32, 16), "last");

    const QAbstractItemModel* model = grid->View()->model();
    EXPECT_EQ(model->columnCount(), 32);
    EXPECT_EQ(model->rowCount(), 16);
    EXPECT_EQ(model->data(model->index(2, 3)).toString(), "0.5");
    EXPECT_EQ(model->data(model->index(15, 31)).toString(), "last");
    EXPECT_EQ(model->headerData(2, Qt::Vertical).toString(), "2");
    EXPECT_EQ(model->headerData(3, Qt::Horizontal).toString(), "3");

    for (const auto& [col, row] : {std::pair{33, 0}, std::pair{0, 17}, std::pair{-1, 0}}) {
        EXPECT_THROW(grid->SetCells(col, row, "x"), EInvalidOperation) << col << "," << row;
        EXPECT_THROW(grid->Cells(col, row), EInvalidOperation) << col << "," << row;
    }
}

TEST_F(GridTest, IsReadOnlyWithDefaultSizesAndGridLines) {
    QTableView* view = grid->View();
    EXPECT_EQ(view->editTriggers(), QAbstractItemView::NoEditTriggers);
    const QAbstractItemModel* model = view->model();
    EXPECT_FALSE(model->flags(model->index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_EQ(grid->DefaultColWidth(), 64);
    EXPECT_EQ(view->horizontalHeader()->sectionSize(0), 64);
    EXPECT_EQ(view->verticalHeader()->width(), 64);
    EXPECT_EQ(view->verticalHeader()->sectionSize(0), 18);
    EXPECT_EQ(view->horizontalHeader()->height(), 18);
    EXPECT_TRUE(view->showGrid());
    EXPECT_FALSE(view->tabKeyNavigation());
}

TEST_F(GridTest, AWholeRunOfCellWritesIsOneChangeNotice) {
    const QAbstractItemModel* model = grid->View()->model();
    int notices = 0;
    QObject::connect(model, &QAbstractItemModel::dataChanged, [&notices] { ++notices; });
    // The reset and the fill of a run: 560 + 512 writes.
    for (int col = 1; col < 33; ++col)
        grid->SetCells(col, 0, std::to_string(col - 1));
    for (int row = 1; row < 17; ++row) {
        grid->SetCells(0, row, std::to_string(row - 1));
        for (int col = 1; col < 33; ++col)
            grid->SetCells(col, row, "0");
    }
    for (int row = 1; row < 17; ++row) {
        for (int col = 1; col < 33; ++col)
            grid->SetCells(col, row, "0.25");
    }
    EXPECT_EQ(notices, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(model->data(model->index(15, 31)).toString(), "0.25");
}

TEST_F(GridTest, NoticesNameOnlyTheCellsAndHeadersWhoseTextChanged) {
    for (int col = 1; col < 33; ++col)
        grid->SetCells(col, 0, std::to_string(col - 1));
    for (int row = 1; row < 17; ++row) {
        grid->SetCells(0, row, std::to_string(row - 1));
        for (int col = 1; col < 33; ++col)
            grid->SetCells(col, row, "0");
    }
    QCoreApplication::processEvents();

    const QAbstractItemModel* model = grid->View()->model();
    std::vector<std::pair<QModelIndex, QModelIndex>> cells;
    std::vector<std::tuple<Qt::Orientation, int, int>> headers;
    QObject::connect(
        model, &QAbstractItemModel::dataChanged,
        [&cells](const QModelIndex& a, const QModelIndex& b) { cells.emplace_back(a, b); });
    QObject::connect(
        model, &QAbstractItemModel::headerDataChanged,
        [&headers](Qt::Orientation o, int a, int b) { headers.emplace_back(o, a, b); });

    // Every text written again as it was, one away and back: nothing to tell.
    for (int col = 1; col < 33; ++col)
        grid->SetCells(col, 0, std::to_string(col - 1));
    for (int row = 1; row < 17; ++row) {
        grid->SetCells(0, row, std::to_string(row - 1));
        for (int col = 1; col < 33; ++col)
            grid->SetCells(col, row, "0");
    }
    grid->SetCells(5, 5, "x");
    grid->SetCells(5, 5, "0");
    grid->SetCells(0, 0, "corner");  // shown nowhere
    QCoreApplication::processEvents();
    EXPECT_TRUE(cells.empty());
    EXPECT_TRUE(headers.empty());

    // Two cells: one notice for the range between them; one column header.
    grid->SetCells(3, 2, "0.5");
    grid->SetCells(7, 4, "0.25");
    grid->SetCells(6, 0, "six");
    QCoreApplication::processEvents();
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(cells[0].first, model->index(1, 2));
    EXPECT_EQ(cells[0].second, model->index(3, 6));
    EXPECT_EQ(headers,
              (std::vector<std::tuple<Qt::Orientation, int, int>>{{Qt::Horizontal, 5, 5}}));

    grid->SetCells(0, 9, "nine");
    QCoreApplication::processEvents();
    EXPECT_EQ(cells.size(), 1u);
    ASSERT_EQ(headers.size(), 2u);
    EXPECT_EQ(headers[1], std::make_tuple(Qt::Vertical, 8, 8));
}

// The table paints its cells its own, quicker way only where that gives
// Qt's own pixels: compared with Qt's item delegate on every kind of text
// and state a cell can be in.
TEST_F(GridTest, CellsLookAsQtsOwnItemDelegatePaintsThem) {
    grid->SetBounds(0, 0, 553, 120);
    form.SetBounds(0, 0, 600, 200);
    form.Show();
    const char* texts[] = {"0",
                           "1",
                           "0.0514811351895332",
                           "0.00999999977648258",
                           "",
                           "-2.5E-7",
                           "a text far wider than its cell",
                           "x y",
                           "\u00e9t\u00e9",
                           "12,5"};
    int n = 0;
    for (int row = 0; row < 17; ++row) {
        for (int col = 0; col < 33; ++col)
            grid->SetCells(col, row, texts[n++ % std::size(texts)]);
    }
    QCoreApplication::processEvents();
    QTableView* view = grid->View();
    auto expect_qts_pixels = [view](const char* state) {
        const QImage ours = view->grab().toImage();
        QAbstractItemDelegate* own = view->itemDelegate();
        QStyledItemDelegate qts;
        view->setItemDelegate(&qts);
        const QImage theirs = view->grab().toImage();
        view->setItemDelegate(own);
        EXPECT_EQ(ours, theirs) << state;
    };
    expect_qts_pixels("plain");
    view->selectionModel()->select(view->model()->index(1, 1), QItemSelectionModel::Select);
    expect_qts_pixels("a cell selected");
    view->setFocus();
    view->setCurrentIndex(view->model()->index(2, 3));
    expect_qts_pixels("the current cell in focus");
    view->horizontalScrollBar()->setValue(3 * 64 + 17);
    expect_qts_pixels("scrolled by part of a cell");
    view->setEnabled(false);
    expect_qts_pixels("disabled");
}

TEST_F(GridTest, ResizingKeepsTheTextsThatStayInside) {
    grid->SetCells(2, 2, "kept");
    grid->SetCells(32, 16, "dropped");
    grid->SetColCount(10);
    grid->SetRowCount(5);
    EXPECT_EQ(grid->Cells(2, 2), "kept");
    grid->SetColCount(33);
    grid->SetRowCount(17);
    EXPECT_EQ(grid->Cells(32, 16), "");
    EXPECT_THROW(grid->SetRowCount(0), EInvalidOperation);
}

// ---------------------------------------------------------------- bitmaps

class BitmapLayout : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(BitmapLayout, RowsLieInOneBlockBottomRowFirst) {
    const auto [width, height] = GetParam();
    TBitmap bitmap;
    bitmap.SetWidth(width);
    bitmap.SetHeight(height);
    const int stride = (width + 3) / 4 * 4;
    EXPECT_EQ(bitmap.Width(), width);
    EXPECT_EQ(bitmap.Height(), height);
    EXPECT_EQ(bitmap.Stride(), stride);
    const std::uint8_t* bottom = bitmap.ScanLine(height - 1);
    for (int r = 0; r < height; ++r) {
        ASSERT_EQ(bitmap.ScanLine(height - 1 - r), bottom + r * stride) << "row " << r;
    }
    // The whole block can be written from the bottom row on.
    std::memset(bitmap.ScanLine(height - 1), 7, static_cast<std::size_t>(stride) * height);
    EXPECT_EQ(bitmap.ScanLine(0)[width - 1], 7);
    EXPECT_THROW(bitmap.ScanLine(height), EInvalidGraphic);
    EXPECT_THROW(bitmap.ScanLine(-1), EInvalidGraphic);
}

INSTANTIATE_TEST_SUITE_P(Layer, BitmapLayout,
                         ::testing::Values(std::pair{1, 1}, std::pair{3, 2}, std::pair{4, 3},
                                           std::pair{5, 2}, std::pair{8, 2}, std::pair{400, 400},
                                           std::pair{401, 399}),
                         [](const auto& info) {
                             return std::to_string(info.param.first) + "x" +
                                    std::to_string(info.param.second);
                         });

TEST(Bitmap, ANewSizeKeepsThePixelsThatStayInside) {
    TBitmap bitmap;
    bitmap.SetSize(6, 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x)
            bitmap.ScanLine(y)[x] = static_cast<std::uint8_t>(10 * y + x);
    }
    bitmap.SetHeight(3);
    bitmap.SetWidth(9);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 9; ++x) {
            EXPECT_EQ(bitmap.ScanLine(y)[x], x < 6 ? 10 * y + x : 0) << x << "," << y;
        }
    }
    bitmap.SetSize(0, 0);
    EXPECT_EQ(bitmap.Width(), 0);
    EXPECT_THROW(bitmap.SetWidth(-8), EInvalidGraphic);
    EXPECT_THROW(bitmap.SetSize(1 << 20, 1 << 20), EInvalidGraphic);
    EXPECT_EQ(bitmap.Width(), 0);
}

TEST(Bitmap, OwnsItsPaletteHandleAndReleasesTheOldOne) {
    const int palettes = LivePaletteCount();
    const int bitmaps = TBitmap::LiveCount();
    LOGPALETTE record;
    record.palVersion = 0x300;
    record.palNumEntries = 256;
    {
        TBitmap bitmap;
        EXPECT_EQ(TBitmap::LiveCount(), bitmaps + 1);
        HPALETTE first = CreatePalette(&record);
        bitmap.SetPalette(first);
        bitmap.SetPalette(first);  // the same handle again: kept, not released
        EXPECT_EQ(LivePaletteCount(), palettes + 1);
        bitmap.SetPalette(CreatePalette(&record));
        EXPECT_EQ(LivePaletteCount(), palettes + 1);
        EXPECT_FALSE(DeleteObject(first)) << "the old palette is still alive";
    }
    EXPECT_EQ(LivePaletteCount(), palettes);
    EXPECT_EQ(TBitmap::LiveCount(), bitmaps);
}

// ---------------------------------------------------------------- canvas

TEST_F(Layer, DrawingABitmapConvertsThroughItsOwnPaletteAndClips) {
    TForm form(nullptr);
    auto* image = new TImage(&form);
    image->SetParent(&form);
    image->SetBounds(0, 0, 20, 10);
    TCanvas* canvas = image->Canvas();
    ASSERT_EQ(image->Picture().size(), QSize(20, 10));
    image->SetBounds(0, 0, 40, 40);  // the picture keeps its size
    EXPECT_EQ(image->Picture().size(), QSize(20, 10));

    TBitmap bitmap;
    bitmap.SetSize(8, 4);
    for (int y = 0; y < 4; ++y)
        std::memset(bitmap.ScanLine(y), y + 1, 8);
    LOGPALETTE record;
    record.palVersion = 0x300;
    record.palNumEntries = 256;
    record.palPalEntry[1] = {255, 0, 0, 0};
    record.palPalEntry[2] = {0, 255, 0, 0};
    record.palPalEntry[3] = {0, 0, 255, 0};
    record.palPalEntry[4] = {10, 20, 30, 0};
    bitmap.SetPalette(CreatePalette(&record));

    canvas->Draw(2, 3, &bitmap);
    EXPECT_EQ(canvas->Pixel(2, 3), RGB(255, 0, 0));
    EXPECT_EQ(canvas->Pixel(9, 4), RGB(0, 255, 0));
    EXPECT_EQ(canvas->Pixel(5, 6), RGB(10, 20, 30));
    EXPECT_EQ(canvas->Pixel(10, 3), clWhite);
    EXPECT_EQ(canvas->Pixel(1, 3), clWhite);

    // Partly or wholly outside: only the inside part is drawn.
    canvas->Draw(16, 8, &bitmap);
    canvas->Draw(-6, -3, &bitmap);
    canvas->Draw(1 << 30, 1 << 30, &bitmap);
    canvas->Draw(-(1 << 30), 0, &bitmap);
    EXPECT_EQ(canvas->Pixel(19, 9), RGB(0, 255, 0));
    EXPECT_EQ(canvas->Pixel(0, 0), RGB(10, 20, 30));
    EXPECT_EQ(canvas->Pixel(2, 0), clWhite);

    // The control shows the picture.
    const QImage shown_image = image->Widget()->grab().toImage();
    EXPECT_EQ(shown_image.pixel(9, 4), qRgb(0, 255, 0));
}

TEST(Canvas, ABitmapWithoutPaletteShowsGreyLevels) {
    TBitmap bitmap;
    bitmap.SetSize(4, 1);
    bitmap.ScanLine(0)[0] = 200;
    QImage target(4, 1, QImage::Format_RGB32);
    TCanvas canvas(&target);
    canvas.Draw(0, 0, &bitmap);
    EXPECT_EQ(canvas.Pixel(0, 0), RGB(200, 200, 200));
    EXPECT_EQ(canvas.Pixel(1, 0), RGB(0, 0, 0));
}

TEST(Canvas, DrawnAgainItConvertsAndNamesOnlyWhatChanged) {
    TBitmap bitmap;
    bitmap.SetSize(16, 8);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 16; ++x)
            bitmap.ScanLine(y)[x] = static_cast<std::uint8_t>(x + 20 * y);
    }
    QImage target(20, 10, QImage::Format_RGB32);
    target.fill(Qt::white);
    TCanvas canvas(&target);
    std::vector<QRect> changes;
    canvas.OnChange = [&changes](const QRect& r) { changes.push_back(r); };
    const QRect whole(2, 1, 16, 8);
    // Every pixel of the bitmap on the canvas, as a draw onto a fresh one.
    auto expect_bitmap_shown = [&bitmap, &target](int at_x, int at_y) {
        QImage fresh(target.size(), QImage::Format_RGB32);
        TCanvas(&fresh).Draw(at_x, at_y, &bitmap);
        const QRect area(at_x, at_y, 16, 8);
        EXPECT_EQ(target.copy(area), fresh.copy(area));
    };

    canvas.Draw(2, 1, &bitmap);
    canvas.Draw(2, 1, &bitmap);
    EXPECT_EQ(changes, std::vector<QRect>{whole}) << "drawn again unchanged: nothing to tell";

    bitmap.ScanLine(3)[5] = 200;
    bitmap.ScanLine(6)[11] = 201;
    bitmap.ScanLine(6)[12] = 202;
    canvas.Draw(2, 1, &bitmap);
    EXPECT_EQ(changes.back(), QRect(QPoint(7, 4), QPoint(14, 7)));
    expect_bitmap_shown(2, 1);

    // Whatever else changed the canvas or the colours, it is drawn whole.
    canvas.TextOut(0, 0, "WW");
    canvas.Draw(2, 1, &bitmap);
    EXPECT_EQ(changes.back(), whole);
    expect_bitmap_shown(2, 1);

    LOGPALETTE record;
    record.palVersion = 0x300;
    record.palNumEntries = 256;
    record.palPalEntry[200] = {255, 0, 0, 0};
    bitmap.SetPalette(CreatePalette(&record));
    canvas.Draw(2, 1, &bitmap);
    EXPECT_EQ(changes.back(), whole);
    EXPECT_EQ(canvas.Pixel(7, 4), RGB(255, 0, 0));
    expect_bitmap_shown(2, 1);

    canvas.Draw(3, 1, &bitmap);
    EXPECT_EQ(changes.back(), whole.translated(1, 0));
    expect_bitmap_shown(3, 1);
}

// ---------------------------------------------------------------- fonts and handles

TEST(Font, HandleDescribesTheFontAndAGivenHandleReplacesIt) {
    const int fonts = LiveFontCount();
    {
        TFont font;
        font.SetName("DejaVu Sans");
        font.SetHeight(-13);
        font.SetStyle(fsBold);
        LOGFONT record;
        ASSERT_EQ(GetObject(font.Handle(), sizeof record, &record), int{sizeof record});
        EXPECT_STREQ(record.lfFaceName, "DejaVu Sans");
        EXPECT_EQ(record.lfHeight, -13);
        EXPECT_EQ(record.lfWeight, FW_BOLD);
        EXPECT_EQ(record.lfEscapement, 0);
        EXPECT_EQ(font.Handle(), font.Handle());
        EXPECT_EQ(LiveFontCount(), fonts + 1);

        record.lfHeight = -20;
        record.lfWeight = FW_NORMAL;
        record.lfEscapement = 450;
        std::strcpy(record.lfFaceName, "DejaVu Serif");
        HFONT given = CreateFontIndirect(&record);
        font.SetHandle(given);
        EXPECT_EQ(font.Handle(), given);
        EXPECT_EQ(LiveFontCount(), fonts + 1) << "the old handle was not released";
        EXPECT_EQ(font.Name(), "DejaVu Serif");
        EXPECT_EQ(font.Height(), -20);
        EXPECT_EQ(font.Style(), 0u);
        EXPECT_EQ(font.Record().lfEscapement, 450);

        font.SetHeight(-12);  // a new handle is made from the properties
        EXPECT_EQ(LiveFontCount(), fonts);
        EXPECT_EQ(font.Record().lfEscapement, 0);
    }
    EXPECT_EQ(LiveFontCount(), fonts);
}

TEST(Handles, StaleOrForeignHandlesAreRefused) {
    LOGFONT record;
    HFONT font = CreateFontIndirect(&record);
    EXPECT_EQ(GetObject(font, 0, nullptr), int{sizeof(LOGFONT)});
    EXPECT_TRUE(DeleteObject(font));
    EXPECT_FALSE(DeleteObject(font));
    EXPECT_EQ(GetObject(font, sizeof record, &record), 0);
    EXPECT_FALSE(DeleteObject(nullptr));
    EXPECT_EQ(CreatePalette(nullptr), nullptr);

    LOGPALETTE palette_record;
    palette_record.palNumEntries = 300;  // more than a record holds: 256 are taken
    HPALETTE palette = CreatePalette(&palette_record);
    std::uint16_t count = 0;
    EXPECT_EQ(GetObject(palette, sizeof count, &count), 2);
    EXPECT_EQ(count, 256);
    PALETTEENTRY entries[4];
    EXPECT_EQ(GetPaletteEntries(palette, 254, 4, entries), 2);
    EXPECT_TRUE(DeleteObject(palette));
}

// ---------------------------------------------------------------- open dialog

TEST(OpenDialog, FiltersBecomeQtNameFilters) {
    EXPECT_EQ(TOpenDialog::NameFiltersFromFilter("Palette files (*.pal)|*.PAL"),
              QStringList{"Palette files (*.pal) (*.PAL)"});
    EXPECT_EQ(TOpenDialog::NameFiltersFromFilter("Pictures|*.png;*.BMP|All files|*.*"),
              (QStringList{"Pictures (*.png *.BMP)", "All files (*.*)"}));
    EXPECT_TRUE(TOpenDialog::NameFiltersFromFilter("").isEmpty());
}

// The real dialog, answered from a timer inside its event loop.
TEST(OpenDialog, ListsTheFilesItsPatternsMatchInEitherCaseAndReturnsTheChoice) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"UPPER.PAL", "lower.pal", "Mixed.Pal", "other.txt"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name;
    }
    TOpenDialog dialog(nullptr);
    dialog.SetFilter("Palette files (*.pal)|*.PAL");
    dialog.SetFileName(dir.filePath(QStringLiteral("lower.pal")).toStdString());
    QStringList listed;
    QTimer::singleShot(0, [&listed] {
        auto* shown = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (shown == nullptr) return;
        const auto* view = shown->findChild<QListView*>(QStringLiteral("listView"));
        const QAbstractItemModel* model = view->model();
        // The directory is read in the background: wait for its three matches
        // (the listing checked below shows it if they never come).
        (void)QTest::qWaitFor([&] { return model->rowCount(view->rootIndex()) >= 3; }, 5000);
        for (int row = 0; row < model->rowCount(view->rootIndex()); ++row)
            listed << model->index(row, 0, view->rootIndex()).data().toString();
        static_cast<QDialog*>(shown)->accept();  // the proposed file is selected
    });
    ASSERT_TRUE(dialog.Execute());
    listed.sort(Qt::CaseInsensitive);
    EXPECT_EQ(listed.join(QStringLiteral(", ")).toStdString(), "lower.pal, Mixed.Pal, UPPER.PAL");
    EXPECT_EQ(dialog.FileName(), dir.filePath(QStringLiteral("lower.pal")).toStdString());
}

TEST(OpenDialog, AScriptStandsInForTheUser) {
    TOpenDialog dialog(nullptr);
    dialog.SetFileName("proposed.pal");
    std::string seen;
    dialog.Script = [&seen](TOpenDialog& d) {
        seen = d.FileName();
        return false;
    };
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(seen, "proposed.pal");
    EXPECT_EQ(dialog.FileName(), "proposed.pal");
    dialog.Script = [](TOpenDialog& d) {
        d.SetFileName("/tmp/chosen.pal");
        return true;
    };
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName(), "/tmp/chosen.pal");
}

}  // namespace
}  // namespace platform
