/*
 * Builds windows from stored layouts and runs the program's message loop around them. A form's
 * constructor makes its FormWindow; AfterConstruction then collects the published members, and
 * ReadLayout uses them to create components, bind fields and attach handlers. Closing the window
 * leads through FormWindow to TForm::Closed, which stops the loop started by TApplication::Run if
 * that form is the main one. Exceptions from event handlers take the way through
 * ShowEventException to the global Application.
 */
#include "platform/forms.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMessageBox>
#include <QScreen>
#include <QShowEvent>

#include <cstdio>
#include <exception>

#include "platform/dialogs.h"
#include "platform/grids.h"

namespace platform {

TApplication* Application = nullptr;

namespace {

constexpr TIdentValue<TPosition> kPositionNames[] = {
    {"poDesigned", poDesigned},
    {"poDesktopCenter", poDesktopCenter},
    {"poScreenCenter", poScreenCenter},
};

// ClientWidth and ClientHeight go to the plain size setters because a form's Width and Height
// already measure the area inside the frame.
constexpr TPropertyInfo kFormProperties[] = {
    Property<&TForm::SetCaption>("Caption"),
    IdentProperty<&TForm::SetPosition, FromIdentIn<kPositionNames>>("Position"),
    Property<&TForm::SetPixelsPerInch>("PixelsPerInch"),
    Property<&TForm::SetTextHeight>("TextHeight"),
    Property<&TControl::SetWidth>("ClientWidth"),
    Property<&TControl::SetHeight>("ClientHeight"),
    EventProperty<&TForm::OnCreate>("OnCreate"),
};

// Shows an exception that escaped an event handler.
void ShowEventException(TObject* sender) noexcept {
    if (Application != nullptr) Application->HandleException(sender);
}

}  // namespace

constinit const TPropertyTable TForm::kProperties{&TWinControl::kProperties, kFormProperties};

// The window of a form: closing it tells the form; the first showing places
// it as the form's Position asks.
class FormWindow final : public QWidget {
  public:
    // Set in the form's constructor and cleared first thing in its destructor, so an event that
    // reaches the window outside that span finds null and leaves the form alone.
    TForm* form = nullptr;

