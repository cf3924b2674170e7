#include "platform/controls.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>

namespace platform {

namespace {

QString QStringFromCaption(const std::string& caption) {
    QString text = QString::fromStdString(caption);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

// Shows the picture of a TImage at its top-left corner; copies only the part
// that needs repainting.
class ImageView final : public QWidget {
  public:
    QImage picture;

  protected:
    void paintEvent(QPaintEvent* event) override {
        const QRect area = event->rect() & picture.rect();
        if (area.isEmpty()) return;
        QPainter painter(this);
        painter.drawImage(area, picture, area);
    }
};

// A scroll bar whose arrow keys step the way the window's users know: Left
// and Up one step toward the minimum, Right and Down one step toward the
// maximum, whatever the orientation. (Qt's vertical bar takes Right as a step
// up.) The other keys keep Qt's meaning.
class ScrollBarView final : public QScrollBar {
  public:
    ScrollBarView() : QScrollBar(Qt::Horizontal) {}

  protected:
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
        event->accept();
    }
};

}  // namespace

// ---------------------------------------------------------------- TControl

TControl::TControl(TComponent* Owner, QWidget* widget) : TComponent(Owner), widget_(widget) {
    font_.OnChange = [this] {
        if (!inheriting_font_) parent_font_ = false;
        ApplyFont();
        FontChanged();
    };
    ApplyFont();
}

TControl::~TControl() {
    if (parent_ != nullptr) {
        auto& siblings = parent_->controls_;
        siblings.erase(std::find(siblings.begin(), siblings.end(), this));
        parent_ = nullptr;
    }
    DestroyComponents();
    if (widget_ != nullptr) {
        widget_->blockSignals(true);
        delete widget_.data();
    }
}

void TControl::SetParent(TWinControl* parent) {
    if (parent == parent_) return;
    if (parent_ != nullptr) {
        auto& siblings = parent_->controls_;
        siblings.erase(std::find(siblings.begin(), siblings.end(), this));
    }
    parent_ = parent;
    const QRect bounds = widget_->geometry();
    widget_->setParent(parent != nullptr ? parent->widget_.data() : nullptr);
    widget_->setGeometry(bounds);
    if (parent != nullptr) parent->controls_.push_back(this);
    widget_->setVisible(visible_ && (parent != nullptr || HasOwnWindow()));
    if (parent_font_) InheritFont();
    if (parent != nullptr) parent->UpdateTabOrder();
}

void TControl::SetBounds(int left, int top, int width, int height) {
    widget_->setGeometry(left, top, std::max(width, 0), std::max(height, 0));
}

void TControl::SetVisible(bool visible) {
    visible_ = visible;
    if (parent_ != nullptr || HasOwnWindow()) widget_->setVisible(visible);
}

void TControl::SetParentFont(bool parent_font) {
    parent_font_ = parent_font;
    if (parent_font) InheritFont();
}

void TControl::SetHint(const std::string& hint) {
    hint_ = hint;
    // A tooltip that looks like markup would be shown as rich text; escaped
    // and kept on one line, a file name with "<" in it reads as it is.
    const QString text = QString::fromStdString(hint).toHtmlEscaped();
    widget_->setToolTip(hint.empty() ? QString()
                                     : QStringLiteral("<p style=\"white-space:pre\">") + text +
                                           QStringLiteral("</p>"));
}

void TControl::SetColor(TColor color) {
    color_ = color;
    QPalette palette = widget_->palette();
    palette.setColor(QPalette::Window, QColorFromColor(color));
    widget_->setPalette(palette);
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
    inheriting_font_ = true;
    font_.Assign(parent_->font_);
    inheriting_font_ = false;
}

void TControl::ApplyFont() {
    widget_->setFont(font_.Resolved());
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

void TControl::SetProperty(std::string_view name, const TPropertyValue& value) {
    if (name == "Left") {
        SetLeft(value.AsInt(name));
    } else if (name == "Top") {
        SetTop(value.AsInt(name));
    } else if (name == "Width") {
        SetWidth(value.AsInt(name));
    } else if (name == "Height") {
        SetHeight(value.AsInt(name));
    } else if (name == "Visible") {
        SetVisible(value.AsBool(name));
    } else if (name == "Enabled") {
        SetEnabled(value.AsBool(name));
    } else if (name == "ParentFont") {
        SetParentFont(value.AsBool(name));
    } else if (name == "Color") {
        SetColor(ColorFromIdent(value.AsIdent(name)));
    } else if (name.substr(0, 5) == "Font.") {
        font_.SetProperty(name.substr(5), value);
    } else {
        TComponent::SetProperty(name, value);
    }
}

// ---------------------------------------------------------------- TWinControl

TWinControl::TWinControl(TComponent* Owner, QWidget* widget, bool tab_stop)
    : TControl(Owner, widget) {
    SetTabStop(tab_stop);
}

TWinControl::~TWinControl() {
    while (!controls_.empty())
        delete controls_.back();
}

void TWinControl::SetTabOrder(int order) {
    tab_order_ = order;
    if (Parent() != nullptr) Parent()->UpdateTabOrder();
}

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
        const unsigned ka = static_cast<unsigned>(a->tab_order_);
        const unsigned kb = static_cast<unsigned>(b->tab_order_);
        return ka < kb;
    });
    for (std::size_t i = 1; i < chain.size(); ++i) {
        QWidget::setTabOrder(chain[i - 1]->Widget(), chain[i]->Widget());
    }
}

