// Controls: components shown by a Qt widget.
//
// A control's widget belongs to the control and goes with it. The parent is
// the control it is shown in; a control without a parent is not shown (only
// a form shows a window of its own). A parent destroys its child controls
// when it is destroyed, whoever owns them. Positions are in pixels relative
// to the parent's client area.
//
// Fonts: a control shows its parent's font until it is given its own (any
// change of its Font, or ParentFont set false); a change of a parent's font
// reaches every child that still shows the parent's font.
//
// Tab order: among the children of one parent, those with TabStop are
// reached by the tab key in TabOrder order; the others take the focus only
// when clicked.
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/classes.h"
#include "platform/graphics.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;

namespace platform {

class TWinControl;

class TControl : public TComponent {
  public:
    static constexpr std::string_view kClassName = "TControl";
    std::string_view ClassName() const override { return kClassName; }

    ~TControl() override;

    TWinControl* Parent() const { return parent_; }
    void SetParent(TWinControl* parent);

    int Left() const { return widget_->x(); }
    int Top() const { return widget_->y(); }
    int Width() const { return widget_->width(); }
    int Height() const { return widget_->height(); }
    void SetLeft(int left) { SetBounds(left, Top(), Width(), Height()); }
    void SetTop(int top) { SetBounds(Left(), top, Width(), Height()); }
    void SetWidth(int width) { SetBounds(Left(), Top(), width, Height()); }
    void SetHeight(int height) { SetBounds(Left(), Top(), Width(), height); }
    virtual void SetBounds(int left, int top, int width, int height);

    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    bool Enabled() const { return widget_->isEnabled(); }
    void SetEnabled(bool enabled) { widget_->setEnabled(enabled); }

    TFont* Font() { return &font_; }
    bool ParentFont() const { return parent_font_; }
    void SetParentFont(bool parent_font);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    // The tooltip shown while the mouse rests on the control, always as plain
    // text (markup in it is shown, not interpreted); empty shows none.
    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& hint);

    void Invalidate();  // repaint at the next chance
    void Repaint();     // repaint now

    QWidget* Widget() const { return widget_; }

    static const TPropertyTable kProperties;
    const TPropertyTable& Properties() const override { return kProperties; }

  protected:
    // The control takes the widget, which it destroys with itself.
    TControl(TComponent* Owner, QWidget* widget);

    // A form shows its own window; other controls only inside a parent.
    virtual bool HasOwnWindow() const { return false; }
    virtual void FontChanged();

  private:
    friend class TWinControl;
    void InheritFont();
    void ApplyFont();

    QPointer<QWidget> widget_;
    TWinControl* parent_ = nullptr;
    bool visible_ = true;
    TFont font_;
    bool parent_font_ = true;
    bool inheriting_font_ = false;
    TColor color_ = clBtnFace;
    std::string hint_;
};

class TWinControl : public TControl {
  public:
    static constexpr std::string_view kClassName = "TWinControl";
    std::string_view ClassName() const override { return kClassName; }

    ~TWinControl() override;

    int ControlCount() const { return static_cast<int>(controls_.size()); }
    TControl* Controls(int index) const { return controls_.at(index); }

    int TabOrder() const { return tab_order_; }
    void SetTabOrder(int order);
    bool TabStop() const { return tab_stop_; }
    void SetTabStop(bool tab_stop);
    bool Focused() const { return Widget()->hasFocus(); }
    void SetFocus() { Widget()->setFocus(Qt::OtherFocusReason); }

    static const TPropertyTable kProperties;
    const TPropertyTable& Properties() const override { return kProperties; }

  protected:
    TWinControl(TComponent* Owner, QWidget* widget, bool tab_stop);
    void FontChanged() override;
    // Chains the children's widgets in tab order.
    void UpdateTabOrder();

  private:
    friend class TControl;

    std::vector<TControl*> controls_;
    int tab_order_ = -1;
    bool tab_stop_ = true;
};

class TLabel : public TControl {
  public:
    static constexpr std::string_view kClassName = "TLabel";
    std::string_view ClassName() const override { return kClassName; }

    explicit TLabel(TComponent* Owner);

    // Lines are separated by "\r\n" (or "\n").
    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    // With AutoSize (the default) the label takes the size of its text, so a
    // wider fallback face never cuts a caption short.
    bool AutoSize() const { return auto_size_; }
    void SetAutoSize(bool auto_size);