  protected:
    void closeEvent(QCloseEvent* event) override {
        QWidget::closeEvent(event);
        if (event->isAccepted() && form != nullptr) form->Closed();
    }
    void showEvent(QShowEvent* event) override {
        // centred_ makes the placement happen once: a form that is hidden and shown again stays
        // where the user moved it.
        if (form != nullptr && !form->centred_ && form->position_ != poDesigned) {
            form->centred_ = true;
            if (QScreen* screen = QGuiApplication::primaryScreen()) {
                const QRect area = form->position_ == poDesktopCenter ? screen->availableGeometry()
                                                                      : screen->geometry();
                const QSize frame = frameGeometry().size();
                // The area's origin is added because the available area need not start at 0, for
                // example beside a panel. An area 1920 wide from x 0 and a frame 400 wide give x =
                // 760.
                move(area.x() + (area.width() - frame.width()) / 2,
                     area.y() + (area.height() - frame.height()) / 2);
            }
        }
        QWidget::showEvent(event);
    }
};

// ---------------------------------------------------------------- TForm

TForm::TForm(TComponent* Owner) : TWinControl(Owner, new FormWindow, false) {
    static_cast<FormWindow*>(Widget())->form = this;
    Widget()->setFocusPolicy(Qt::NoFocus);  // the focus goes to its controls
    SetVisible(false);
    // A starting size for forms whose layout sets none. Called from a constructor, this reaches
    // TForm::SetBounds even if a derived form overrides it.
    SetBounds(0, 0, 320, 240);
    SetColor(clBtnFace);
}

TForm::TForm(TComponent* Owner, const TFormLayout& Layout) : TForm(Owner) {
    // Only the address is kept. Reading has to wait for AfterConstruction, since a virtual call to
    // Publish from here would not reach the derived form, so the layout must still exist then.
    layout_ = &Layout;
}

TForm::~TForm() {
    static_cast<FormWindow*>(Widget())->form = nullptr;
    // The derived form's fields are gone already: nothing may write them now.
    published_ = TPublisher();
    // The controls go before the window that shows them.
    DestroyComponents();
}

void TForm::AfterConstruction() {
    // A second call would create every component again. The flag is set before the work starts, so
    // a call that threw is not repeated either.
    if (constructed_) return;
    constructed_ = true;
    // Must come before ReadLayout: it registers the classes of the published fields, which
    // CreateComponent may need, and supplies the handlers the layout names.
    Publish(published_);
    if (layout_ != nullptr) ReadLayout();
    DispatchEvent(OnCreate, this);
}

void TForm::ReadLayout() {
    const auto method = [this](const std::string& name) -> const TNotifyEvent& {
        for (const TPublisher::MethodEntry& m : published_.methods_) {
            if (m.name == name) return m.handler;
        }
        throw EReadError("Method " + name + " not found");
    };
    // The settings of one object: its properties, or (events true) its events.
    const auto apply = [&method](TObject& object, const std::string& where,
                                 const std::vector<TSetting>& settings, bool events) {
        // Each list is walked twice, once for properties and once for events. Settings of the
        // other kind are passed over, and the order within a kind is kept.
        for (const TSetting& s : settings) {
            if (s.Value.IsEvent() != events) continue;
            try {
                if (events) {
                    SetEvent(object, s.Property, method(s.Value.AsHandler(s.Property)));
                } else {
                    SetProperty(object, s.Property, s.Value);
                }
            } catch (const Exception& e) {
                // Adds the place to the message: a failing Width of Edit1 reads "Error reading
                // Edit1.Width: " and then the cause.
                throw EReadError("Error reading " + where + "." + s.Property + ": " + e.what());
            }
        }
    };
    const std::string form_name = Name().empty() ? std::string(ClassName()) : Name();
    apply(*this, form_name, layout_->Settings, false);
    for (const TComponentLayout& c : layout_->Components) {
        if (c.Name.empty())
            throw EReadError("A component of class " + c.ClassName + " has no name");
        // Names must be unique because the field binding and the event pass below find components
        // by name alone.
        if (FindComponent(c.Name) != nullptr) {
            throw EReadError("A component named " + c.Name + " already exists");
        }
        TComponent* component = CreateComponent(c.ClassName, this);
        component->SetName(c.Name);
        // Components that are not controls, such as TOpenDialog, have an owner but no parent.
        // Controls get theirs before their settings are applied.
        if (auto* control = dynamic_cast<TControl*>(component)) control->SetParent(this);
        apply(*component, c.Name, c.Settings, false);
    }
    for (const TPublisher::FieldEntry& field : published_.fields_) {
        TComponent* component = FindComponent(field.name);
        // A published name that the layout does not contain is no error: its field keeps the value
        // it had.
        if (component != nullptr && !field.bind(component)) {
            throw EReadError("Component " + field.name + " is a " +
                             std::string(component->ClassName()) + ", its field needs a " +
                             field.class_name);
        }
    }
    apply(*this, form_name, layout_->Settings, true);
    for (const TComponentLayout& c : layout_->Components)
        apply(*FindComponent(c.Name), c.Name, c.Settings, true);
    for (int i = 0; i < ComponentCount(); ++i)
        Components(i)->Loaded();
    Loaded();
    UpdateTabOrder();
}

void TForm::SetCaption(const std::string& caption) {
    caption_ = caption;
    Widget()->setWindowTitle(QString::fromStdString(caption));
}

void TForm::SetBounds(int left, int top, int width, int height) {
    Widget()->move(left, top);
    // A negative size is cut to 0.
    Widget()->resize(std::max(width, 0), std::max(height, 0));
}

void TForm::Show() {
    SetVisible(true);
    Widget()->activateWindow();
}

void TForm::Close() {
    Widget()->close();
}

void TForm::Closed() {
    // Closing any other form leaves the loop running.
    if (Application != nullptr && Application->MainForm() == this) Application->Terminate();
}

void TForm::Notification(TComponent* component) {
    // A published field must not outlive its component.
    for (TPublisher::FieldEntry& field : published_.fields_) {
        // Takes effect only once the component has left the form's list, so that its name is no
        // longer found. bind accepts null whatever the field's class.
        if (FindComponent(field.name) == nullptr && field.name == component->Name()) {
            field.bind(nullptr);
        }
    }
}

// ---------------------------------------------------------------- TApplication

TApplication::TApplication(int& argc, char** argv) : TComponent(nullptr) {
    // A Qt application that exists already is used but not owned: qt_ stays null, and the reset in
    // the destructor does nothing.
    if (QApplication::instance() == nullptr) qt_ = std::make_unique<QApplication>(argc, argv);
    // Run ends with the main form, not with Qt's last window: Qt's own quit
    // would also fire when a dialog closes over a hidden main form, and one
    // left pending after Run would end every later loop (a modal dialog's) at
    // once.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    title_ = QCoreApplication::applicationName().toStdString();
    Application = this;
    SetExceptionHandler(ShowEventException);
}

TApplication::~TApplication() {
    // Forms go first because their widgets need the Qt application, which is released last.
    DestroyComponents();
    // If a later TApplication has taken over the global pointer, it and the exception handler are
    // left in place.
    if (Application == this) {
        Application = nullptr;
        SetExceptionHandler(nullptr);
    }
    qt_.reset();
}

void TApplication::Initialize() {
    // Looks up the fallback face once, before the first form needs it.
    (void)QFontFromRecord(LOGFONT{});
    // With these registered, a layout can name them even when the form publishes no field of that
    // class.
    for (const TComponentClass& cls :
         {ClassOf<TLabel>(), ClassOf<TEdit>(), ClassOf<TButton>(), ClassOf<TScrollBar>(),
          ClassOf<TImage>(), ClassOf<TStringGrid>(), ClassOf<TOpenDialog>()}) {
        RegisterClass(cls);
    }
}

void TApplication::Run() {
    if (main_form_ == nullptr || terminated_) return;
    main_form_->Show();
    // Showing the form can run code that calls Terminate. QCoreApplication::exit has no effect on
    // a loop that has not started, so without this second check exec would wait on.
    if (terminated_) return;
    QApplication::exec();
}

void TApplication::ProcessMessages() {
    QCoreApplication::processEvents();
}

void TApplication::Terminate() {
    terminated_ = true;
    QCoreApplication::exit(0);
}

void TApplication::ShowException(const std::exception& error) {
    const std::string message = error.what();
    if (ExceptionDisplay) {
        // The replaceable display comes first, then a message box. The cast gives null when there
        // is no Qt application or only one without a GUI, and the text then goes to stderr.
        ExceptionDisplay(message);
    } else if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
        QMessageBox::critical(QApplication::activeWindow(), QString::fromStdString(title_),
                              QString::fromStdString(message));
    } else {
        std::fprintf(stderr, "%s\n", message.c_str());
    }
}

void TApplication::HandleException(TObject* /*Sender*/) noexcept {
    try {
        // Reads the exception in flight, so the caller must be inside a catch block. Its text is
        // wrapped in a new Exception because ShowException takes a std::exception.
        const std::string message = CurrentExceptionMessage();
        ShowException(Exception(message));
    } catch (...) {
        // The display itself failed: the program still goes on.
        std::fprintf(stderr, "%s\n", CurrentExceptionMessage().c_str());
    }
}

void TApplication::Notification(TComponent* component) {
    // With the main form gone, Run returns at once, and the next form made by CreateForm becomes
    // the main one.
    if (component == main_form_) main_form_ = nullptr;
}

}  // namespace platform