void TWinControl::SetProperty(std::string_view name, const TPropertyValue& value) {
    if (name == "TabOrder") {
        SetTabOrder(value.AsInt(name));
    } else if (name == "TabStop") {
        SetTabStop(value.AsBool(name));
    } else {
        TControl::SetProperty(name, value);
    }
}

// ---------------------------------------------------------------- TLabel

TLabel::TLabel(TComponent* Owner) : TControl(Owner, new QLabel) {
    View()->setTextFormat(Qt::PlainText);
    View()->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    View()->setFocusPolicy(Qt::NoFocus);
    TControl::SetBounds(0, 0, 65, 13);
}

QLabel* TLabel::View() const {
    return static_cast<QLabel*>(Widget());
}

void TLabel::SetCaption(const std::string& caption) {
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

void TLabel::SetBounds(int left, int top, int width, int height) {
    TControl::SetBounds(left, top, width, height);
    AdjustSize();
}

void TLabel::AdjustSize() {
    if (!auto_size_) return;
    const QSize size = View()->sizeHint();
    TControl::SetBounds(Left(), Top(), size.width(), size.height());
}

void TLabel::SetProperty(std::string_view name, const TPropertyValue& value) {
    if (name == "Caption") {
        SetCaption(value.AsString(name));
    } else if (name == "AutoSize") {
        SetAutoSize(value.AsBool(name));
    } else {
        TControl::SetProperty(name, value);
    }
}

// ---------------------------------------------------------------- TEdit

TEdit::TEdit(TComponent* Owner) : TWinControl(Owner, new QLineEdit, true) {
    SetBounds(0, 0, 121, 21);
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
    View()->setText(QString::fromStdString(text));
}
bool TEdit::ReadOnly() const {
    return View()->isReadOnly();
}
void TEdit::SetReadOnly(bool read_only) {
    View()->setReadOnly(read_only);
}

void TEdit::SetProperty(std::string_view name, const TPropertyValue& value) {
    if (name == "Text") {
        SetText(value.AsString(name));
    } else if (name == "ReadOnly") {
        SetReadOnly(value.AsBool(name));
    } else {
        TWinControl::SetProperty(name, value);
    }
}

void TEdit::SetEvent(std::string_view name, TNotifyEvent handler) {
    if (name == "OnChange") {
        OnChange = std::move(handler);
    } else {
        TWinControl::SetEvent(name, std::move(handler));
    }
}

// ---------------------------------------------------------------- TButton

TButton::TButton(TComponent* Owner) : TWinControl(Owner, new QPushButton, true) {
    SetBounds(0, 0, 75, 25);
    auto* view = static_cast<QPushButton*>(Widget());
    view->setAutoDefault(false);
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

void TButton::SetProperty(std::string_view name, const TPropertyValue& value) {
    if (name == "Caption") {
        SetCaption(value.AsString(name));
    } else {
        TWinControl::SetProperty(name, value);
    }
}

void TButton::SetEvent(std::string_view name, TNotifyEvent handler) {
    if (name == "OnClick") {
        OnClick = std::move(handler);
    } else {
        TWinControl::SetEvent(name, std::move(handler));
    }
}

// ---------------------------------------------------------------- TScrollBar

TScrollBar::TScrollBar(TComponent* Owner) : TWinControl(Owner, new ScrollBarView, true) {
    SetBounds(0, 0, 121, 16);
    View()->setRange(0, 100);
    View()->setSingleStep(1);
    View()->setPageStep(1);
    View()->setValue(0);
    QObject::connect(View(), &QScrollBar::valueChanged, View(),
                     [this](int) { DispatchEvent(OnChange, this); });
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

void TScrollBar::SetParams(int position, int min, int max) {
    if (max < min) throw EInvalidOperation("Scroll bar maximum below its minimum");
    // Range first, then the position: the change event sees only the final
    // position, and only if it differs from the one before.
    const int before = View()->value();
    {
        const QSignalBlocker quiet(View());
        View()->setRange(min, max);
        View()->setValue(std::clamp(position, min, max));
    }
    if (View()->value() != before) DispatchEvent(OnChange, this);
}

int TScrollBar::SmallChange() const {
    return View()->singleStep();
}
void TScrollBar::SetSmallChange(int change) {
    View()->setSingleStep(std::max(change, 1));
}
int TScrollBar::LargeChange() const {
    return View()->pageStep();
}
void TScrollBar::SetLargeChange(int change) {
    View()->setPageStep(std::max(change, 1));
}

void TScrollBar::SetProperty(std::string_view name, const TPropertyValue& value) {
    if (name == "Kind") {
        const std::string& kind = value.AsIdent(name);
        if (kind != "sbVertical" && kind != "sbHorizontal") {
            throw EReadError("Unknown scroll bar kind " + kind);
        }
        SetKind(kind == "sbVertical" ? sbVertical : sbHorizontal);
    } else if (name == "Min") {
        SetMin(value.AsInt(name));
    } else if (name == "Max") {
        SetMax(value.AsInt(name));
    } else if (name == "Position") {
        SetPosition(value.AsInt(name));
    } else if (name == "SmallChange") {
        SetSmallChange(value.AsInt(name));
    } else if (name == "LargeChange") {
        SetLargeChange(value.AsInt(name));
    } else if (name == "PageSize") {
        SetPageSize(value.AsInt(name));
    } else {
        TWinControl::SetProperty(name, value);
    }
}

void TScrollBar::SetEvent(std::string_view name, TNotifyEvent handler) {
    if (name == "OnChange") {
        OnChange = std::move(handler);
    } else {
        TWinControl::SetEvent(name, std::move(handler));
    }
}

// ---------------------------------------------------------------- TImage

TImage::TImage(TComponent* Owner) : TControl(Owner, new ImageView) {
    SetBounds(0, 0, 105, 105);
}

TImage::~TImage() {
    canvas_.reset();
}

TCanvas* TImage::Canvas() {
    if (canvas_ == nullptr) {
        auto* view = static_cast<ImageView*>(Widget());
        if (Width() > 0 && Height() > 0) {
            view->picture = QImage(Width(), Height(), QImage::Format_RGB32);
            view->picture.fill(Qt::white);
        }
        canvas_ = std::make_unique<TCanvas>(&view->picture);
        canvas_->OnChange = [view](const QRect& area) { view->update(area); };
    }
    return canvas_.get();
}

const QImage& TImage::Picture() const {
    return static_cast<ImageView*>(Widget())->picture;
}

}  // namespace platform