    void SetBounds(int left, int top, int width, int height) override;

    static const TPropertyTable kProperties;
    const TPropertyTable& Properties() const override { return kProperties; }

  protected:
    void FontChanged() override;

  private:
    QLabel* View() const;
    void AdjustSize();

    std::string caption_;
    bool auto_size_ = true;
};

class TEdit : public TWinControl {
  public:
    static constexpr std::string_view kClassName = "TEdit";
    std::string_view ClassName() const override { return kClassName; }

    explicit TEdit(TComponent* Owner);

    std::string Text() const;
    void SetText(const std::string& text);
    bool ReadOnly() const;
    void SetReadOnly(bool read_only);

    static const TPropertyTable kProperties;
    const TPropertyTable& Properties() const override { return kProperties; }

    TNotifyEvent OnChange;  // every change of the text

  private:
    QLineEdit* View() const;
};

class TButton : public TWinControl {
  public:
    static constexpr std::string_view kClassName = "TButton";
    std::string_view ClassName() const override { return kClassName; }

    explicit TButton(TComponent* Owner);

    // "&" marks the access key.
    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);

    // Calls OnClick with the button as sender, whether or not the button is
    // visible or enabled. A handler's exception reaches the caller. A click of
    // the user goes the same way, through the layer's event dispatch.
    virtual void Click();

    static const TPropertyTable kProperties;
    const TPropertyTable& Properties() const override { return kProperties; }

    TNotifyEvent OnClick;

  private:
    std::string caption_;
};

enum TScrollBarKind { sbHorizontal, sbVertical };

// A scroll bar from Min (top or left) to Max. The arrows and the arrow keys
// move it by SmallChange, the page areas and the page keys by LargeChange,
// always within the range. OnChange fires after every change of Position, by
// the user or by the program, and never when the position stays.
//
// Others that follow the bar add a change listener instead of taking over
// OnChange, which stays as its owner binds it: listeners are called after
// OnChange, in the order added, also when OnChange throws (the exception goes
// on after them, as it would have without them).
class TScrollBar : public TWinControl {
  public:
    static constexpr std::string_view kClassName = "TScrollBar";
    std::string_view ClassName() const override { return kClassName; }

    explicit TScrollBar(TComponent* Owner);

    TScrollBarKind Kind() const;
    void SetKind(TScrollBarKind kind);
    int Min() const;
    int Max() const;
    int Position() const;
    // Positions outside Min to Max are taken to the nearer end.
    void SetMin(int min) { SetParams(Position(), min, std::max(min, Max())); }
    void SetMax(int max) { SetParams(Position(), std::min(Min(), max), max); }
    void SetPosition(int position) { SetParams(position, Min(), Max()); }
    void SetParams(int position, int min, int max);
    int SmallChange() const;
    void SetSmallChange(int change);
    int LargeChange() const;
    void SetLargeChange(int change);
    // Kept for the stored layout; the thumb has the style's size.
    int PageSize() const { return page_size_; }
    void SetPageSize(int page_size) { page_size_ = page_size; }

    using ListenerId = int;
    // Adds a listener; the id removes it. A listener must not add or remove
    // listeners while it is called.
    ListenerId AddChangeListener(TNotifyEvent listener);
    void RemoveChangeListener(ListenerId id);

    static const TPropertyTable kProperties;
    const TPropertyTable& Properties() const override { return kProperties; }

    TNotifyEvent OnChange;

  private:
    struct Listener {
        ListenerId id;
        TNotifyEvent notify;
    };

    QScrollBar* View() const;
    // OnChange, then the listeners, through the layer's event dispatch.
    void Changed();

    int page_size_ = 0;
    std::vector<Listener> listeners_;
    ListenerId next_listener_ = 0;
};

// An image control: shows its picture, a 32-bit image made at the control's
// size when the canvas is first used. Sizing the control later does not size
// the picture.
class TImage : public TControl {
  public:
    static constexpr std::string_view kClassName = "TImage";
    std::string_view ClassName() const override { return kClassName; }

    explicit TImage(TComponent* Owner);
    ~TImage() override;

    TCanvas* Canvas();
    // What the control shows (null before the canvas was first used).
    const QImage& Picture() const;

  private:
    std::unique_ptr<TCanvas> canvas_;
};

}  // namespace platform
