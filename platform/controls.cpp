/*
 * Wraps Qt widgets as components whose properties can be set by name from tables. Setters pass
 * values on to the widget, while signals of the widget come back through DispatchEvent to handlers
 * such as OnChange and OnClick. A control sits in its parent's child list just as its widget sits
 * in the parent's widget, and SetParent and the destructor keep the two in step. Fonts travel down
 * that tree: a font change applies to the widget first, then reaches the children still sharing
 * it. Small widget subclasses take over painting and keys where Qt's own behaviour does not fit.
 */
#include "platform/controls.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>
#include <utility>

namespace platform {

namespace {

// QLabel breaks lines at "\n", so "a\r\nb" becomes "a\nb" and shows as two lines with no stray
// carriage return. A "\r" standing alone is left in place.
QString QStringFromCaption(const std::string& caption) {
    QString text = QString::fromStdString(caption);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

// Shows the picture of a TImage at its top-left corner; copies only the part
// that needs repainting. While the picture covers the whole control, what lies
// beneath is never seen, so the window does not paint it first.
class ImageView final : public QWidget {
  public:
    QImage picture;

    // The opaque flag depends on the picture's size and alpha channel, so a new picture must come
    // through here rather than be assigned to the field.
    void SetPicture(QImage image) {
        picture = std::move(image);
        UpdateOpaque();
    }

  protected:
    void paintEvent(QPaintEvent* event) override {
        // The picture is drawn unscaled from the corner, so one rectangle serves as both source
        // and target. With a picture 105 wide in a control 200 wide, a repaint of columns 150 to
        // 199 gives an empty area and draws nothing; so does a null picture.
        const QRect area = event->rect() & picture.rect();
        if (area.isEmpty()) return;
        QPainter painter(this);
        painter.drawImage(area, picture, area);
    }
    void resizeEvent(QResizeEvent* /*event*/) override { UpdateOpaque(); }

  private:
    // The flag promises Qt that paintEvent fills every pixel. Were it still set after the control
    // outgrew its picture, the uncovered strip would keep stale pixels, so each resize and each
    // new picture works it out again. A null picture contains no rectangle and leaves the flag
    // off.
    void UpdateOpaque() {
        setAttribute(Qt::WA_OpaquePaintEvent, !picture.hasAlphaChannel() &&
                                                  picture.rect().contains(rect()) &&
                                                  !rect().isEmpty());
    }
};

// A scroll bar whose arrow keys step the way the window's users know: Left
// and Up one step toward the minimum, Right and Down one step toward the
// maximum, whatever the orientation. (Qt's vertical bar takes Right as a step
// up.) The other keys keep Qt's meaning.
//
// A new position repaints only the thumb where it was shown and where it is
// now, with the two arrow buttons (a style may draw them otherwise at either
// end); the rest of the bar does not depend on the position. Qt would repaint
// the whole bar, and the style's painting of a bar that tall hands its work to
// other threads and waits for them. Whatever else changes the bar's looks
// (size, range, style, state) repaints all of it, as Qt does.
class ScrollBarView final : public QScrollBar {
  public:
    ScrollBarView() : QScrollBar(Qt::Horizontal) {}

  protected:
    void sliderChange(SliderChange change) override {
        // Before the first paint no thumb has been recorded, so there is no old place to clear and
        // Qt's full repaint is used.
        if (change != SliderValueChange || shown_thumb_.isEmpty()) {
            QScrollBar::sliderChange(change);
            return;
        }
        // If the position moves several times before a paint, this is still the place last drawn
        // on the screen, which is the one that must be cleared.
        QRegion changed(shown_thumb_);
        changed += Thumb();
        changed += Part(QStyle::SC_ScrollBarSubLine);
        changed += Part(QStyle::SC_ScrollBarAddLine);
        update(changed);
    }
    void paintEvent(QPaintEvent* event) override {
        QScrollBar::paintEvent(event);
        // Recorded after the base class has painted, so it matches what is on the screen rather
        // than a position still waiting to be shown.
        shown_thumb_ = Thumb();
    }
    // Qt repaints the pressed part's rectangle only, which leaves the
    // thumb's outline in the colour of the state before.
    void mousePressEvent(QMouseEvent* event) override {
        QScrollBar::mousePressEvent(event);
        update(Thumb());
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        QScrollBar::mouseReleaseEvent(event);
        update(Thumb());
    }

    // The steps go through triggerAction, so they use the bar's single step, stay within its range
    // and emit valueChanged as a click on an arrow does.
    void keyPressEvent(QKeyEvent* event) override {
        switch (event->key()) {
            case Qt::Key_Left:
            case Qt::Key_Up:
                triggerAction(SliderSingleStepSub);
                break;
            case Qt::Key_Right:
            case Qt::Key_Down:
                triggerAction(SliderSingleStepAdd);
                break;
            default:
                QScrollBar::keyPressEvent(event);
                return;
        }
        // Marks the key as used, so that it does not travel on to the parent widget. The default
        // branch returns earlier because the base class decides that for its own keys.
        event->accept();
    }

  private:
    // Asks the style afresh with the bar's present state, so the rectangle follows the current
    // position, range, size and orientation.
    QRect Part(QStyle::SubControl part) const {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return style()->subControlRect(QStyle::CC_ScrollBar, &option, part, this);
    }

    // The thumb with the outline and shade a style draws about it (Fusion's
    // outline lies one pixel outside the thumb's rectangle).
    QRect Thumb() const {
        constexpr int kAbout = 3;
        // For example, a thumb at x 16 to 45 and y 0 to 15 in a bar 121 by 16 grows to x 13 to 48;
        // its y range would become -3 to 18, but is cut back to 0 to 15 by the bar's own
        // rectangle.
        return Part(QStyle::SC_ScrollBarSlider).adjusted(-kAbout, -kAbout, kAbout, kAbout) & rect();
    }

    QRect shown_thumb_;  // where the last paint drew the thumb
};

// Ties property names to the setters that take them, so a value set by name gets the same clamping
// and side effects as a call from code. Each table holds just what its own class adds.
constexpr TPropertyInfo kControlProperties[] = {
    Property<&TControl::SetLeft>("Left"),
    Property<&TControl::SetTop>("Top"),
    Property<&TControl::SetWidth>("Width"),
    Property<&TControl::SetHeight>("Height"),
    Property<&TControl::SetVisible>("Visible"),
    Property<&TControl::SetEnabled>("Enabled"),
    Property<&TControl::SetParentFont>("ParentFont"),
    IdentProperty<&TControl::SetColor, ColorFromIdent>("Color"),
    ObjectProperty<&TControl::Font>("Font"),
};

constexpr TPropertyInfo kWinControlProperties[] = {
    Property<&TWinControl::SetTabOrder>("TabOrder"),
    Property<&TWinControl::SetTabStop>("TabStop"),
};

constexpr TPropertyInfo kLabelProperties[] = {
    Property<&TLabel::SetCaption>("Caption"),
    Property<&TLabel::SetAutoSize>("AutoSize"),
};

constexpr TPropertyInfo kEditProperties[] = {
    Property<&TEdit::SetText>("Text"),
    Property<&TEdit::SetReadOnly>("ReadOnly"),
    EventProperty<&TEdit::OnChange>("OnChange"),
};

constexpr TPropertyInfo kButtonProperties[] = {
    Property<&TButton::SetCaption>("Caption"),
    EventProperty<&TButton::OnClick>("OnClick"),
};

// The identifiers accepted for Kind. A new kind needs a row here as well as an enumerator, and
// Kind and SetKind treat whatever is not vertical as horizontal.
constexpr TIdentValue<TScrollBarKind> kScrollBarKinds[] = {
    {"sbHorizontal", sbHorizontal},
    {"sbVertical", sbVertical},
};

constexpr TPropertyInfo kScrollBarProperties[] = {
    IdentProperty<&TScrollBar::SetKind, FromIdentIn<kScrollBarKinds>>("Kind"),
    Property<&TScrollBar::SetMin>("Min"),
    Property<&TScrollBar::SetMax>("Max"),
    Property<&TScrollBar::SetPosition>("Position"),
    Property<&TScrollBar::SetSmallChange>("SmallChange"),
    Property<&TScrollBar::SetLargeChange>("LargeChange"),
    Property<&TScrollBar::SetPageSize>("PageSize"),
    EventProperty<&TScrollBar::OnChange>("OnChange"),
};

}  // namespace

// Each table points to that of its base class, so TButton leads to TWinControl, TControl and then
// TComponent. With constinit they are ready before any dynamic initialization runs, so their order
// across source files does not matter.
constinit const TPropertyTable TControl::kProperties{&TComponent::kProperties, kControlProperties};
constinit const TPropertyTable TWinControl::kProperties{&TControl::kProperties,
                                                        kWinControlProperties};
constinit const TPropertyTable TLabel::kProperties{&TControl::kProperties, kLabelProperties};
constinit const TPropertyTable TEdit::kProperties{&TWinControl::kProperties, kEditProperties};
constinit const TPropertyTable TButton::kProperties{&TWinControl::kProperties, kButtonProperties};
constinit const TPropertyTable TScrollBar::kProperties{&TWinControl::kProperties,
                                                       kScrollBarProperties};

// ---------------------------------------------------------------- TControl

TControl::TControl(TComponent* Owner, QWidget* widget) : TComponent(Owner), widget_(widget) {
    // Runs on a change of the font, whether made by the program or by InheritFont. Only the first
    // kind ends the sharing with the parent, which the flag tells apart. The widget gets the font
    // before FontChanged, because overrides measure the widget or pass the font on.
    font_.OnChange = [this] {
        if (!inheriting_font_) parent_font_ = false;
        ApplyFont();
        FontChanged();
    };
    // Called directly rather than through OnChange, which would clear parent_font_ on a control
    // that has not been given a font of its own.
    ApplyFont();
}

// Leaves the parent's list first, so the parent never holds a pointer to a dead control, then
// destroys the owned components while the widget still exists.
TControl::~TControl() {
    if (parent_ != nullptr) {
        auto& siblings = parent_->controls_;
        siblings.erase(std::find(siblings.begin(), siblings.end(), this));
        parent_ = nullptr;
    }
    DestroyComponents();
    // The QPointer is null if Qt has already deleted the widget along with its parent widget.
    // Signals are blocked because the connected lambdas use the derived object, whose part is gone
    // by now.
    if (widget_ != nullptr) {
        widget_->blockSignals(true);
        delete widget_.data();
    }
}

// Keeps the rule that a control with a parent stands exactly once in that parent's controls_; the
// erase calls here and in the destructor rely on finding it. Setting the same parent again returns
// at once and so adds no second entry.
void TControl::SetParent(TWinControl* parent) {
    if (parent == parent_) return;
    if (parent_ != nullptr) {
        auto& siblings = parent_->controls_;
        siblings.erase(std::find(siblings.begin(), siblings.end(), this));
    }
    parent_ = parent;
    // Qt's setParent hides the widget and moves it to the new parent's origin, so the geometry is
    // saved and put back, and visibility is set again below.
    const QRect bounds = widget_->geometry();
    widget_->setParent(parent != nullptr ? parent->widget_.data() : nullptr);
    widget_->setGeometry(bounds);
    if (parent != nullptr) parent->controls_.push_back(this);
    widget_->setVisible(visible_ && (parent != nullptr || HasOwnWindow()));
    if (parent_font_) InheritFont();
    // Comes last, since the chain is built from controls_ and Qt links only widgets that share a
    // window.
    if (parent != nullptr) parent->UpdateTabOrder();
}

void TControl::SetBounds(int left, int top, int width, int height) {
    // Negative sizes become 0, so a width worked out as -5 gives an empty control.
    widget_->setGeometry(left, top, std::max(width, 0), std::max(height, 0));
}

// The wish is kept in visible_ even without a parent, and SetParent applies it later. Showing a
// parentless widget right away would open it as a window of its own.
void TControl::SetVisible(bool visible) {
    visible_ = visible;
    if (parent_ != nullptr || HasOwnWindow()) widget_->setVisible(visible);
}

// Turning this off keeps the font as it stands and just stops following the parent. Turning it on
// without a parent has no effect on the font until SetParent runs.
void TControl::SetParentFont(bool parent_font) {
    parent_font_ = parent_font;
    if (parent_font) InheritFont();
}

void TControl::SetHint(const std::string& hint) {
    hint_ = hint;
    // A tooltip that looks like markup would be shown as rich text; escaped
    // and kept on one line, a file name with "<" in it reads as it is.
    const QString text = QString::fromStdString(hint).toHtmlEscaped();
    // An empty hint needs a null string, because the wrapping paragraph alone would make the
    // tooltip text non-empty.
    widget_->setToolTip(hint.empty() ? QString()
                                     : QStringLiteral("<p style=\"white-space:pre\">") + text +
                                           QStringLiteral("</p>"));
}

void TControl::SetColor(TColor color) {
    color_ = color;
    QPalette palette = widget_->palette();
    palette.setColor(QPalette::Window, QColorFromColor(color));
    widget_->setPalette(palette);
    // Qt does not fill a child widget with its Window colour unless this is on.
    widget_->setAutoFillBackground(true);
}

void TControl::Invalidate() {
    widget_->update();
}
void TControl::Repaint() {
    widget_->repaint();
}

void TControl::InheritFont() {
    if (parent_ == nullptr) return;
    // While set, the handler from the constructor knows that the change comes from the parent and
    // leaves parent_font_ true. The handler then calls FontChanged, which takes the font on to the
    // next level.
    inheriting_font_ = true;
    font_.Assign(parent_->font_);
    inheriting_font_ = false;
}

void TControl::ApplyFont() {
    widget_->setFont(font_.Resolved());
    // A colour whose top byte is 0xFF is not written to the palette, which keeps its text colours.
    // Others go to all three roles, as labels, edits and buttons draw their text with different
    // ones.
    if ((font_.Color() >> 24) != 0xFF) {
        const QColor color = QColorFromColor(font_.Color());
        QPalette palette = widget_->palette();
        palette.setColor(QPalette::WindowText, color);
        palette.setColor(QPalette::Text, color);
        palette.setColor(QPalette::ButtonText, color);
        widget_->setPalette(palette);
    }
}

void TControl::FontChanged() {}

// ---------------------------------------------------------------- TWinControl

TWinControl::TWinControl(TComponent* Owner, QWidget* widget, bool tab_stop)
    : TControl(Owner, widget) {
    SetTabStop(tab_stop);
}

TWinControl::~TWinControl() {
    // Each child's destructor removes it from controls_, which is what ends this loop; a
    // range-based loop would be left with invalid iterators.
    while (!controls_.empty())
        delete controls_.back();
}

void TWinControl::SetTabOrder(int order) {
    tab_order_ = order;
    if (Parent() != nullptr) Parent()->UpdateTabOrder();
}

// Without a tab stop the control still takes the focus on a click. It also stays in the chain
// built by UpdateTabOrder, where Qt passes over it because of this policy.
void TWinControl::SetTabStop(bool tab_stop) {
    tab_stop_ = tab_stop;
    Widget()->setFocusPolicy(tab_stop ? Qt::StrongFocus : Qt::ClickFocus);
}

void TWinControl::FontChanged() {
    for (TControl* child : controls_) {
        if (child->parent_font_) child->InheritFont();
    }
}

void TWinControl::UpdateTabOrder() {
    std::vector<TWinControl*> chain;
    for (TControl* child : controls_) {
        if (auto* win = dynamic_cast<TWinControl*>(child)) chain.push_back(win);
    }
    // Children without a tab order of their own follow, in the order they came.
    std::stable_sort(chain.begin(), chain.end(), [](const TWinControl* a, const TWinControl* b) {
        // The default -1 becomes the largest unsigned value and so sorts last: orders -1, 2, 0
        // come out as 0, 2, -1. The stable sort keeps equal orders in the sequence of controls_.
        const unsigned ka = static_cast<unsigned>(a->tab_order_);
        const unsigned kb = static_cast<unsigned>(b->tab_order_);
        return ka < kb;
    });
    for (std::size_t i = 1; i < chain.size(); ++i) {
        QWidget::setTabOrder(chain[i - 1]->Widget(), chain[i]->Widget());
    }
}

// ---------------------------------------------------------------- TLabel

TLabel::TLabel(TComponent* Owner) : TControl(Owner, new QLabel) {
    View()->setTextFormat(Qt::PlainText);
    View()->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    View()->setFocusPolicy(Qt::NoFocus);
    // The base version is named so that the override does not shrink the still empty label to its
    // text; this size lasts until something calls AdjustSize.
    TControl::SetBounds(0, 0, 65, 13);
}

QLabel* TLabel::View() const {
    return static_cast<QLabel*>(Widget());
}

void TLabel::SetCaption(const std::string& caption) {
    if (caption == caption_) return;  // nothing to lay out or repaint
    caption_ = caption;
    View()->setText(QStringFromCaption(caption));
    AdjustSize();
}

void TLabel::SetAutoSize(bool auto_size) {
    auto_size_ = auto_size;
    AdjustSize();
}

void TLabel::FontChanged() {
    AdjustSize();
}

// With AutoSize on, only the position lasts: the width and height given here are at once replaced
// by the size of the text.
void TLabel::SetBounds(int left, int top, int width, int height) {
    TControl::SetBounds(left, top, width, height);
    AdjustSize();
}

void TLabel::AdjustSize() {
    if (!auto_size_) return;
    const QSize size = View()->sizeHint();
    // Calls the base version, as the override would call AdjustSize again without end.
    TControl::SetBounds(Left(), Top(), size.width(), size.height());
}

// ---------------------------------------------------------------- TEdit

TEdit::TEdit(TComponent* Owner) : TWinControl(Owner, new QLineEdit, true) {
    SetBounds(0, 0, 121, 21);
    // textChanged also fires when the program sets the text, so SetText reaches OnChange too. With
    // the widget as context, the connection ends when the widget is deleted.
    QObject::connect(View(), &QLineEdit::textChanged, View(),
                     [this](const QString&) { DispatchEvent(OnChange, this); });
}

QLineEdit* TEdit::View() const {
    return static_cast<QLineEdit*>(Widget());
}

std::string TEdit::Text() const {
    return View()->text().toStdString();
}
void TEdit::SetText(const std::string& text) {
    QString value = QString::fromStdString(text);
    if (value == View()->text()) return;  // nothing to repaint; the caret stays
    View()->setText(value);
}
bool TEdit::ReadOnly() const {
    return View()->isReadOnly();
}
void TEdit::SetReadOnly(bool read_only) {
    View()->setReadOnly(read_only);
}

// ---------------------------------------------------------------- TButton

TButton::TButton(TComponent* Owner) : TWinControl(Owner, new QPushButton, true) {
    SetBounds(0, 0, 75, 25);
    auto* view = static_cast<QPushButton*>(Widget());
    // Inside a dialog, Qt would otherwise let the Enter key press this button when it has the
    // focus.
    view->setAutoDefault(false);
    // Goes through the virtual Click instead of handing over OnClick, so a subclass's override
    // also sees the user's clicks.
    QObject::connect(view, &QPushButton::clicked, view,
                     [this] { DispatchEvent([this](TObject*) { Click(); }, this); });
}

void TButton::SetCaption(const std::string& caption) {
    caption_ = caption;
    static_cast<QPushButton*>(Widget())->setText(QString::fromStdString(caption));
}

void TButton::Click() {
    if (OnClick) OnClick(this);
}

// ---------------------------------------------------------------- TScrollBar

TScrollBar::TScrollBar(TComponent* Owner) : TWinControl(Owner, new ScrollBarView, true) {
    SetBounds(0, 0, 121, 16);
    View()->setRange(0, 100);
    View()->setSingleStep(1);
    View()->setPageStep(1);
    View()->setValue(0);
    // Connected after the defaults are set, so that building the bar raises no change event.
    QObject::connect(View(), &QScrollBar::valueChanged, View(), [this](int) { Changed(); });
}

TScrollBar::ListenerId TScrollBar::AddChangeListener(TNotifyEvent listener) {
    // Ids count up and are not used again after a removal, so an old id cannot remove a later
    // listener.
    listeners_.push_back({next_listener_, std::move(listener)});
    return next_listener_++;
}

void TScrollBar::RemoveChangeListener(ListenerId id) {
    std::erase_if(listeners_, [id](const Listener& l) { return l.id == id; });
}

// Reached from the widget's signal and from SetParams. OnChange and the listeners run inside one
// dispatch, so the exception rethrown below reaches DispatchEvent only after the listeners have
// been told.
void TScrollBar::Changed() {
    if (listeners_.empty()) {
        DispatchEvent(OnChange, this);
        return;
    }
    DispatchEvent(
        [this](TObject* sender) {
            const auto notify_listeners = [this, sender] {
                for (const Listener& listener : listeners_)
                    listener.notify(sender);
            };
            try {
                if (OnChange) OnChange(sender);
            } catch (...) {
                notify_listeners();
                throw;
            }
            notify_listeners();
        },
        this);
}

QScrollBar* TScrollBar::View() const {
    return static_cast<QScrollBar*>(Widget());
}

TScrollBarKind TScrollBar::Kind() const {
    return View()->orientation() == Qt::Vertical ? sbVertical : sbHorizontal;
}
void TScrollBar::SetKind(TScrollBarKind kind) {
    View()->setOrientation(kind == sbVertical ? Qt::Vertical : Qt::Horizontal);
}
int TScrollBar::Min() const {
    return View()->minimum();
}
int TScrollBar::Max() const {
    return View()->maximum();
}
int TScrollBar::Position() const {
    return View()->value();
}

// Needs min <= max and throws before touching anything otherwise. SetMin and SetMax avoid this by
// moving the other end along: SetMin(40) on a range of 0 to 30 asks for 40 to 40.
void TScrollBar::SetParams(int position, int min, int max) {
    if (max < min) throw EInvalidOperation("Scroll bar maximum below its minimum");
    // Range first, then the position: the change event sees only the final
    // position, and only if it differs from the one before.
    const int before = View()->value();
    {
        // From position 80, SetParams(10, 0, 50) moves the bar to 50 in setRange and then to 10;
        // unblocked, that would be two events. Only signals are held back: the virtual
        // sliderChange still runs, so the bar is repainted.
        const QSignalBlocker quiet(View());
        View()->setRange(min, max);
        View()->setValue(std::clamp(position, min, max));
    }
    if (View()->value() != before) Changed();
}

int TScrollBar::SmallChange() const {
    return View()->singleStep();
}
void TScrollBar::SetSmallChange(int change) {
    // A step of 0 would leave the arrows without effect, so 0 and negative values are stored as 1.
    View()->setSingleStep(std::max(change, 1));
}
int TScrollBar::LargeChange() const {
    return View()->pageStep();
}
void TScrollBar::SetLargeChange(int change) {
    View()->setPageStep(std::max(change, 1));
}

// ---------------------------------------------------------------- TImage

TImage::TImage(TComponent* Owner) : TControl(Owner, new ImageView) {
    SetBounds(0, 0, 105, 105);
}

TImage::~TImage() {
    // The canvas was given the address of the picture inside the widget, so it must go before the
    // base destructor deletes that widget.
    canvas_.reset();
}

TCanvas* TImage::Canvas() {
    if (canvas_ == nullptr) {
        auto* view = static_cast<ImageView*>(Widget());
        if (Width() > 0 && Height() > 0) {
            // This format has no alpha channel, which lets ImageView count as opaque while the
            // picture covers it. A new QImage holds undefined pixels, hence the fill with white.
            QImage picture(Width(), Height(), QImage::Format_RGB32);
            picture.fill(Qt::white);
            view->SetPicture(std::move(picture));
        }
        canvas_ = std::make_unique<TCanvas>(&view->picture);
        // Picture and widget coordinates are the same, so the drawn area can be repainted as it
        // is, without redrawing the rest.
        canvas_->OnChange = [view](const QRect& area) { view->update(area); };
    }
    return canvas_.get();
}

const QImage& TImage::Picture() const {
    return static_cast<ImageView*>(Widget())->picture;
}

}  // namespace platform
