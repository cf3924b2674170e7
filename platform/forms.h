// Forms and the application object.
//
// A form is a window whose controls come from its stored layout (a
// TFormLayout, see platform/classes.h). A form class lists its published
// members in Publish: a field for each component it wants to reach by name
// (the field's class is then known to the registry, so the layout can name
// it) and each method that the layout names as an event handler. Building a
// form takes two steps, like any class whose base reads what the derived
// class declares: the constructor chain, then AfterConstruction, which
//   1. applies the form's own settings (events last),
//   2. creates each component by class name through its owner constructor,
//      the form being owner and parent, and applies its settings in order,
//   3. points the published fields at the components of the same names,
//   4. attaches the event handlers named in the layout (so that settings such
//      as a scroll bar's position fire no events while they are read),
//   5. calls Loaded on every component and chains the tab order,
//   6. fires OnCreate, through the event dispatch, after all controls exist.
// TApplication::CreateForm and platform::CreateForm run both steps.
//
// The application object makes the Qt application, creates forms (the first
// becomes the main form), runs the message loop until the main form is
// closed, and shows exceptions: its own, and, as the layer's exception
// handler while it lives, those that escape event handlers. Its exception
// display is a replaceable function: tests put their own in, so that nothing
// waits for a user.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/controls.h"

class QApplication;

namespace platform {

// The published members of a form, by name.
class TPublisher {
  public:
    // A component field. Its class becomes creatable by name.
    template <class T>
    void Field(std::string name, T*& field) {
        RegisterClass<T>();
        fields_.push_back({std::move(name), std::string(T::kClassName), [&field](TComponent* c) {
                               T* typed = dynamic_cast<T*>(c);
                               if (c != nullptr && typed == nullptr) return false;
                               field = typed;
                               return true;
                           }});
    }
    // An event handler: a method taking the sender.
    template <class F>
    void Method(std::string name, F* form, void (F::*method)(TObject* Sender)) {
        methods_.push_back({std::move(name), [form, method](TObject* s) { (form->*method)(s); }});
    }

  private:
    friend class TForm;
    struct FieldEntry {
        std::string name;
        std::string class_name;
        std::function<bool(TComponent*)> bind;  // false: the component has another class
    };
    struct MethodEntry {
        std::string name;
        TNotifyEvent handler;
    };
    std::vector<FieldEntry> fields_;
    std::vector<MethodEntry> methods_;
};

enum TPosition { poDesigned, poDesktopCenter, poScreenCenter };

class TForm : public TWinControl {
  public:
    static constexpr std::string_view kClassName = "TForm";
    std::string_view ClassName() const override { return kClassName; }

    // A form without a stored layout.
    explicit TForm(TComponent* Owner);
    // A form read from its stored layout, which must outlive the constructor
    // chain (a constant of the form's unit).
    TForm(TComponent* Owner, const TFormLayout& Layout);
    ~TForm() override;

    // The second step of building the form (see above); runs once.
    void AfterConstruction();

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    TPosition Position() const { return position_; }
    void SetPosition(TPosition position) { position_ = position; }
    int ClientWidth() const { return Width(); }
    int ClientHeight() const { return Height(); }
    // The layout's resolution; positions and sizes are used as stored.
    int PixelsPerInch() const { return pixels_per_inch_; }
    void SetPixelsPerInch(int pixels) { pixels_per_inch_ = pixels; }
    int TextHeight() const { return text_height_; }
    void SetTextHeight(int height) { text_height_ = height; }

    // Left and Top place the window's frame; Width and Height size the area
    // the controls are placed in (the window manager's frame comes on top).
    void SetBounds(int left, int top, int width, int height) override;

    void Show();
    void Hide() { SetVisible(false); }
    void Close();

    static const TPropertyTable kProperties;
    const TPropertyTable& Properties() const override { return kProperties; }

    TNotifyEvent OnCreate;

  protected:
    // Derived forms list their published fields and methods.
    virtual void Publish(TPublisher& /*published*/) {}
    bool HasOwnWindow() const override { return true; }
    void Notification(TComponent* component) override;

  private:
    void ReadLayout();
    void Closed();
    friend class FormWindow;

    const TFormLayout* layout_ = nullptr;
    bool constructed_ = false;
    bool centred_ = false;
    TPublisher published_;
    std::string caption_;
    TPosition position_ = poDesigned;
    int pixels_per_inch_ = 96;
    int text_height_ = 13;
};

// Builds a form of class T with both steps.
template <class T>
T* CreateForm(TComponent* Owner) {
    std::unique_ptr<T> form(new T(Owner));
    form->AfterConstruction();
    return form.release();
}

class TApplication : public TComponent {
  public:
    static constexpr std::string_view kClassName = "TApplication";
    std::string_view ClassName() const override { return kClassName; }

    // Makes the Qt application unless one exists, and becomes Application.
    // argc and argv must outlive the object (those of main).
    TApplication(int& argc, char** argv);
    // Destroys the forms, then the Qt application if it made it.
    ~TApplication() override;

    // Readies fonts and registers the standard controls (TLabel, TEdit,
    // TButton, TScrollBar, TImage, TStringGrid, TOpenDialog) by name; call
    // once before forms are made.
    void Initialize();

    // Builds a form of class T owned by the application and stores it in
    // reference before its OnCreate fires; the first one becomes the main
    // form. If building fails, the form is destroyed, reference is null and
    // the exception goes on to the caller.
    template <class T>
    void CreateForm(T*& reference);

    // Shows the main form and runs the message loop until the main form is
    // closed or Terminate is called.
    void Run();
    // Handles the events that are waiting, then returns.
    void ProcessMessages();
    void Terminate();
    bool Terminated() const { return terminated_; }

    TForm* MainForm() const { return main_form_; }
    const std::string& Title() const { return title_; }
    void SetTitle(const std::string& title) { title_ = title; }

    // Shows the exception's message through ExceptionDisplay.
    void ShowException(const std::exception& error);
    // Inside a catch block: shows the exception being handled.
    void HandleException(TObject* Sender) noexcept;

    // Shows one message. By default a message box; tests replace it.
    std::function<void(const std::string& message)> ExceptionDisplay;

  protected:
    void Notification(TComponent* component) override;

  private:
    std::unique_ptr<QApplication> qt_;
    TForm* main_form_ = nullptr;
    bool terminated_ = false;
    std::string title_ = "Velmorin";
};

// The application object of the program (null before it is made).
extern TApplication* Application;

template <class T>
void TApplication::CreateForm(T*& reference) {
    reference = nullptr;
    std::unique_ptr<T> form(new T(this));
    reference = form.get();
    if (main_form_ == nullptr) main_form_ = form.get();
    try {
        form->AfterConstruction();
    } catch (...) {
        reference = nullptr;
        throw;  // the form goes with the unique_ptr, and Notification forgets it
    }
    form.release();
}

}  // namespace platform
